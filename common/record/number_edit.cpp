// Output editing of I and F fields, and the F7.2 fields that are carried as they stand.
#include "number_edit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "edited_f72.h"

namespace dtk {

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// Writes the decimal digits of v backwards ending at `end`; returns the first digit.
char* digits_backwards(char* end, std::uint64_t v) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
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
  // A field of at most 10 columns shows at most nine digits, and every one of them is exact here; a
  // value with more needs more columns than the field has. The difference is exact.
  const std::uint64_t whole = static_cast<std::uint64_t>(scaled);
  const std::uint64_t rounded = whole + (scaled - static_cast<double>(whole) >= 0.5 ? 1 : 0);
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

// "00" to "99", for two digits at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// The two digits of v (below 100) as the first and second byte of a word.
std::uint64_t digit_pair(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint16_t pair;
    std::memcpy(&pair, kDigitPairs.data() + 2 * v, sizeof pair);
    return pair;
  } else {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(kDigitPairs[2 * v])) |
           static_cast<std::uint64_t>(static_cast<unsigned char>(kDigitPairs[2 * v + 1])) << 8;
  }
}

// The index series files' F7.2, ten thousand fields a row, built as one word each: the same rounding
// as edit_real (the exact value times 100, halves away from zero), the digits of the rounded value
// as "dddd.dd" from three pairs, its leading zeros but the one before the point blanked and the sign
// put in front. Values that do not fit, infinities and NaNs are left to edit_real. Each field is
// stored as 8 bytes, the last of which the next field overwrites; the last field of the run gets
// its 7 alone.
void edit_reals_f72(char* field, const char* first, std::ptrdiff_t stride, std::int64_t n) {
  for (std::int64_t k = 0; k < n; ++k, first += stride, field += 7) {
    const float value = *reinterpret_cast<const float*>(first);
    const double scaled = std::fabs(static_cast<double>(value)) * 100.0;
    const bool negative = std::signbit(value);
    // 999999 is "9999.99"; 99999 is "-999.99". (A NaN fails the comparison.)
    if (!(scaled < (negative ? 99999.5 : 999999.5))) {
      edit_real(field, value, 7, 2);
      continue;
    }
    // Adding the half is exact wherever it can carry to the next integer: the value's lowest bit is
    // then worth at least 2^-33, well within the 53 bits of the sum.
    const auto rounded = static_cast<std::uint32_t>(scaled + 0.5);
    const auto hundreds = static_cast<std::uint32_t>((std::uint64_t{rounded} * 1374389535ULL) >> 37);  // / 100
    const auto ten_thousands = static_cast<std::uint32_t>((std::uint64_t{rounded} * 429497ULL) >> 32);  // / 10000
    std::uint64_t w = digit_pair(ten_thousands) | digit_pair(hundreds - 100 * ten_thousands) << 16 |
                      std::uint64_t{'.'} << 32 | digit_pair(rounded - 100 * hundreds) << 40;
    const int blanks = (hundreds < 1000 ? 1 : 0) + (hundreds < 100 ? 1 : 0) + (hundreds < 10 ? 1 : 0);
    const std::uint64_t front = (std::uint64_t{1} << (8 * blanks)) - 1;
    w = (w & ~front) | (0x2020202020202020ULL & front);
    // The sign turns the last blank into "-" (a negative value has one), without a branch: the signs
    // of a row come in no order. Zero is written without a sign, whatever the sign of the value.
    const bool minus = negative && rounded != 0;
    w ^= (std::uint64_t{'-' ^ ' '} << ((8 * (blanks - 1)) & 63)) & (0 - static_cast<std::uint64_t>(minus));
    if constexpr (std::endian::native == std::endian::little) {
      if (k + 1 < n) {
        std::memcpy(field, &w, 8);
      } else {
        std::memcpy(field, &w, 7);
      }
    } else {
      for (int b = 0; b < 7; ++b) field[b] = static_cast<char>(w >> (8 * b));
    }
  }
}

// F7.2 rows: eight fields at a time where the way has such a step and eight values fit, the rest a
// field to a word.
void edit_f72_row(detail::VectorWay way, char* field, const char* first, std::ptrdiff_t stride, std::int64_t n) {
  if (way == detail::VectorWay::portable) {
    edit_reals_f72(field, first, stride, n);
    return;
  }
  while (n > 0) {
    const std::int64_t done = detail::edit_f72_common(way, field, first, stride, n);
    // Then the eight that held a value of another form, or the last ones.
    const std::int64_t group = n - done < 8 ? n - done : 8;
    edit_reals_f72(field + 7 * done, first + stride * done, stride, group);
    field += 7 * (done + group);
    first += stride * (done + group);
    n -= done + group;
  }
}

}  // namespace

namespace detail {
void put_reals_on(VectorWay way, std::string& out, const char* first, std::ptrdiff_t stride, std::int64_t n, int width,
                  int decimals) {
  if (decimals < 0 || decimals > kMaxRealWidth || width < 1 || width > kMaxRealWidth) {
    throw std::logic_error("F field out of 1 to 10 columns");
  }
  if (n <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(width) * static_cast<std::size_t>(n));
  char* const field = out.data() + at;
  switch (width * 16 + decimals) {
    case 7 * 16 + 2: edit_f72_row(way, field, first, stride, n); break;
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
}  // namespace detail

void put_reals(std::string& out, const char* first, std::ptrdiff_t stride, std::int64_t n, int width, int decimals) {
  static const detail::VectorWay way = detail::edit_f72_best_way();
  detail::put_reals_on(way, out, first, stride, n, width, decimals);
}

void put_real(std::string& out, float value, int width, int decimals) {
  put_reals(out, reinterpret_cast<const char*>(&value), 0, 1, width, decimals);
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool canonical_real(const char* field, int width, int decimals) {
  // Only the index series files' field is carried as text: "nnnn.dd" at most, never more than six
  // digits.
  if (width != 7 || decimals != 2) return false;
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

}  // namespace dtk
