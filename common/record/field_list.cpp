// The parsing of a field list's text into its entries and its restart point.
#include "field_list.h"

#include <cctype>
#include <stdexcept>

#include "number_edit.h"

namespace dtk {

namespace {

// A single left-to-right pass over the text that keeps the indices of the open groups on a stack.
// peek() upper-cases characters, so "i4" parses like "I4".
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  [[noreturn]] void bad(const char* why) const {
    // The whole list text is quoted in the message, so the faulty static list can be found.
    throw std::logic_error("field list \"" + std::string(text_) + "\": " + why);
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // Returns '\0' at the end of the text. No case matches it, so running out of text inside an
  // entry fails the check that follows.
  char peek() const { return at_end() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_]))); }
  char take() {
    char c = peek();
    ++pos_;
    return c;
  }
  void skip_blanks() {
    while (!at_end() && text_[pos_] == ' ') ++pos_;
  }
  // Blanks before the digits are skipped, but a blank ends the digits. The cap of 1000000 is
  // checked after each digit, so `v` never overflows and always fits the int32 output.
  bool number(std::int32_t& out) {
    skip_blanks();
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
    std::int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      v = v * 10 + (take() - '0');
      if (v > 1000000) bad("number too large");
    }
    out = static_cast<std::int32_t>(v);
    return true;
  }

  void parse(std::vector<FieldEntry>& entries, std::size_t& restart) {
    skip_blanks();
    if (take() != '(') bad("missing opening parenthesis");
    std::vector<std::size_t> open_groups;
    // With no group at the outer level the restart is entry 0, so the whole list repeats.
    restart = 0;
    // Set after a data field or a group end. The next field or group then needs a comma first,
    // while a comma or a "/" clears the flag.
    bool need_separator = false;
    for (;;) {
      skip_blanks();
      if (at_end()) bad("missing closing parenthesis");
      char c = peek();
      if (c == ',') {
        take();
        need_separator = false;
        continue;
      }
      if (c == ')') {
        take();
        // A parenthesis with no open group closes the list itself.
        if (open_groups.empty()) break;
        std::size_t start = open_groups.back();
        open_groups.pop_back();
        FieldEntry end;
        end.type = FieldEntry::Type::group_end;
        end.partner = static_cast<std::int32_t>(start);
        // Start and end point at each other, which lets the walk jump back to the group's body.
        entries[start].partner = static_cast<std::int32_t>(entries.size());
        entries.push_back(end);
        need_separator = true;
        continue;
      }
      if (c == '/') {  // a line end needs no comma around it
        take();
        FieldEntry e;
        e.type = FieldEntry::Type::line_end;
        entries.push_back(e);
        need_separator = false;
        continue;
      }
      if (need_separator) bad("missing comma");
      std::int32_t repeat = 1;
      bool counted = number(repeat);
      // An explicit count of 0, as in "0I4", is refused; with no count the repeat stays 1.
      if (counted && repeat < 1) bad("repeat count below 1");
      skip_blanks();
      FieldEntry e;
      e.repeat = repeat;
      switch (take()) {
        case 'I':
          e.type = FieldEntry::Type::integer;
          if (!number(e.width) || e.width < 1 || e.width > 20) bad("I needs a width from 1 to 20");
          break;
        case 'F':
          e.type = FieldEntry::Type::real;
          if (!number(e.width) || e.width < 1 || e.width > kMaxRealWidth) bad("F needs a width from 1 to 10");
          if (take() != '.' || !number(e.decimals)) bad("F needs decimals");
          // F7.2 passes; F2.2 and F2.3 are refused.
          if (e.decimals >= e.width) bad("F decimals must be smaller than the width");
          break;
        case 'A':
          e.type = FieldEntry::Type::text;
          // "A" alone keeps width 0, which means the length of the item.
          if (number(e.width) && e.width < 1) bad("A width below 1");
          break;
        case 'X':
          if (!counted) bad("X needs a count");
          e.type = FieldEntry::Type::skip;
          // The count becomes the width, with one repetition: "3X" skips 3 columns once.
          e.width = repeat;
          e.repeat = 1;
          break;
        // A counted "/", such as "2/", gives one line_end entry with repeat 2.
        case '/':
          e.type = FieldEntry::Type::line_end;
          entries.push_back(e);
          need_separator = false;
          continue;
        case '(':
          e.type = FieldEntry::Type::group_start;
          // Each new outer-level group moves the restart point. In "(I4,(I2),2(F7.2))" the entries
          // are I4 at 0, a group at 1 to 3, and a group starting at 4, so the restart is 4.
          if (open_groups.empty()) restart = entries.size();
          open_groups.push_back(entries.size());
          entries.push_back(e);
          need_separator = false;
          continue;
        default:
          bad("unknown entry");
      }
      entries.push_back(e);
      need_separator = true;
    }
    skip_blanks();
    if (!at_end()) bad("text after the closing parenthesis");
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// The list keeps its own copy of the text for the messages of later mismatches.
FieldList::FieldList(std::string_view text) : text_(text) {
  Parser(text).parse(entries_, restart_);
}

}  // namespace dtk
