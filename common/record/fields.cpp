// The walk of a field list against the items of one read or write.
#include <cstring>
#include <stdexcept>
#include <string>

#include "failure.h"
#include "item_cursor.h"
#include "number_edit.h"
#include "number_scan.h"
#include "record_io.h"
#include "session.h"
#include "units.h"

namespace dtk {

namespace {

using detail::Element;
using detail::ItemCursor;
using Type = FieldEntry::Type;

[[noreturn]] void mismatch(const FieldList& list) {
  // A field whose type does not suit its item is a programming error, not a failure of the run.
  throw std::logic_error("item kind does not match its field in " + list.text());
}

// The walk, shared by reads and writes. Io supplies next_line() (false at the end of a file read
// with an end-of-file branch), skip(n) and field(entry, element). Returns false at end of file.
template <class Io>
bool walk(const FieldList& list, ItemCursor& items, Io& io) {
  const std::vector<FieldEntry>& entries = list.entries();
  struct Level {
    std::size_t start;
    std::int32_t remaining;
  };
  // Group nesting is limited to 16 levels; a deeper list throws when it is walked.
  Level stack[16];
  int depth = 0;
  std::size_t i = 0;
  // Holds the items taken at the last wrap. When a full pass takes none, the list has no data
  // field, and a further wrap would loop forever.
  std::int64_t taken_at_restart = -1;
  for (;;) {
    if (i == entries.size()) {
      // Items left at the closing parenthesis: a new line, and on at the restart point.
      if (!items.has_next()) return true;
      if (items.taken() == taken_at_restart) throw std::logic_error("field list " + list.text() + " takes no item");
      taken_at_restart = items.taken();
      if (!io.next_line()) return false;
      // The restart entry is at the outer level (or is entry 0), so no group is open there and the
      // stack starts again empty.
      i = list.restart();
      depth = 0;
      continue;
    }
    const FieldEntry& e = entries[i];
    switch (e.type) {
      case Type::group_start:
        if (depth == 16) throw std::logic_error("field list nested too deeply");
        stack[depth++] = {i, e.repeat};
        ++i;
        break;
      case Type::group_end:
        // Each end decrements the group's count. For 3( ... ) the count goes 3 to 2 (loop back), 2
        // to 1 (loop back), 1 to 0 (leave), so the body runs three times.
        if (--stack[depth - 1].remaining > 0) {
          i = stack[depth - 1].start + 1;
        } else {
          --depth;
          ++i;
        }
        break;
      case Type::skip:
        io.skip(static_cast<std::size_t>(e.width));
        ++i;
        break;
      case Type::line_end:
        // A "2/" ends two lines; on a read, an end of file with an end branch stops the walk.
        for (std::int32_t r = 0; r < e.repeat; ++r) {
          if (!io.next_line()) return false;
        }
        ++i;
        break;
      default: {
        // Once the items are used up the walk stops at the next data field.
        std::int64_t r = 0;
        while (r < e.repeat) {
          // Skips and line ends in front of the next data field have already run by the time the
          // items run out here.
          if (!items.has_next()) return true;
          // A run meeting a repeated field (10000F7.2) is edited as a block.
          Element first{};
          std::ptrdiff_t stride = 0;
          // `block` counts the next elements that can be handed over as one strided run, at most
          // the repetitions left. E.g. 10000F7.2 against an array of reals can go in a single
          // call.
          const std::int64_t block = items.run_block(e.repeat - r, first, stride);
          if (block > 1) {
            io.fields(list, e, first, stride, block);
            items.skip_elements(block);
            r += block;
          } else {
            io.field(list, e, items.next());
            ++r;
          }
        }
        ++i;
        break;
      }
    }
  }
}

class LineWriter {
 public:
  // Edits into the caller's buffer, which write_fields takes from the session, and starts it
  // empty.
  LineWriter(int unit, std::string& line) : unit_(unit), line_(line) { line_.clear(); }

  bool next_line() {
    write_line(unit_, line_, false);
    line_.clear();
    pos_ = 0;
    return true;
  }
  // Only the position moves; the blanks are added by a later field.
  void skip(std::size_t n) { pos_ += n; }
  void field(const FieldList& list, const FieldEntry& e, const Element& el) {
    // Skipped columns become blanks only when a later field writes beyond them.
    if (pos_ > line_.size()) line_.append(pos_ - line_.size(), ' ');
    std::size_t width = static_cast<std::size_t>(e.width);
    switch (e.type) {
      case Type::integer:
        if (el.kind != ItemKind::integer) mismatch(list);
        put_integer(line_, *reinterpret_cast<const std::int32_t*>(el.ptr), e.width);
        break;
      case Type::real:
        if (el.kind == ItemKind::real_text) {
          // Text already edited for the field is copied as it stands, and it must have exactly the
          // field's width.
          if (el.length != width) mismatch(list);
          line_.append(el.ptr, width);
          break;
        }
        if (el.kind != ItemKind::real) mismatch(list);
        put_real(line_, *reinterpret_cast<const float*>(el.ptr), e.width, e.decimals);
        break;
      case Type::text: {
        if (el.kind != ItemKind::text && el.kind != ItemKind::literal) mismatch(list);
        // With "A" the width is the item's length. A wider field right-aligns the text: A6 with
        // "ABC" gives "   ABC". A narrower one truncates: A2 gives "AB".
        if (e.width == 0) width = el.length;
        if (width < el.length) {
          line_.append(el.ptr, width);
        } else {
          line_.append(width - el.length, ' ');
          line_.append(el.ptr, el.length);
        }
        break;
      }
      default:
        break;
    }
    // The position moves by the field's width, whatever the field wrote.
    pos_ += width;
  }
  void fields(const FieldList& list, const FieldEntry& e, const Element& first, std::ptrdiff_t stride, std::int64_t n) {
    if (pos_ > line_.size()) line_.append(pos_ - line_.size(), ' ');
    const char* p = first.ptr;
    if (e.type == Type::real && first.kind == ItemKind::real) {
      put_reals(line_, p, stride, n, e.width, e.decimals);
    } else if (e.type == Type::real && first.kind == ItemKind::real_text &&
               first.length == static_cast<std::size_t>(e.width) && stride == e.width) {
      line_.append(p, static_cast<std::size_t>(e.width) * static_cast<std::size_t>(n));
    } else if (e.type == Type::integer && first.kind == ItemKind::integer) {
      for (std::int64_t k = 0; k < n; ++k, p += stride) put_integer(line_, *reinterpret_cast<const std::int32_t*>(p), e.width);
    } else {
      // The per-element fallback returns early because field() already moves the position for each
      // element.
      for (std::int64_t k = 0; k < n; ++k, p += stride) field(list, e, Element{first.kind, const_cast<char*>(p), first.length});
      return;
    }
    pos_ += static_cast<std::size_t>(e.width) * static_cast<std::size_t>(n);
  }
  // The last line goes out through the same write_line with true, and end_write closes the write
  // on the unit.
  void finish() {
    write_line(unit_, line_, true);
    end_write(unit_);
  }

 private:
  int unit_;
  std::string& line_;
  std::size_t pos_ = 0;
};

class LineReader {
 public:
  // With an end branch, an end of file makes next_line() return false; without one, it throws the
  // end-of-file failure.
  LineReader(int unit, bool end_branch) : unit_(unit), end_branch_(end_branch) {}

  bool next_line() {
    if (!read_line(unit_, line_)) {
      if (end_branch_) return false;
      fail_end_of_file(unit_);
    }
    pos_ = 0;
    return true;
  }
  void skip(std::size_t n) { pos_ += n; }
  void field(const FieldList& list, const FieldEntry& e, const Element& el) {
    std::size_t width = static_cast<std::size_t>(e.width);
    switch (e.type) {
      case Type::integer: {
        if (el.kind != ItemKind::integer) mismatch(list);
        ParseResult r = parse_integer(line_, pos_, width, *reinterpret_cast<std::int32_t*>(el.ptr));
        if (r.status != ParseStatus::ok) fail(r, width, true);
        break;
      }
      case Type::real: {
        if (el.kind == ItemKind::real_text) {
          if (el.length != width) mismatch(list);
          read_text_field(e, el.ptr);
          break;
        }
        if (el.kind != ItemKind::real && el.kind != ItemKind::checked_real) mismatch(list);
        ParseResult r = el.kind == ItemKind::real
                            ? parse_real(line_, pos_, width, e.decimals, *reinterpret_cast<float*>(el.ptr))
                            : check_real(line_, pos_, width, e.decimals);
        if (r.status != ParseStatus::ok) fail(r, width, false);
        break;
      }
      case Type::text: {
        if (el.kind != ItemKind::text) mismatch(list);
        if (e.width == 0) width = el.length;
        // Aw with w at least the text's length takes the last columns of the field.
        std::size_t from = width >= el.length ? pos_ + width - el.length : pos_;
        std::size_t n = width >= el.length ? el.length : width;
        for (std::size_t k = 0; k < el.length; ++k) {
          std::size_t col = from + k;
          el.ptr[k] = (k < n && col < line_.size()) ? line_[col] : ' ';
        }
        break;
      }
      default:
        break;
    }
    pos_ += width;
  }
  void fields(const FieldList& list, const FieldEntry& e, const Element& first, std::ptrdiff_t stride, std::int64_t n) {
    char* p = first.ptr;
    const std::size_t width = static_cast<std::size_t>(e.width);
    if (e.type == Type::real && first.kind == ItemKind::real) {
      ParseResult r;
      const std::int64_t done = parse_reals(line_, pos_, width, e.decimals, p, stride, n, r);
      // The position moves past the fields that were read, so fail() quotes the columns of the
      // field that failed.
      pos_ += width * static_cast<std::size_t>(done);
      if (done < n) fail(r, width, false);
    } else if (e.type == Type::real && first.kind == ItemKind::real_text && first.length == width) {
      for (std::int64_t k = 0; k < n; ++k, p += stride, pos_ += width) read_text_field(e, p);
    } else {
      for (std::int64_t k = 0; k < n; ++k, p += stride) field(list, e, Element{first.kind, p, first.length});
    }
  }

 private:
  // The field at the position into `out` as the text a write gives its value.
  void read_text_field(const FieldEntry& e, char* out) {
    const std::size_t width = static_cast<std::size_t>(e.width);
    // A field running past the end of the line is padded with blanks.
    if (pos_ + width <= line_.size()) {
      std::memcpy(out, line_.data() + pos_, width);
    } else {
      for (std::size_t k = 0; k < width; ++k) out[k] = pos_ + k < line_.size() ? line_[pos_ + k] : ' ';
    }
    // Text already in canonical form is kept. Otherwise it is parsed and re-edited by put_real, so
    // the item holds what a write of the value would give.
    if (canonical_real(out, e.width, e.decimals)) return;
    float value = 0.0f;
    ParseResult r = parse_real(line_, pos_, width, e.decimals, value);
    if (r.status != ParseStatus::ok) fail(r, width, false);
    scratch_.clear();
    put_real(scratch_, value, e.width, e.decimals);
    std::memcpy(out, scratch_.data(), width);
  }

  [[noreturn]] void fail(const ParseResult& r, std::size_t width, bool integer) {
    // An invalid character is reported with its index in the whole line, not in the field.
    if (r.status == ParseStatus::invalid_character) fail_invalid_character(unit_, line_, r.bad);
    // The field as read: all its columns, blanks included.
    std::string field;
    for (std::size_t k = pos_; k < pos_ + width; ++k) field += k < line_.size() ? line_[k] : ' ';
    if (integer) fail_integer_range(unit_, field);
    fail_real_range(unit_, field);
  }

  int unit_;
  bool end_branch_;
  std::string scratch_;
  std::string_view line_;
  std::size_t pos_ = 0;
};

}  // namespace

namespace detail {

void write_fields(int unit, const FieldList& list, const Item* items, std::size_t n) {
  ItemCursor cursor(items, n);
  // The writer edits into the session's shared line buffer.
  std::string& buffer = current_session().line;
  LineWriter writer(unit, buffer);
  walk(list, cursor, writer);
  writer.finish();
}

bool read_fields(int unit, const FieldList& list, const Item* items, std::size_t n, bool end_branch) {
  ItemCursor cursor(items, n);
  LineReader reader(unit, end_branch);
  // The first line is read before the walk, so a read at the end of the file returns false (with
  // an end branch) before any item is touched.
  if (!reader.next_line()) return false;
  return walk(list, cursor, reader);
}

}  // namespace detail

}  // namespace dtk
