#include "number_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace dtk {

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kPow10Int[] = {1ULL,
                                       10ULL,
                                       100ULL,
                                       1000ULL,
                                       10000ULL,
                                       100000ULL,
                                       1000000ULL,
                                       10000000ULL,
                                       100000000ULL,
                                       1000000000ULL,
                                       10000000000ULL,
                                       100000000000ULL,
                                       1000000000000ULL,
                                       10000000000000ULL,
                                       100000000000000ULL,
                                       1000000000000000ULL,
                                       10000000000000000ULL,
                                       100000000000000000ULL,
                                       1000000000000000000ULL};

// Writes the decimal digits of v backwards ending at `end`; returns the first digit.
char* digits_backwards(char* end, std::uint64_t v) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

int digit_count(std::uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

void stars(std::string& out, int width) { out.append(static_cast<std::size_t>(width), '*'); }

}  // namespace

void put_integer(std::string& out, std::int32_t value, int width) {
  char buf[16];
  char* end = buf + sizeof buf;
  std::int64_t v = value;
  char* first = digits_backwards(end, static_cast<std::uint64_t>(v < 0 ? -v : v));
  if (v < 0) *--first = '-';
  int len = static_cast<int>(end - first);
  if (len > width) {
    stars(out, width);
    return;
  }
  out.append(static_cast<std::size_t>(width - len), ' ');
  out.append(first, static_cast<std::size_t>(len));
}

void put_integer_digits(std::string& out, std::int32_t value) {
  char buf[16];
  char* end = buf + sizeof buf;
  std::int64_t v = value;
  char* first = digits_backwards(end, static_cast<std::uint64_t>(v < 0 ? -v : v));
  if (v < 0) *--first = '-';
  out.append(first, static_cast<std::size_t>(end - first));
}

// Fw.d: the exact binary value of the real, rounded half away from zero to d decimals.
//
// A binary32 value has a 24-bit significand and 10^d = 2^d * 5^d with 5^d below 2^28 for d <= 12,
// so |x| * 10^d is exact in binary64. Its integer part and fraction are then exact too, and the
// rounding is an integer decision on exact values: no decimal expansion is printed and no tie is
// misjudged. The field is built right to left in a small buffer and appended once.
namespace {

// Edits the value into field[0, w). Inlined into put_real once per common field width, so that the
// toolkit's F7.2 columns of 10,000 values are edited with the width and decimals known.
[[gnu::always_inline]] inline void edit_real(char* const field, float value, const std::size_t w, const int decimals) {
  if (!std::isfinite(value)) {
    const char* text = std::isnan(value) ? (std::signbit(value) ? "-NaN" : "NaN") : (std::signbit(value) ? "-Inf" : "Inf");
    const std::size_t len = std::char_traits<char>::length(text);
    if (len > w) {
      std::memset(field, '*', w);
      return;
    }
    std::memcpy(field, text, len);
    std::memset(field + len, ' ', w - len);
    return;
  }
  const double scaled = std::fabs(static_cast<double>(value)) * kPow10[decimals];
  if (!(scaled < 1e18)) {  // wider than any field
    std::memset(field, '*', w);
    return;
  }
  const std::uint64_t whole = static_cast<std::uint64_t>(scaled);
  std::uint64_t rounded;
  if (whole >= 1000000000ULL) {
    // A real shows at most nine significant digits; the rest of the field is zeros.
    const std::uint64_t unit = kPow10Int[digit_count(whole) - 9];
    const std::uint64_t rem = whole % unit;
    rounded = (whole / unit + (rem >= unit / 2 ? 1 : 0)) * unit;
  } else {
    rounded = whole + (scaled - static_cast<double>(whole) >= 0.5 ? 1 : 0);  // the difference is exact
  }
  // Blanks first, then the text right to left; the field is the last w characters of the buffer.
  char buf[48];
  char* const end = buf + sizeof buf;
  std::memset(end - 24, ' ', 24);
  char* p = end;
  std::uint64_t r = rounded;
  for (int k = 0; k < decimals; ++k) {
    *--p = static_cast<char>('0' + r % 10);
    r /= 10;
  }
  *--p = '.';
  if (r != 0) p = digits_backwards(p, r);
  // Zero is written without a sign, whatever the sign of the value.
  const bool negative = rounded != 0 && std::signbit(value);
  std::size_t len = static_cast<std::size_t>(end - p) + (negative ? 1 : 0);
  // A "0" before the point only when the field has a free column for it.
  if (r == 0 && len + 1 <= w) {
    *--p = '0';
    ++len;
  }
  if (negative) *--p = '-';
  if (len > w) {
    std::memset(field, '*', w);
    return;
  }
  std::memcpy(field, end - w, w);
}

}  // namespace

namespace {

template <std::size_t W, int D>
void edit_reals_fixed(char* field, const char* first, std::ptrdiff_t stride, std::int64_t n) {
  for (std::int64_t k = 0; k < n; ++k, first += stride, field += W) {
    edit_real(field, *reinterpret_cast<const float*>(first), W, D);
  }
}

}  // namespace

void put_reals(std::string& out, const char* first, std::ptrdiff_t stride, std::int64_t n, int width, int decimals) {
  if (decimals < 0 || decimals > 12 || width < 1 || width > 20) throw std::logic_error("F field out of 1 to 20 columns or 12 decimals");
  if (n <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(width) * static_cast<std::size_t>(n));
  char* const field = out.data() + at;
  switch (width * 16 + decimals) {
    case 7 * 16 + 2: edit_reals_fixed<7, 2>(field, first, stride, n); break;
    case 7 * 16 + 1: edit_reals_fixed<7, 1>(field, first, stride, n); break;
    case 6 * 16 + 2: edit_reals_fixed<6, 2>(field, first, stride, n); break;
    case 10 * 16 + 2: edit_reals_fixed<10, 2>(field, first, stride, n); break;
    case 10 * 16 + 3: edit_reals_fixed<10, 3>(field, first, stride, n); break;
    default:
      for (std::int64_t k = 0; k < n; ++k, first += stride) {
        edit_real(field + k * width, *reinterpret_cast<const float*>(first), static_cast<std::size_t>(width), decimals);
      }
      break;
  }
}

void put_real(std::string& out, float value, int width, int decimals) {
  put_reals(out, reinterpret_cast<const char*>(&value), 0, 1, width, decimals);
}

namespace {

struct Columns {
  std::string_view line;
  char operator[](std::size_t i) const { return i < line.size() ? line[i] : ' '; }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Smallest and largest magnitudes that still round to a finite nonzero single-precision real.
constexpr double kRealMax = 3.4028235677973366e38;
constexpr double kRealMin = 1.4012984591045735e-45;

}  // namespace

ParseResult parse_integer(std::string_view line, std::size_t start, std::size_t width, std::int32_t& out) {
  const Columns col{line};
  const std::size_t end = start + width;
  std::size_t i = start;
  bool negative = false;
  for (; i < end; ++i) {
    char c = col[i];
    if (c == ' ' || c == '+' || c == '0') continue;
    if (c == '-') {
      negative = true;
      continue;
    }
    break;
  }
  std::uint64_t v = 0;
  bool too_big = false;
  for (; i < end; ++i) {
    char c = col[i];
    if (c == ' ') continue;
    if (!is_digit(c)) return {ParseStatus::invalid_character, i};
    if (v < 100000000000ULL) {
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
    } else {
      too_big = true;
    }
  }
  if (too_big || v > (negative ? 2147483648ULL : 2147483647ULL)) return {ParseStatus::out_of_range, 0};
  out = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));
  return {};
}

namespace {

// The common shape of a real field, "  -12.34": blanks, a sign, at most ten digits with at most one
// point, to the end of the field. Anything else goes the general way, which gives the same value for
// every field this one takes.
[[gnu::always_inline]] inline bool parse_plain_real(std::string_view line, std::size_t start, std::size_t width,
                                                    int decimals, float& out) {
  if (start + width > line.size()) return false;
  const char* p = line.data() + start;
  const char* const e = p + width;
  while (p < e && *p == ' ') ++p;
  bool negative = false;
  if (p < e && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t mantissa = 0;
  int digits = 0;
  while (p < e && is_digit(*p)) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
    ++digits;
  }
  int scale = -decimals;
  if (p < e && *p == '.') {
    ++p;
    scale = 0;
    while (p < e && is_digit(*p)) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
      ++digits;
      --scale;
    }
  }
  if (p != e || digits == 0 || digits > 10 || scale < -22) return false;
  const double v = static_cast<double>(mantissa) / kPow10[-scale];
  const float f = static_cast<float>(v);
  out = negative ? -f : f;
  return true;
}

// True for a field of the plain shape (see parse_plain_real), which always converts.
bool is_plain_real(std::string_view line, std::size_t start, std::size_t width) {
  if (start + width > line.size()) return false;
  const char* p = line.data() + start;
  const char* const e = p + width;
  while (p < e && *p == ' ') ++p;
  if (p < e && (*p == '-' || *p == '+')) ++p;
  const char* digits_from = p;
  while (p < e && is_digit(*p)) ++p;
  std::ptrdiff_t digits = p - digits_from;
  if (p < e && *p == '.') {
    ++p;
    const char* frac_from = p;
    while (p < e && is_digit(*p)) ++p;
    digits += p - frac_from;
  }
  return p == e && digits >= 1 && digits <= 10;
}

}  // namespace

bool canonical_real(const char* field, int width, int decimals) {
  if (width == 7 && decimals == 2) {
    // The index series files' field: "nnnn.dd" at most, so never more than six digits.
    const char* f = field;
    if (f[4] != '.' || !is_digit(f[3]) || !is_digit(f[5]) || !is_digit(f[6])) return false;
    int i = 0;
    while (i < 3 && f[i] == ' ') ++i;
    const bool negative = i < 3 && f[i] == '-';
    if (negative) ++i;
    if (i < 3 && f[i] == '0') return false;  // a leading zero
    for (int k = i; k < 3; ++k) {
      if (!is_digit(f[k])) return false;
    }
    return !(negative && i == 3 && f[3] == '0' && f[5] == '0' && f[6] == '0');  // zero carries no sign
  }
  int i = 0;
  while (i < width && field[i] == ' ') ++i;
  bool negative = false;
  if (i < width && field[i] == '-') {
    negative = true;
    ++i;
  }
  const int int_start = i;
  while (i < width && is_digit(field[i])) ++i;
  const int int_digits = i - int_start;
  if (int_digits == 0 || i >= width || field[i] != '.') return false;
  ++i;
  const int frac_start = i;
  while (i < width && is_digit(field[i])) ++i;
  if (i != width || i - frac_start != decimals) return false;
  const bool int_zero = int_digits == 1 && field[int_start] == '0';
  if (!int_zero && field[int_start] == '0') return false;  // a leading zero
  int significant = int_digits + decimals;
  if (int_zero) {
    int k = frac_start;
    while (k < width && field[k] == '0') ++k;
    if (k == width) return !negative;  // zero carries no sign
    significant = width - k;
  }
  // Six significant digits always come back from single precision unchanged.
  return significant <= 6;
}

ParseResult check_real(std::string_view line, std::size_t start, std::size_t width, int decimals) {
  if (is_plain_real(line, start, width)) return {};
  float ignored = 0.0f;
  return parse_real(line, start, width, decimals, ignored);
}

std::int64_t parse_reals(std::string_view line, std::size_t start, std::size_t width, int decimals, char* first,
                         std::ptrdiff_t stride, std::int64_t n, ParseResult& failure) {
  for (std::int64_t k = 0; k < n; ++k, first += stride, start += width) {
    float& out = *reinterpret_cast<float*>(first);
    if (parse_plain_real(line, start, width, decimals, out)) continue;
    failure = parse_real(line, start, width, decimals, out);
    if (failure.status != ParseStatus::ok) return k;
  }
  return n;
}

ParseResult parse_real(std::string_view line, std::size_t start, std::size_t width, int decimals, float& out) {
  if (parse_plain_real(line, start, width, decimals, out)) return {};
  const Columns col{line};
  const std::size_t end = start + width;
  std::size_t i = start;
  bool negative = false;
  for (; i < end; ++i) {
    char c = col[i];
    if (c == ' ' || c == '+' || c == '0') continue;
    if (c == '-') {
      negative = true;
      continue;
    }
    break;
  }
  // "Inf" and "NaN" in any case, with nothing but blanks after them.
  if (i < end) {
    char c = lower(col[i]);
    if (c == 'i' || c == 'n') {
      const char* word = c == 'i' ? "inf" : "nan";
      for (int k = 0; k < 3; ++k) {
        std::size_t j = i + static_cast<std::size_t>(k);
        if (j >= end || lower(col[j]) != word[k]) return {ParseStatus::invalid_character, (j < end && col[j] != ' ') ? j : i};
      }
      for (std::size_t j = i + 3; j < end; ++j) {
        if (col[j] != ' ') return {ParseStatus::invalid_character, j};
      }
      const float v = c == 'i' ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
      out = std::copysign(v, negative ? -1.0f : 1.0f);
      return {};
    }
  }
  // Mantissa: the first ten significant digits are kept; later ones only move the point.
  std::uint64_t mantissa = 0;
  int kept = 0;
  std::int64_t scale = 0;  // value = mantissa * 10^scale
  bool point = false;
  bool any_digit = false;
  bool significant = false;
  for (; i < end; ++i) {
    char c = col[i];
    if (c == ' ') continue;
    if (is_digit(c)) {
      any_digit = true;
      if (!significant && c == '0') {
        if (point) --scale;
        continue;
      }
      significant = true;
      if (kept < 10) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++kept;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
      continue;
    }
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    break;
  }
  if (!point) scale -= decimals;
  // Exponent: E, D or Q in either case (with its own sign), or a bare sign after a digit.
  std::int64_t exponent = 0;
  if (i < end) {
    char c = lower(col[i]);
    bool has_exponent = false;
    if (c == 'e' || c == 'd' || c == 'q') {
      has_exponent = true;
      ++i;
      while (i < end && col[i] == ' ') ++i;
    } else if ((c == '+' || c == '-') && any_digit) {
      has_exponent = true;
    }
    if (!has_exponent) return {ParseStatus::invalid_character, i};
    bool exp_negative = false;
    if (i < end && (col[i] == '+' || col[i] == '-')) {
      exp_negative = col[i] == '-';
      ++i;
    }
    for (; i < end; ++i) {
      char d = col[i];
      if (d == ' ') continue;
      if (!is_digit(d)) return {ParseStatus::invalid_character, i};
      if (exponent < 100000) exponent = exponent * 10 + (d - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  if (mantissa == 0) {
    out = negative ? -0.0f : 0.0f;
    return {};
  }
  // The decimal value, correctly rounded to double precision, then to single precision.
  const std::int64_t e10 = scale + exponent;
  double v;
  if (e10 >= 0 && e10 <= 22) {
    v = static_cast<double>(mantissa) * kPow10[e10];
  } else if (e10 < 0 && e10 >= -22) {
    v = static_cast<double>(mantissa) / kPow10[-e10];
  } else if (e10 > 400) {
    v = std::numeric_limits<double>::infinity();
  } else if (e10 < -400) {
    v = 0.0;
  } else {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%llue%lld", static_cast<unsigned long long>(mantissa), static_cast<long long>(e10));
    v = std::strtod(buf, nullptr);
  }
  if (v > kRealMax || v <= kRealMin) return {ParseStatus::out_of_range, 0};
  float f = static_cast<float>(v);
  out = negative ? -f : f;
  return {};
}

}  // namespace dtk
