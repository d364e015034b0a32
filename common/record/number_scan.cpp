// The scanners of reals and integers and the converters from a shape to a value.
#include "number_scan.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "edited_f72.h"

namespace dtk {

namespace {

// Dividing the leading digits by these drops all but the first ten (at most nine more are held).
constexpr std::uint64_t kPow10Int[] = {1ULL,      10ULL,      100ULL,      1000ULL,      10000ULL,
                                       100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL};

// The significant digits a single-precision real is formed from.
constexpr int kKeptDigits = 10;

// Smallest and largest magnitudes that still round to a finite nonzero single-precision real.
constexpr double kRealMax = 3.4028235677973366e38;
constexpr double kRealMin = 1.4012984591045735e-45;

// The columns of a field, blanks beyond the end of the line.
struct Columns {
  std::string_view line;
  char operator[](std::size_t i) const { return i < line.size() ? line[i] : ' '; }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of `digits` (a decimal integer as text) times 10^exponent, correctly rounded. Beyond
// the range of double precision: an infinity when the value is `large`, else zero.
double decimal_text_value(std::string& digits, std::int64_t exponent, bool large) {
  digits += 'e';
  digits += std::to_string(exponent);
  double v = 0.0;
  const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec == std::errc::result_out_of_range) return large ? std::numeric_limits<double>::infinity() : 0.0;
  return v;
}

}  // namespace

namespace detail {

RealShape scan_real_general(std::string_view line, std::size_t start, std::size_t width, int decimals) {
  const Columns col{line};
  const std::size_t end = start + width;
  RealShape s;
  std::size_t i = start;
  for (; i < end; ++i) {
    const char c = col[i];
    if (c == ' ' || c == '+' || c == '0') continue;
    if (c == '-') {
      s.negative = true;
      continue;
    }
    break;
  }
  // "Inf" and "NaN" in any case, with nothing but blanks after them.
  if (i < end) {
    const char c = lower(col[i]);
    if (c == 'i' || c == 'n') {
      const char* word = c == 'i' ? "inf" : "nan";
      for (int k = 0; k < 3; ++k) {
        const std::size_t j = i + static_cast<std::size_t>(k);
        if (j >= end || lower(col[j]) != word[k]) {
          s.error = ScanError::name;
          s.bad = (j < end && col[j] != ' ') ? j : i;
          return s;
        }
      }
      for (std::size_t j = i + 3; j < end; ++j) {
        if (col[j] != ' ') {
          s.error = ScanError::name;
          s.bad = j;
          return s;
        }
      }
      s.form = c == 'i' ? RealForm::infinity : RealForm::nan;
      return s;
    }
  }
  // Mantissa. A digit counts from the first that is not 0; before the point it leaves the place of
  // the last digit where it is, after it each digit moves it down.
  s.mantissa_begin = i;
  bool any_digit = false;
  for (; i < end; ++i) {
    const char c = col[i];
    if (c == ' ') continue;
    if (is_digit(c)) {
      any_digit = true;
      if (s.point) --s.place;
      if (s.digits == 0 && c == '0') continue;
      if (s.lead_digits < kLeadDigits) {
        s.lead = s.lead * 10 + static_cast<std::uint64_t>(c - '0');
        ++s.lead_digits;
      }
      ++s.digits;
      continue;
    }
    if (c == '.' && !s.point) {
      s.point = true;
      continue;
    }
    break;
  }
  s.mantissa_end = i;
  if (!s.point) s.place -= decimals;
  // Exponent: E, D or Q in either case (with its own sign), or a bare sign after a digit.
  if (i < end) {
    const char c = lower(col[i]);
    bool has_exponent = false;
    if (c == 'e' || c == 'd' || c == 'q') {
      has_exponent = true;
      ++i;
      while (i < end && col[i] == ' ') ++i;
    } else if ((c == '+' || c == '-') && any_digit) {
      has_exponent = true;
    }
    if (!has_exponent) {
      s.error = ScanError::character;
      s.bad = i;
      return s;
    }
    bool exponent_negative = false;
    if (i < end && (col[i] == '+' || col[i] == '-')) {
      exponent_negative = col[i] == '-';
      ++i;
    }
    std::int64_t exponent = 0;
    for (; i < end; ++i) {
      const char d = col[i];
      if (d == ' ') continue;
      if (!is_digit(d)) {
        s.error = ScanError::exponent;
        s.bad = i;
        return s;
      }
      if (exponent < 100000) exponent = exponent * 10 + (d - '0');
    }
    s.place += exponent_negative ? -exponent : exponent;
  }
  return s;
}

}  // namespace detail

IntegerShape scan_integer(std::string_view line, std::size_t start, std::size_t width) {
  const Columns col{line};
  const std::size_t end = start + width;
  IntegerShape s;
  std::size_t i = start;
  for (; i < end; ++i) {
    const char c = col[i];
    if (c == ' ' || c == '+') continue;
    if (c == '0') {
      s.any_digit = true;
      continue;
    }
    if (c == '-') {
      s.negative = true;
      continue;
    }
    break;
  }
  for (; i < end; ++i) {
    const char c = col[i];
    if (c == ' ') continue;
    if (!is_digit(c)) {
      s.error = ScanError::character;
      s.bad = i;
      return s;
    }
    s.any_digit = true;
    if (s.magnitude < 100000000000ULL) {
      s.magnitude = s.magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    } else {
      s.too_long = true;
    }
  }
  return s;
}

namespace detail {

bool to_single_general(RealShape s, float& out) {
  if (s.form != RealForm::number) {
    const float v = s.form == RealForm::infinity ? std::numeric_limits<float>::infinity()
                                                 : std::numeric_limits<float>::quiet_NaN();
    out = std::copysign(v, s.negative ? -1.0f : 1.0f);
    return true;
  }
  if (s.digits == 0) {
    out = s.negative ? -0.0f : 0.0f;
    return true;
  }
  // The first ten significant digits, with the place of the last of them.
  std::uint64_t kept = s.lead;
  std::int64_t e10 = s.place;
  if (s.digits > kKeptDigits) {
    kept /= kPow10Int[s.lead_digits - kKeptDigits];
    e10 += s.digits - kKeptDigits;
  }
  double v;
  if (e10 >= 0 && e10 <= 22) {
    v = static_cast<double>(kept) * detail::kExactTens[e10];
  } else if (e10 < 0 && e10 >= -22) {
    v = static_cast<double>(kept) / detail::kExactTens[-e10];
  } else if (e10 > 400) {
    v = std::numeric_limits<double>::infinity();
  } else if (e10 < -400) {
    v = 0.0;
  } else {
    std::string text = std::to_string(kept);
    v = decimal_text_value(text, e10, e10 > 0);
  }
  if (v > kRealMax || v <= kRealMin) return false;
  const float f = static_cast<float>(v);
  out = s.negative ? -f : f;
  return true;
}

}  // namespace detail

double to_double(const RealShape& s, std::string_view line) {
  const double sign = s.negative ? -1.0 : 1.0;
  if (s.form == RealForm::infinity) return sign * std::numeric_limits<double>::infinity();
  if (s.form == RealForm::nan) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  if (s.digits == 0) return sign * 0.0;
  // Up to 2^53 and 10^22 both operands are exact, so one product or quotient rounds correctly.
  if (s.digits <= kLeadDigits && s.lead <= (std::uint64_t{1} << 53) && s.place >= -22 && s.place <= 22) {
    const double m = static_cast<double>(s.lead);
    return sign * (s.place >= 0 ? m * detail::kExactTens[s.place] : m / detail::kExactTens[-s.place]);
  }
  if (s.magnitude() > 400) return sign * std::numeric_limits<double>::infinity();
  if (s.magnitude() < -400) return sign * 0.0;
  // Every significant digit, as text.
  std::string digits;
  if (s.digits <= kLeadDigits) {
    digits = std::to_string(s.lead);
  } else {
    digits.reserve(static_cast<std::size_t>(s.digits));
    for (std::size_t i = s.mantissa_begin; i < s.mantissa_end && i < line.size(); ++i) {
      const char c = line[i];
      if (!is_digit(c) || (digits.empty() && c == '0')) continue;
      digits += c;
    }
  }
  return sign * decimal_text_value(digits, s.place, s.magnitude() > 0);
}

bool to_int32(const IntegerShape& s, std::int32_t& out) {
  if (s.too_long || s.magnitude > (s.negative ? 2147483648ULL : 2147483647ULL)) return false;
  out = static_cast<std::int32_t>(s.negative ? -static_cast<std::int64_t>(s.magnitude)
                                             : static_cast<std::int64_t>(s.magnitude));
  return true;
}

ParseResult parse_integer(std::string_view line, std::size_t start, std::size_t width, std::int32_t& out) {
  const IntegerShape s = scan_integer(line, start, width);
  if (!s.ok()) return {ParseStatus::invalid_character, s.bad};
  if (!to_int32(s, out)) return {ParseStatus::out_of_range, 0};
  return {};
}

ParseResult parse_real(std::string_view line, std::size_t start, std::size_t width, int decimals, float& out) {
  // The common shape on a way of its own, so that it is never stored to memory.
  RealShape s;
  if (scan_plain_real(line, start, width, decimals, s)) {
    if (!to_single(s, out)) return {ParseStatus::out_of_range, 0};
    return {};
  }
  s = detail::scan_real_general(line, start, width, decimals);
  if (!s.ok()) return {ParseStatus::invalid_character, s.bad};
  if (!to_single(s, out)) return {ParseStatus::out_of_range, 0};
  return {};
}

namespace {

// Ten thousand fields a line: the common shape is converted here, inline, with the field's width
// and decimals known where they are the series files' own.
[[gnu::always_inline]] inline std::int64_t parse_fields(std::string_view line, std::size_t start, std::size_t width,
                                                        int decimals, char* first, std::ptrdiff_t stride,
                                                        std::int64_t n, ParseResult& failure) {
  for (std::int64_t k = 0; k < n; ++k, first += stride, start += width) {
    float& out = *reinterpret_cast<float*>(first);
    RealShape plain;
    // A field as the writer edits it has at most 7 digits: to_single's common case.
    if (detail::scan_edited_real(line, start, width, decimals, plain)) {
      out = detail::to_single_short(plain);
      continue;
    }
    if (scan_plain_real(line, start, width, decimals, plain) && to_single(plain, out)) continue;
    failure = parse_real(line, start, width, decimals, out);
    if (failure.status != ParseStatus::ok) return k;
  }
  return n;
}

// F7.2 rows: a vector register of fields at a time while they have the edited form, and the group
// that holds a field of another form, or the last fields, one field at a time.
std::int64_t parse_f72(detail::VectorWay way, std::string_view line, std::size_t start, char* first,
                       std::ptrdiff_t stride, std::int64_t n, ParseResult& failure) {
  if (way == detail::VectorWay::portable) return parse_fields(line, start, 7, 2, first, stride, n, failure);
  constexpr std::int64_t kGroup = 4;
  std::int64_t k = 0;
  while (k < n) {
    k += detail::read_f72_edited(way, line, start + 7 * static_cast<std::size_t>(k), first + stride * k, stride, n - k);
    const std::int64_t group = n - k < kGroup ? n - k : kGroup;
    const std::int64_t read =
        parse_fields(line, start + 7 * static_cast<std::size_t>(k), 7, 2, first + stride * k, stride, group, failure);
    k += read;
    if (read < group) return k;
  }
  return n;
}

}  // namespace

namespace detail {
std::int64_t parse_reals_on(VectorWay way, std::string_view line, std::size_t start, std::size_t width, int decimals,
                            char* first, std::ptrdiff_t stride, std::int64_t n, ParseResult& failure) {
  if (width == 7 && decimals == 2) return parse_f72(way, line, start, first, stride, n, failure);
  return parse_fields(line, start, width, decimals, first, stride, n, failure);
}
}  // namespace detail

std::int64_t parse_reals(std::string_view line, std::size_t start, std::size_t width, int decimals, char* first,
                         std::ptrdiff_t stride, std::int64_t n, ParseResult& failure) {
  static const detail::VectorWay way = detail::read_f72_best_way();
  return detail::parse_reals_on(way, line, start, width, decimals, first, stride, n, failure);
}

ParseResult check_real(std::string_view line, std::size_t start, std::size_t width, int decimals) {
  const RealShape s = scan_real(line, start, width, decimals);
  if (!s.ok()) return {ParseStatus::invalid_character, s.bad};
  float ignored = 0.0f;
  if (!s.within_single_range() && !to_single(s, ignored)) return {ParseStatus::out_of_range, 0};
  return {};
}

}  // namespace dtk
