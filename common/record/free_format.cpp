// Free format: values separated by blanks, tabs, commas or line ends.
#include <array>
#include <cstdint>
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

// Characters that end a value: blank, tab, comma and "/".
constexpr auto kEndsValue = [] {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>(' ')] = t[static_cast<unsigned char>('\t')] = true;
  t[static_cast<unsigned char>(',')] = t[static_cast<unsigned char>('/')] = true;
  return t;
}();

bool ends_value(char c) { return kEndsValue[static_cast<unsigned char>(c)]; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

// Converts the value line[start, start + len) into the element.
void assign(int unit, std::string_view line, std::size_t start, std::size_t len, const Element& el) {
  ParseResult r;
  bool integer = el.kind == ItemKind::integer;
  if (integer) {
    r = parse_integer(line, start, len, *reinterpret_cast<std::int32_t*>(el.ptr));
  } else if (el.kind == ItemKind::real) {
    r = parse_real(line, start, len, 0, *reinterpret_cast<float*>(el.ptr));
  } else if (el.kind == ItemKind::checked_real) {
    r = check_real(line, start, len, 0);
  } else {
    throw std::logic_error("free format reads only integers and reals");
  }
  if (r.status == ParseStatus::ok) return;
  if (r.status == ParseStatus::invalid_character) fail_invalid_character(unit, line, r.bad);
  if (integer) fail_integer_range(unit, line.substr(start, len));
  fail_real_range(unit, line.substr(start, len));
}

// Passes over at most `limit` values that are only to be checked, from p: each a real by itself,
// within single precision's range without converting it. Returns how many, leaving p after the last
// one. Anything else (a comma or "/" where a value would begin, a repeat, a quote, a malformed value,
// one to be converted to know its range, the end of the line) is left to the general scan.
std::int64_t pass_checked_values(std::string_view line, std::size_t& p, std::int64_t limit) {
  const char* const d = line.data();
  const std::size_t n = line.size();
  std::int64_t passed = 0;
  RealShape value;
  while (passed < limit) {
    std::size_t start = p;
    while (start < n && (d[start] == ' ' || d[start] == '\t')) ++start;
    // The common shape, where it ends the value, is a number within range.
    std::size_t end = scan_plain_number(line, start, n, 0, value);
    if (end == std::string_view::npos || (end < n && !ends_value(d[end]))) {
      end = start;
      while (end < n && !ends_value(d[end])) ++end;
      if (end == start) break;
      value = scan_real(line, start, end - start, 0);
      if (!value.ok() || !value.within_single_range()) break;
    }
    p = end;
    ++passed;
  }
  return passed;
}

// Reads at most `limit` reals of the common shape from p into the reals `stride` bytes apart from
// `out`, each value scanned once: its digits are taken as it is scanned and converted from its
// shape. Values that begin at or after `until` are left alone. Returns how many, leaving p after the
// last one. A value of any other shape, or anything but a value where one would begin, is left to
// the general scan.
std::int64_t read_plain_reals(std::string_view line, std::size_t& p, char* out, std::ptrdiff_t stride,
                              std::int64_t limit, std::size_t until) {
  const char* const d = line.data();
  const std::size_t n = line.size();
  std::int64_t read = 0;
  RealShape value;
  for (; read < limit; ++read, out += stride) {
    std::size_t start = p;
    while (start < n && (d[start] == ' ' || d[start] == '\t')) ++start;
    if (start >= until) break;
    const std::size_t end = scan_plain_number(line, start, n, 0, value);
    if (end == std::string_view::npos || (end < n && !ends_value(d[end]))) break;
    float v;
    if (!to_single(value, v)) break;
    std::memcpy(out, &v, sizeof v);
    p = end;
  }
  return read;
}

}  // namespace

namespace detail {

bool read_free(int unit, const Item* items, std::size_t n, bool end_branch) {
  ItemCursor cursor(items, n);
  std::string_view line;
  auto next_line = [&]() {
    if (read_line(unit, line)) return true;
    if (!end_branch) fail_end_of_file(unit);
    return false;
  };
  if (!next_line()) return false;
  std::size_t p = 0;
  bool value_since_comma = false;
  // Where the block scan of values may start again, once it has stopped at a value of another
  // shape: past the block it stopped in, so that a line of such values costs each block once.
  std::size_t blocks_from = 0;
  while (cursor.has_next()) {
    // A run of reals, kept or only checked: its values of the common shape are taken here, a block at
    // a time where they can, and what is not simply a number is left to the general scan below,
    // from its first character.
    Element first{};
    std::ptrdiff_t stride = 0;
    const std::int64_t left = cursor.run_block(INT64_MAX, first, stride);
    if (left > 0 && (first.kind == ItemKind::real || first.kind == ItemKind::checked_real)) {
      const bool keep = first.kind == ItemKind::real;
      std::int64_t passed = 0;
      if (keep) {
        if (p >= blocks_from) {
          passed = read_plain_run(line, p, first.ptr, stride, left);
          if (passed < left && p < line.size()) blocks_from = p + 64;
        }
        // Up to there, a value at a time.
        if (passed == 0) passed = read_plain_reals(line, p, first.ptr, stride, left, blocks_from);
      } else {
        if (p >= blocks_from) {
          passed = pass_plain_run(line, p, left);
          if (passed < left && p < line.size()) blocks_from = p + 64;
        }
        if (passed == 0) passed = pass_checked_values(line, p, left);
      }
      if (passed > 0) {
        cursor.skip_elements(passed);
        value_since_comma = true;
        continue;
      }
    }
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    if (p == line.size()) {
      if (!next_line()) return false;
      p = 0;
      blocks_from = 0;
      continue;
    }
    const char c = line[p];
    if (c == ',') {
      // A comma with no value since the last one is a null value: the item keeps its value.
      if (!value_since_comma) cursor.next();
      value_since_comma = false;
      ++p;
      continue;
    }
    if (c == '/') return true;  // the remaining items keep their values
    if (is_quote(c)) fail_quoted_number(unit);
    if (c == '*') fail_repeat_count(unit, line);
    const std::size_t start = p;
    std::size_t star = std::string_view::npos;
    for (const char* d = line.data(); p < line.size() && !ends_value(d[p]); ++p) {
      if (d[p] == '*' && star == std::string_view::npos) star = p;
    }
    value_since_comma = true;
    if (star == std::string_view::npos) {
      assign(unit, line, start, p - start, cursor.next());
      continue;
    }
    // r*value: r copies of the value; r*: r null values.
    std::int32_t repeat = 0;
    ParseResult r = parse_integer(line, start, star - start, repeat);
    if (r.status == ParseStatus::invalid_character) fail_invalid_character(unit, line, r.bad);
    if (r.status == ParseStatus::out_of_range) fail_integer_range(unit, line.substr(start, star - start));
    if (repeat <= 0) fail_repeat_count(unit, line);
    const std::size_t rest = star + 1;
    if (rest < p && is_quote(line[rest])) fail_quoted_number(unit);
    // The repeated value begins where a value may not: "12*******" is a month followed by asterisks.
    if (rest < p && line[rest] == '*') fail_repeat_count(unit, line);
    for (std::int32_t k = 0; k < repeat && cursor.has_next(); ++k) {
      Element el = cursor.next();
      if (rest < p) assign(unit, line, rest, p - rest, el);
    }
  }
  return true;
}

void write_free(int unit, const Item* items, std::size_t n) {
  ItemCursor cursor(items, n);
  std::string& line = current_session().line;
  line.assign(1, ' ');
  bool last_was_integer = false;
  bool last_was_text = false;
  while (cursor.has_next()) {
    Element el = cursor.next();
    switch (el.kind) {
      case ItemKind::integer:
        if (last_was_text) line += ' ';
        put_integer_digits(line, *reinterpret_cast<const std::int32_t*>(el.ptr));
        line += ' ';
        last_was_integer = true;
        last_was_text = false;
        break;
      case ItemKind::text:
      case ItemKind::literal:
        line.append(el.ptr, el.length);
        last_was_integer = false;
        last_was_text = true;
        break;
      case ItemKind::real:
      case ItemKind::checked_real:
      case ItemKind::real_text:
        throw std::logic_error("free format writes no reals");
    }
  }
  if (last_was_integer) line.pop_back();
  write_line(unit, line, true);
  end_write(unit);
}

}  // namespace detail

}  // namespace dtk
