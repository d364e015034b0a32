// Field lists: the fixed layout of a read or write, written as the toolkit's file layouts are
// written, "(I4,I2,10000F7.2)". A list is parsed once into entries, a `static const` beside its use;
// the restart point (the last group at the outer level, else the start) is found at parse time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dtk {

struct FieldEntry {
  enum class Type : std::uint8_t {
    integer,      // Iw
    real,         // Fw.d
    text,         // A (width of the text item, w = 0) or Aw
    skip,         // nX (w = n)
    line_end,     // /
    group_start,  // r( ... the matching group_end is at `partner`
    group_end,    // )  the matching group_start is at `partner`
  };
  Type type = Type::skip;
  std::int32_t repeat = 1;
  std::int32_t width = 0;
  std::int32_t decimals = 0;
  std::int32_t partner = 0;
};

class FieldList {
 public:
  // Parses the text of a field list; a malformed list is a programming error (std::logic_error).
  explicit FieldList(std::string_view text);

  const std::vector<FieldEntry>& entries() const { return entries_; }
  // Index of the entry at which the walk goes on when items remain at the closing parenthesis.
  std::size_t restart() const { return restart_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<FieldEntry> entries_;
  std::size_t restart_ = 0;
};

}  // namespace dtk
