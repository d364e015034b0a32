// The plain model of the record reader's rules.
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace dtk::reference {

namespace {

// The bounds of a nonzero single-precision real read from a field, taken in double precision.
constexpr double kLargestReal = 3.4028235677973366e38;
constexpr double kSmallestReal = 1.4012984591045735e-45;

// Units below 10 get a blank after the equals sign, as in "unit= 5" but "unit=12".
std::string unit_text(int unit) { return unit < 10 ? "unit= " + std::to_string(unit) : "unit=" + std::to_string(unit); }

std::string lowered(std::string_view s) {
  std::string t(s);
  for (char& c : t) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return t;
}

bool digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The columns of one field, and the non-blank ones with where they stand in the line.
struct FieldText {
  // The field has exactly `width` entries in col. nb keeps each non-blank character with its
  // position in the whole line, which is the position error messages report.
  std::vector<char> col;                        // all columns, blanks beyond the line
  std::vector<std::pair<char, std::size_t>> nb;  // the non-blank columns
  std::size_t start = 0;
  // Any position outside the field's columns reads as a blank.
  char at(std::size_t line_pos) const {
    std::size_t k = line_pos - start;
    return k < col.size() ? col[k] : ' ';
  }
};

// Columns past the end of the line read as blanks, so a short line acts as if padded with spaces.
FieldText field_text(std::string_view line, std::size_t start, std::size_t width) {
  FieldText f;
  f.start = start;
  f.col.reserve(width);
  for (std::size_t k = 0; k < width; ++k) {
    std::size_t p = start + k;
    char c = p < line.size() ? line[p] : ' ';
    f.col.push_back(c);
    if (c != ' ') f.nb.emplace_back(c, p);
  }
  return f;
}

}  // namespace

// Each line ends at an LF, and everything from its first CR on is dropped, so "ab\rcd\n" gives
// "ab". ends records the offset just past each LF. A final LF adds no empty line, and an empty
// input gives no lines.
Lines split_lines(std::string_view bytes) {
  Lines l;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t lf = bytes.find('\n', pos);
    std::size_t stop = lf == std::string_view::npos ? bytes.size() : lf;
    std::string_view segment = bytes.substr(pos, stop - pos);
    std::size_t cr = segment.find('\r');
    l.text.emplace_back(cr == std::string_view::npos ? segment : segment.substr(0, cr));
    pos = lf == std::string_view::npos ? bytes.size() : lf + 1;
    l.ends.push_back(pos);
  }
  return l;
}

// Four message lines: the text with the bad character, its index in the line, the line itself, and
// a "?" under that character.
Message invalid_character(int unit, std::string_view line, std::size_t position) {
  return {"Invalid decimal character " + std::string(1, line[position]) + " was detected (" + unit_text(unit) + ").",
          "(the relative position causing an error in a record = " + std::to_string(position) + ")", std::string(line),
          std::string(position, ' ') + "?"};
}
// The value is shown lowercased, and for a fixed field with all of its columns, blanks included.
Message integer_range(int unit, std::string_view value) {
  return {"Integer*1, integer*2 or integer*4 number (" + lowered(value) + ")is out of range (" + unit_text(unit) + ")."};
}
Message real_range(int unit, std::string_view value) {
  return {"Real number (" + lowered(value) + ")is out of range (" + unit_text(unit) + ")."};
}
Message end_of_file(int unit) { return {"An endfile record was detected in a READ statement (" + unit_text(unit) + ")."}; }
Message quoted_number(int unit) {
  return {"A LIST-DIRECTED input data item for a non-character list item is a character constant (" + unit_text(unit) +
          ")."};
}
Message repeat_count(int unit, std::string_view line) {
  return {"The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (" + unit_text(unit) + ").",
          std::string(line)};
}
Message limit(std::string_view what, std::int64_t count, std::int64_t capacity) {
  return {std::string(what) + " " + std::to_string(count) + " exceeds the capacity of " + std::to_string(capacity) + "."};
}

// Blanks anywhere in the field are ignored, since only nb is walked. Signs and zeros in front are
// consumed in any mix, and any '-' among them makes the value negative. Example: "  -0 12" gives
// -12. An all-blank field gives 0.
bool read_integer(int unit, std::string_view line, std::size_t start, std::size_t width, std::int32_t& value,
                  Message& failure) {
  const FieldText f = field_text(line, start, width);
  std::size_t i = 0;
  bool negative = false;
  while (i < f.nb.size() && (f.nb[i].first == '+' || f.nb[i].first == '-' || f.nb[i].first == '0')) {
    if (f.nb[i].first == '-') negative = true;
    ++i;
  }
  std::string digits;
  for (; i < f.nb.size(); ++i) {
    if (!digit(f.nb[i].first)) {
      failure = invalid_character(unit, line, f.nb[i].second);
      return false;
    }
    digits += f.nb[i].first;
  }
  // Leading zeros after the first nonzero digit cannot occur: the loop above took them all.
  if (digits.size() > 10 || (!digits.empty() && std::stoll(digits) > (negative ? 2147483648LL : 2147483647LL))) {
    failure = integer_range(unit, std::string_view(f.col.data(), f.col.size()));
    return false;
  }
  const long long v = digits.empty() ? 0 : std::stoll(digits);
  value = static_cast<std::int32_t>(negative ? -v : v);
  return true;
}

// `decimals` places an implied point only when the field has none. Example: F10.3 reads "1234" as
// 1.234 and "12.5" as 12.5.
bool read_real(int unit, std::string_view line, std::size_t start, std::size_t width, int decimals, float& value,
               Message& failure) {
  const FieldText f = field_text(line, start, width);
  const std::size_t end = start + width;
  auto bad = [&](std::size_t pos) {
    failure = invalid_character(unit, line, pos);
    return false;
  };
  std::size_t i = 0;
  bool negative = false;
  while (i < f.nb.size() && (f.nb[i].first == '+' || f.nb[i].first == '-' || f.nb[i].first == '0')) {
    if (f.nb[i].first == '-') negative = true;
    ++i;
  }
  // Inf and NaN: the three letters side by side, then nothing but blanks.
  if (i < f.nb.size() && (lower(f.nb[i].first) == 'i' || lower(f.nb[i].first) == 'n')) {
    const std::size_t p0 = f.nb[i].second;
    const char* word = lower(f.nb[i].first) == 'i' ? "inf" : "nan";
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t p = p0 + k;
      if (p >= end || lower(f.at(p)) != word[k]) return bad(p < end && f.at(p) != ' ' ? p : p0);
    }
    for (std::size_t p = p0 + 3; p < end; ++p) {
      if (f.at(p) != ' ') return bad(p);
    }
    const float v = word[0] == 'i' ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    value = std::copysign(v, negative ? -1.0f : 1.0f);
    return true;
  }
  // Mantissa: digits with at most one point.
  std::string digits;
  std::size_t int_digits = 0;
  bool point = false;
  // A second point ends the mantissa. The exponent check then finds that point and reports it as
  // an invalid character.
  for (; i < f.nb.size(); ++i) {
    const char c = f.nb[i].first;
    if (digit(c)) {
      digits += c;
    } else if (c == '.' && !point) {
      point = true;
      int_digits = digits.size();
    } else {
      break;
    }
  }
  if (!point) int_digits = digits.size();
  // Exponent: a letter E, D or Q with an optional sign, or a bare sign after a mantissa digit.
  long long exponent = 0;
  // The exponent starts with E, D or Q, or with a sign right after at least one mantissa digit, so
  // "1.5-3" reads as 1.5e-3. Any other character here is invalid.
  if (i < f.nb.size()) {
    const char c = lower(f.nb[i].first);
    if (c == 'e' || c == 'd' || c == 'q') {
      ++i;
    } else if (!((c == '+' || c == '-') && !digits.empty())) {
      return bad(f.nb[i].second);
    }
    bool exp_negative = false;
    if (i < f.nb.size() && (f.nb[i].first == '+' || f.nb[i].first == '-')) {
      exp_negative = f.nb[i].first == '-';
      ++i;
    }
    for (; i < f.nb.size(); ++i) {
      if (!digit(f.nb[i].first)) return bad(f.nb[i].second);
      // Exponent digits stop accumulating once the exponent reaches 10^9, so it cannot overflow
      // and still ends far outside the float range.
      if (exponent < 1000000000LL) exponent = exponent * 10 + (f.nb[i].first - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  // The first ten significant digits, the others only counted for the place of the point.
  std::size_t z = 0;
  while (z < digits.size() && digits[z] == '0') ++z;
  const std::string significant = digits.substr(z);
  // A mantissa of only zeros is zero with its sign, so "-0.0" gives -0.0f and never reaches the
  // range check.
  if (significant.empty()) {
    value = negative ? -0.0f : 0.0f;
    return true;
  }
  // At most ten significant digits are kept, and the rest shift the exponent through `dropped`.
  // Example: "0.00123" with F8.2 has digits "00123", fraction 5, e10 = -5, so 123e-5. Twelve
  // digits "123456789012" with no point and F12.0 keep "1234567890" with e10 = 2.
  const std::string kept = significant.substr(0, 10);
  const long long dropped = static_cast<long long>(significant.size() - kept.size());
  const long long fraction = static_cast<long long>(digits.size() - int_digits);
  const long long e10 = dropped - fraction - (point ? 0 : decimals) + exponent;
  const std::string text = kept + "e" + std::to_string(e10);
  const double d = std::strtod(text.c_str(), nullptr);
  // The range check is done on the double before the single rounding to float. A nonzero value at
  // or below kSmallestReal fails, as does one above kLargestReal.
  if (d > kLargestReal || d <= kSmallestReal) {
    failure = real_range(unit, std::string_view(f.col.data(), f.col.size()));
    return false;
  }
  const float r = static_cast<float>(d);
  value = negative ? -r : r;
  return true;
}

// Right-justified in `width` columns, or all asterisks when too long: (42, 5) gives "   42", and
// (-123, 3) gives "***".
std::string edit_integer(std::int32_t value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

// NaN and Inf are left-justified with a leading '-' when negative. They become all asterisks when
// the text does not fit: -Inf in three columns gives "***".
std::string edit_real(float value, int width, int decimals) {
  const auto w = static_cast<std::size_t>(width);
  const std::string stars(w, '*');
  if (std::isnan(value) || std::isinf(value)) {
    std::string t = std::signbit(value) ? "-" : "";
    t += std::isnan(value) ? "NaN" : "Inf";
    if (t.size() > w) return stars;
    return t + std::string(w - t.size(), ' ');
  }
  // |value| times 10^d is exact in double precision for a single-precision value and d <= 12.
  const double scaled = std::fabs(static_cast<double>(value)) * std::pow(10.0, decimals);
  // Values scaled to 10^15 or more become asterisks, which keeps k and ip within long long.
  if (scaled >= 1e15) return stars;
  double whole = std::floor(scaled);
  // Rounds the scaled magnitude half away from zero. Example: 0.125 with F6.2 scales to 12.5,
  // giving k = 13 and "  0.13".
  if (scaled - whole >= 0.5) whole += 1.0;  // halves away from zero
  const auto k = static_cast<long long>(whole);
  long long ten = 1;
  for (int j = 0; j < decimals; ++j) ten *= 10;
  // A value that rounds to zero prints without a sign. Example: -0.001 with F6.2 gives "  0.00"; a
  // width of decimals + 1 gives ".00".
  if (k == 0) {
    const std::string zeros(static_cast<std::size_t>(decimals), '0');
    if (width >= decimals + 2) return std::string(w - zeros.size() - 2, ' ') + "0." + zeros;
    if (width == decimals + 1) return "." + zeros;
    return stars;
  }
  std::string frac = std::to_string(k % ten);
  frac = std::string(static_cast<std::size_t>(decimals) - frac.size(), '0') + frac;
  const long long ip = k / ten;
  std::string body = (ip > 0 ? std::to_string(ip) : std::string()) + "." + frac;
  if (std::signbit(value)) body = "-" + body;
  // The leading zero is added only when there is room for it. Example: -0.5 with F4.2 gives
  // "-.50", but with F5.2 gives "-0.50".
  if (ip == 0 && body.size() + 1 <= w) body.insert(body.size() - frac.size() - 1, "0");
  if (body.size() > w) return stars;
  return std::string(w - body.size(), ' ') + body;
}

// A run takes `capacity` slots whatever its count, and a checked item takes none. This is the slot
// layout that Elements and write_fields also compute.
Values make_values(const std::vector<ItemSpec>& items, std::int32_t int_fill, float real_fill, char text_fill) {
  Values v;
  for (const ItemSpec& it : items) {
    const std::size_t slots = it.run ? static_cast<std::size_t>(it.capacity) : 1;
    switch (it.kind) {
      case ItemSpec::Kind::integer: v.ints.insert(v.ints.end(), slots, int_fill); break;
      case ItemSpec::Kind::real: v.reals.insert(v.reals.end(), slots, real_fill); break;
      case ItemSpec::Kind::text: v.texts.insert(v.texts.end(), slots, std::string(it.text_length, text_fill)); break;
      case ItemSpec::Kind::checked: break;
    }
  }
  return v;
}

// Entries are split at commas, and a leading number repeats the field. Example: "(I4,3F8.2)" gives
// I4 and three F8.2. For X the number is the width instead, so "4X" is one 4-column skip. An empty
// entry or an entry of digits only throws logic_error.
std::vector<Field> flatten(std::string_view list) {
  if (list.size() < 2 || list.front() != '(' || list.back() != ')') throw std::logic_error("field list");
  std::vector<Field> fields;
  std::string_view body = list.substr(1, list.size() - 2);
  while (!body.empty()) {
    std::size_t comma = body.find(',');
    std::string_view tok = body.substr(0, comma);
    body = comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
    std::size_t k = 0;
    int repeat = 0;
    while (k < tok.size() && digit(tok[k])) repeat = repeat * 10 + (tok[k++] - '0');
    if (k == tok.size()) throw std::logic_error("field list entry");
    Field f;
    f.type = tok[k++];
    int number = 0;
    while (k < tok.size() && digit(tok[k])) number = number * 10 + (tok[k++] - '0');
    if (k < tok.size() && tok[k] == '.') {
      ++k;
      while (k < tok.size() && digit(tok[k])) f.decimals = f.decimals * 10 + (tok[k++] - '0');
    }
    if (f.type == 'X') {
      f.width = repeat;
      fields.push_back(f);
      continue;
    }
    f.width = number;
    fields.insert(fields.end(), static_cast<std::size_t>(repeat == 0 ? 1 : repeat), f);
  }
  return fields;
}

namespace {

// Hands out the elements of the items in order; a run's count is taken when the walk reaches it.
class Elements {
 public:
  // base_ holds each item's first slot in the vector of its kind, laid out like make_values.
  // Checked items get 0 and are never stored into.
  Elements(const std::vector<ItemSpec>& items, Values& v) : items_(items), v_(v) {
    std::size_t ni = 0, nr = 0, nt = 0;
    for (const ItemSpec& it : items) {
      const std::size_t slots = it.run ? static_cast<std::size_t>(it.capacity) : 1;
      switch (it.kind) {
        case ItemSpec::Kind::integer: base_.push_back(ni); ni += slots; break;
        case ItemSpec::Kind::real: base_.push_back(nr); nr += slots; break;
        case ItemSpec::Kind::text: base_.push_back(nt); nt += slots; break;
        case ItemSpec::Kind::checked: base_.push_back(0); break;
      }
    }
  }
  // False when no element is left; a count above its capacity is the limit failure.
  bool has_next(Message& failure, bool& failed) {
    // A run's count is fixed only when the walk reaches it, so a count item filled earlier in the
    // same read is used. A negative count becomes 0, and zero-count items are passed over. A count
    // above capacity sets the limit failure and `failed`.
    failed = false;
    while (k_ < items_.size()) {
      const ItemSpec& it = items_[k_];
      if (count_ < 0) {
        if (!it.run) {
          count_ = 1;
        } else {
          std::int64_t c = it.count_item >= 0 ? v_.ints[base_[static_cast<std::size_t>(it.count_item)]] : it.fixed_count;
          if (c > it.capacity) {
            failure = limit(it.what, c, it.capacity);
            failed = true;
            return false;
          }
          count_ = c < 0 ? 0 : c;
        }
      }
      if (e_ < count_) return true;
      ++k_;
      e_ = 0;
      count_ = -1;
    }
    return false;
  }
  // The element to fill next: its item and its slot.
  std::pair<const ItemSpec*, std::size_t> next() {
    // Valid only right after has_next returned true. It returns the item and its slot, then
    // advances within the item.
    const ItemSpec* it = &items_[k_];
    std::size_t slot = base_[k_] + static_cast<std::size_t>(e_);
    ++e_;
    return {it, slot};
  }

 private:
  const std::vector<ItemSpec>& items_;
  Values& v_;
  std::vector<std::size_t> base_;
  std::size_t k_ = 0;
  std::int64_t e_ = 0;
  // -1 marks that the current item's count has not been fixed yet.
  std::int64_t count_ = -1;
};

// At the end of the lines, the end branch gives end_of_file with no message, and otherwise the
// read fails with the end-of-file message. Any other call consumes one line.
bool take_line(int unit, Cursor& cur, bool end_branch, std::string_view& line, ReadEnd& end, Message& failure) {
  if (cur.next >= cur.lines->text.size()) {
    if (end_branch) {
      end = ReadEnd::end_of_file;
    } else {
      failure = end_of_file(unit);
      end = ReadEnd::failed;
    }
    return false;
  }
  line = cur.lines->text[cur.next++];
  return true;
}

}  // namespace

// Always takes one line first, even with no items, so Shape::none passes one line. Reaching the
// closing parenthesis with items left takes a new line and starts the list over, and X fields
// before each data field advance the column.
ReadEnd read_fields(int unit, Cursor& cur, const std::vector<Field>& fields, const std::vector<ItemSpec>& items,
                    bool end_branch, Values& v, Message& failure) {
  ReadEnd end = ReadEnd::done;
  std::string_view line;
  if (!take_line(unit, cur, end_branch, line, end, failure)) return end;
  Elements el(items, v);
  std::size_t pos = 0;
  std::size_t fi = 0;
  bool failed = false;
  while (el.has_next(failure, failed)) {
    // On to the next data field, with a new line at the closing parenthesis.
    for (;;) {
      if (fi == fields.size()) {
        if (!take_line(unit, cur, end_branch, line, end, failure)) return end;
        pos = 0;
        fi = 0;
        continue;
      }
      if (fields[fi].type != 'X') break;
      pos += static_cast<std::size_t>(fields[fi].width);
      ++fi;
    }
    const Field& f = fields[fi];
    auto [it, slot] = el.next();
    std::size_t width = static_cast<std::size_t>(f.width);
    bool ok = true;
    if (f.type == 'I') {
      ok = read_integer(unit, line, pos, width, v.ints[slot], failure);
    } else if (f.type == 'F') {
      float scratch = 0;
      // An F field for a checked item is parsed into `scratch`, so its errors still count but
      // nothing is kept.
      ok = read_real(unit, line, pos, width, f.decimals, it->kind == ItemSpec::Kind::real ? v.reals[slot] : scratch, failure);
    } else {
      // An A field of width 0 takes the item's length. A wider field keeps its rightmost `len`
      // columns, and a narrower one fills from the left and pads with blanks. Example: A4 into a
      // one-character text takes the fourth column.
      const std::size_t len = it->text_length;
      if (width == 0) width = len;
      std::string& t = v.texts[slot];
      const std::size_t from = width >= len ? pos + width - len : pos;
      const std::size_t n = width >= len ? len : width;
      for (std::size_t k = 0; k < len; ++k) {
        const std::size_t col = from + k;
        t[k] = (k < n && col < line.size()) ? line[col] : ' ';
      }
    }
    if (!ok) return ReadEnd::failed;
    pos += width;
    ++fi;
  }
  // Reached when no element is left; `failed` is true only after a limit failure.
  return failed ? ReadEnd::failed : ReadEnd::done;
}

// Values are separated by blanks, tabs, commas or a slash, and running out of a line takes the
// next one. A comma with no value since the previous comma skips one item, including a comma at
// the start.
ReadEnd read_free(int unit, Cursor& cur, const std::vector<ItemSpec>& items, bool end_branch, Values& v,
                  Message& failure) {
  ReadEnd end = ReadEnd::done;
  std::string_view line;
  if (!take_line(unit, cur, end_branch, line, end, failure)) return end;
  Elements el(items, v);
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; };
  auto assign = [&](std::size_t start, std::size_t len, const ItemSpec* it, std::size_t slot) {
    if (it->kind == ItemSpec::Kind::integer) {
      std::int32_t value = 0;
      Message m;
      if (!read_integer(unit, line, start, len, value, m)) {
        // A range failure shows the value as it stands in the line.
        failure = m[0].rfind("Integer*1", 0) == 0 ? integer_range(unit, line.substr(start, len)) : m;
        return false;
      }
      v.ints[slot] = value;
      return true;
    }
    float value = 0;
    Message m;
    if (!read_real(unit, line, start, len, 0, value, m)) {
      failure = m[0].rfind("Real number", 0) == 0 ? real_range(unit, line.substr(start, len)) : m;
      return false;
    }
    // Every non-integer item is read as a real, but only real items store it; checked items are
    // parsed and dropped.
    if (it->kind == ItemSpec::Kind::real) v.reals[slot] = value;
    return true;
  };
  std::size_t p = 0;
  bool value_since_comma = false;
  bool failed = false;
  while (el.has_next(failure, failed)) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    if (p == line.size()) {
      if (!take_line(unit, cur, end_branch, line, end, failure)) return end;
      p = 0;
      continue;
    }
    const char c = line[p];
    if (c == ',') {
      if (!value_since_comma) el.next();  // a null value: the item keeps its value
      value_since_comma = false;
      ++p;
      continue;
    }
    // A slash ends the read normally, and all remaining items keep their values.
    if (c == '/') return ReadEnd::done;
    if (c == '\'' || c == '"') {
      failure = quoted_number(unit);
      return ReadEnd::failed;
    }
    if (c == '*') {
      failure = repeat_count(unit, line);
      return ReadEnd::failed;
    }
    const std::size_t start = p;
    while (p < line.size() && !separator(line[p])) ++p;
    value_since_comma = true;
    // A token with a star is r*value. Example: "2*5" fills the next two items with 5. A bare "3*"
    // has nothing after the star, so its three items keep their values.
    const std::size_t star = line.substr(start, p - start).find('*');
    if (star == std::string_view::npos) {
      auto [it, slot] = el.next();
      if (!assign(start, p - start, it, slot)) return ReadEnd::failed;
      continue;
    }
    std::int32_t repeat = 0;
    Message m;
    // The part before the star is read as an integer, so an empty or zero repeat comes out as 0
    // and fails as a repeat count.
    if (!read_integer(unit, line, start, star, repeat, m)) {
      failure = m[0].rfind("Integer*1", 0) == 0 ? integer_range(unit, line.substr(start, star)) : m;
      return ReadEnd::failed;
    }
    if (repeat <= 0) {
      failure = repeat_count(unit, line);
      return ReadEnd::failed;
    }
    const std::size_t rest = start + star + 1;
    if (rest < p && (line[rest] == '\'' || line[rest] == '"')) {
      failure = quoted_number(unit);
      return ReadEnd::failed;
    }
    // The repeated value is a value, and a value may not begin with "*": "12*******" is a month
    // followed by a location number written as asterisks.
    if (rest < p && line[rest] == '*') {
      failure = repeat_count(unit, line);
      return ReadEnd::failed;
    }
    for (std::int32_t k = 0; k < repeat; ++k) {
      // A repeat longer than the items left stops quietly, unless a run's count exceeds its
      // capacity on the way.
      if (!el.has_next(failure, failed)) break;
      auto [it, slot] = el.next();
      if (rest < p && !assign(rest, p - rest, it, slot)) return ReadEnd::failed;
    }
    if (failed) return ReadEnd::failed;
  }
  return failed ? ReadEnd::failed : ReadEnd::done;
}

// A run writes max(fixed_count, 0) elements but then advances by its capacity, following the
// make_values layout. Lines are returned without line ends, and the last line is returned even
// when empty.
std::vector<std::string> write_fields(const std::vector<Field>& fields, const std::vector<ItemSpec>& items,
                                      const Values& v) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  std::size_t fi = 0;
  std::size_t ni = 0, nr = 0;
  for (const ItemSpec& it : items) {
    const std::size_t base = it.kind == ItemSpec::Kind::integer ? ni : nr;
    const std::size_t count = it.run ? static_cast<std::size_t>(std::max<std::int32_t>(it.fixed_count, 0)) : 1;
    for (std::size_t e = 0; e < count; ++e) {
      for (;;) {
        if (fi == fields.size()) {  // items left at the closing parenthesis: a new line
          lines.push_back(line);
          line.clear();
          pos = 0;
          fi = 0;
          continue;
        }
        if (fields[fi].type != 'X') break;
        pos += static_cast<std::size_t>(fields[fi].width);
        ++fi;
      }
      // Skipped columns become blanks only under a field written beyond them.
      if (pos > line.size()) line.append(pos - line.size(), ' ');
      const Field& f = fields[fi];
      if (f.type == 'I') {
        line += edit_integer(v.ints[base + e], f.width);
      } else {
        line += edit_real(v.reals[base + e], f.width, f.decimals);
      }
      pos += static_cast<std::size_t>(f.width);
      ++fi;
    }
    const std::size_t slots = it.run ? static_cast<std::size_t>(it.capacity) : 1;
    (it.kind == ItemSpec::Kind::integer ? ni : nr) += slots;
  }
  lines.push_back(line);
  return lines;
}

// One leading blank, then the values separated by single blanks: {1, -2} gives " 1 -2".
std::string write_free(const std::vector<std::int32_t>& values) {
  std::string line = " ";
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) line += ' ';
    line += std::to_string(values[k]);
  }
  return line;
}

// The first character is the carriage control and is not printed. '+' ends the held line with a
// bare CR, so the new line overprints it; '0' adds a blank line, '1' a form feed, and anything
// else a plain line end. With `last`, the line end is held, so the next line's control decides how
// this one ends.
void Console::write_line(std::string_view line, bool last) {
  if (line.empty()) {
    if (held_) out_ += "\r\n";
    held_ = false;
  } else {
    const char control = line[0];
    if (held_) {
      out_ += control == '+' ? "\r" : control == '0' ? "\r\n\r\n" : control == '1' ? "\r\n\f" : "\r\n";
      held_ = false;
    } else if (control == '0') {
      out_ += "\r\n";
    } else if (control == '1') {
      out_ += "\f";
    }
    out_.append(line.substr(1));
  }
  if (last) {
    held_ = true;
  } else {
    out_ += "\r\n";
  }
}

// Writes a held line end, so the output ends with CR LF; after it nothing is held.
void Console::release() {
  if (held_) out_ += "\r\n";
  held_ = false;
}

}  // namespace dtk::reference
