// Reading numbers: the text of a number is scanned apart from its conversion. The scanner returns
// the shape of what it read (sign, significant digits, place of the point, exponent, or the kind of
// error and where); a converter turns a shape into a value. Every reader and checker of the toolkit
// goes through them: I and F fields of a field list, free-format values, checked values that are
// not kept, and the SPI calculator's month values.
//
// A field is the columns [start, start + width) of a line; columns beyond the end of the line read
// as blanks. Blanks anywhere in a field are ignored ("1 2.5" is 12.5). A free-format value holds no
// blank, so the same rules serve it as a field of its own length.
//
// Real numbers. In order:
//   leading signs  blanks, "+", "0" and "-" in any order and number: every "-" makes the number
//                  negative, the others are passed over. So "0-5", "+-5", "--5" and "-0-5" read
//                  -5, "00+5" reads 5, "-0.5" reads -0.5;
//   "Inf" / "NaN"  in any mix of case, with nothing but blanks after it: an infinity or a NaN with
//                  the sign of the leading signs;
//   mantissa       digits with at most one "." ("12", "12.5", ".5", "5."). Without a point, the
//                  last d digits are decimals (d implied decimals: "1234" in F7.2 is 12.34);
//   exponent       "E", "D" or "Q" in either case, blanks, an optional sign, digits; or, after at
//                  least one mantissa digit, a bare "+" or "-" and digits ("1.5+2" is 150). A "0"
//                  among the leading signs is no mantissa digit: "0+5" reads 5, but "10+5" is 10E5.
//                  It applies after the implied decimals ("15E1" in F7.2 is 1.5).
// A field without a mantissa digit (all blank, signs alone, a point alone, "E5") reads 0.
//
// Integers: leading signs as above, then digits; a point, a letter or a sign after the first digit
// is an error. A field without a digit other than leading zeros reads 0.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "vector_way.h"

namespace dtk {

// Why a text is no number. Each is the invalid-character failure at `bad`.
enum class ScanError : std::uint8_t {
  none,
  character,  // a character that cannot stand where it does: a letter, a comma, a tab, a second
              // point, a sign after the mantissa's digits of an integer
  name,       // "Inf" or "NaN" misspelt, cut short or followed by more than blanks ("In", "Infinity")
  exponent,   // something other than blanks and digits after the exponent's letter and sign
};

enum class RealForm : std::uint8_t { number, infinity, nan };

// Where a mantissa keeps its leading significant digits as one integer: nineteen always fit.
inline constexpr int kLeadDigits = 19;

// The shape of a real. For a number its value is (all its significant digits, as an integer)
// times 10^place.
struct RealShape {
  ScanError error = ScanError::none;
  std::size_t bad = 0;              // index in the line of the character the error names
  bool negative = false;
  RealForm form = RealForm::number;
  bool point = false;               // the mantissa has a "."
  std::uint64_t lead = 0;           // the first significant digits, at most kLeadDigits of them
  std::int32_t lead_digits = 0;     // how many digits `lead` holds
  std::int64_t digits = 0;          // significant digits in all, from the first that is not 0
                                    // (none for zero)
  std::int64_t place = 0;           // power of ten of the last significant digit, with the implied
                                    // decimals and the exponent applied (the exponent's digits stop
                                    // counting once it reaches 100000, far beyond any real)
  std::size_t mantissa_begin = 0;   // the columns of the mantissa: its digits, with the point and
  std::size_t mantissa_end = 0;     // blanks among them

  bool ok() const { return error == ScanError::none; }
  // 10^(magnitude - 1) <= |value| < 10^magnitude for a number that is not zero.
  std::int64_t magnitude() const { return digits + place; }
  // True when the value cannot lie outside single precision's range, so a check need not convert
  // it: zero, an infinity, a NaN, or a magnitude from 1E-44 to below 1E38.
  bool within_single_range() const {
    return form != RealForm::number || digits == 0 || (magnitude() >= -43 && magnitude() <= 38);
  }
};

// The shape of an integer.
struct IntegerShape {
  ScanError error = ScanError::none;
  std::size_t bad = 0;
  bool negative = false;
  bool any_digit = false;       // a digit stands in the field, leading zeros included
  bool too_long = false;        // more digits than any 32-bit integer has
  std::uint64_t magnitude = 0;  // meaningful when not too_long
  bool ok() const { return error == ScanError::none; }
};

namespace detail {
// The largest integer of k decimal digits, for k from 0 to 19.
inline constexpr std::uint64_t kLargestOfDigits[] = {0ULL,
                                                     9ULL,
                                                     99ULL,
                                                     999ULL,
                                                     9999ULL,
                                                     99999ULL,
                                                     999999ULL,
                                                     9999999ULL,
                                                     99999999ULL,
                                                     999999999ULL,
                                                     9999999999ULL,
                                                     99999999999ULL,
                                                     999999999999ULL,
                                                     9999999999999ULL,
                                                     99999999999999ULL,
                                                     999999999999999ULL,
                                                     9999999999999999ULL,
                                                     99999999999999999ULL,
                                                     999999999999999999ULL,
                                                     9999999999999999999ULL};
// The decimal digits of v, 0 for 0.
inline std::int32_t decimal_digits(std::uint64_t v) {
  // log10(2) is about 1233/4096: a bit width b gives (b * 1233 >> 12) digits or one more.
  const int estimate = static_cast<int>((std::bit_width(v) * 1233) >> 12);
  return estimate + (v > kLargestOfDigits[estimate] ? 1 : 0);
}
RealShape scan_real_general(std::string_view line, std::size_t start, std::size_t width, int decimals);
}  // namespace detail

// The common shape of a number, a sign and at most kLeadDigits digits with at most one point
// ("-12.34"), which the reading of the toolkit's files meets ten thousand times a line: scanned
// inline from `start`, up to the first character that does not continue it or `end`. Returns where
// it stops, with the shape in `shape`; std::string_view::npos when no such number begins at
// `start`. A field or value of any other shape goes the general way (scan_real), which gives the
// same shape for every one this takes.
inline std::size_t scan_plain_number(std::string_view line, std::size_t start, std::size_t end, int decimals,
                                     RealShape& shape) {
  const char* const first = line.data();
  const char* p = first + start;
  const char* const e = first + end;
  bool negative = false;
  if (p < e && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const mantissa = p;
  std::uint64_t lead = 0;
  while (p < e && static_cast<unsigned>(*p - '0') < 10) lead = lead * 10 + static_cast<unsigned>(*p++ - '0');
  std::ptrdiff_t all = p - mantissa;
  std::ptrdiff_t fraction = -1;
  if (p < e && *p == '.') {
    const char* const decimals_from = ++p;
    while (p < e && static_cast<unsigned>(*p - '0') < 10) lead = lead * 10 + static_cast<unsigned>(*p++ - '0');
    fraction = p - decimals_from;
    all += fraction;
  }
  if (all < 1 || all > kLeadDigits) return std::string_view::npos;
  shape = RealShape{};
  shape.negative = negative;
  shape.point = fraction >= 0;
  shape.lead = lead;
  shape.lead_digits = detail::decimal_digits(lead);
  shape.digits = shape.lead_digits;
  shape.place = shape.point ? -fraction : -static_cast<std::int64_t>(decimals);
  shape.mantissa_begin = static_cast<std::size_t>(mantissa - first);
  shape.mantissa_end = static_cast<std::size_t>(p - first);
  return shape.mantissa_end;
}

namespace detail {
// Eight bytes of a line as one word, the first in the low byte.
inline constexpr std::uint64_t kByteOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kByteHighs = 0x8080808080808080ULL;
inline constexpr std::uint64_t kByteLow7s = 0x7f7f7f7f7f7f7f7fULL;
// The high bit of each byte of `word` equal to `c`.
inline std::uint64_t bytes_equal(std::uint64_t word, char c) {
  const std::uint64_t y = word ^ (kByteOnes * static_cast<unsigned char>(c));
  return ~(((y & kByteLow7s) + kByteLow7s) | y) & kByteHighs;
}
// The bytes below byte k, k from 0 to 8.
inline std::uint64_t bytes_below(std::size_t k) { return k >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * k)) - 1; }
// The integer of eight digit values, one to a byte, the first (the most significant) in the low byte.
inline std::uint64_t eight_digits(std::uint64_t d) {
  d = ((d & 0x0f0f0f0f0f0f0f0fULL) * (10 * 256 + 1)) >> 8;
  d = ((d & 0x00ff00ff00ff00ffULL) * (100 * 65536 + 1)) >> 16;
  return ((d & 0x0000ffff0000ffffULL) * (10000 * 4294967296ULL + 1)) >> 32;
}

// A value of scan_plain_number's shape of at most 8 characters ("-12.5", "+.5", "1234567."), read
// as one word: `word` holds the line's 8 bytes from `start`, the value's `length` first, whatever
// follows. The shape scan_plain_number gives the value, without a loop or a branch on its digits:
// the sign dropped, the point found and taken out, and the digits, moved to the top of the word,
// put together in pairs. The caller knows the value has that shape (the runs of plain values
// vouch for every value they pass); on a little-endian machine only.
inline void scan_short_plain(std::uint64_t word, std::size_t start, std::size_t length, int decimals,
                             RealShape& shape) {
  const auto first = static_cast<unsigned char>(word);
  const std::size_t sign = (first == '-') | (first == '+');
  word >>= 8 * sign;
  const std::size_t chars = length - sign;
  const std::uint64_t points = bytes_equal(word, '.') & bytes_below(chars);
  const std::size_t point_at = points != 0 ? static_cast<std::size_t>(std::countr_zero(points)) / 8 : chars;
  const std::size_t digits = chars - (points != 0 ? 1 : 0);
  const std::uint64_t x = word ^ (kByteOnes * '0');  // a digit's byte holds its value
  std::uint64_t d = (x & bytes_below(point_at)) | ((x >> 8) & ~bytes_below(point_at));
  d <<= 8 * (8 - digits);  // what follows the digits drops out at the top
  shape = RealShape{};
  shape.negative = first == '-';
  shape.point = points != 0;
  shape.lead = eight_digits(d);
  shape.lead_digits = decimal_digits(shape.lead);
  shape.digits = shape.lead_digits;
  shape.place = points != 0 ? -static_cast<std::int64_t>(chars - point_at - 1) : -static_cast<std::int64_t>(decimals);
  shape.mantissa_begin = start + sign;
  shape.mantissa_end = start + length;
}

// The field as the writer edits it, read in 8 bytes as one word: blanks, "-" or no sign, at least
// one digit, the point, and exactly `decimals` digits to the end of a field of at most 8 columns
// ("  -1.23" in F7.2). Sets the shape scan_plain_real gives such a field: at most 7 digits and
// `decimals` of them after the point. False for a field of any other form, or one whose 8 bytes
// from `start` do not all lie in the line. In F7.2 rows, fields of this form are read several to a
// vector register as well (read_f72_by).
inline bool scan_edited_real(std::string_view line, std::size_t start, std::size_t width, int decimals,
                             RealShape& shape) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    if (width > 8 || start + 8 > line.size() || decimals < 0 || static_cast<std::size_t>(decimals) + 2 > width) {
      return false;
    }
    const std::size_t point_at = width - static_cast<std::size_t>(decimals) - 1;
    std::uint64_t w;
    std::memcpy(&w, line.data() + start, sizeof w);
    if (((w >> (8 * point_at)) & 0xff) != '.') return false;
    const std::uint64_t x = w ^ (kByteOnes * '0');  // a digit's byte holds its value
    const std::uint64_t non_digit = (((x & kByteLow7s) + kByteOnes * (0x80 - 10)) | x) & kByteHighs;
    // Digits after the point and right before it.
    const std::uint64_t digits_needed = bytes_below(width) & ~bytes_below(point_at + 1) & kByteHighs;
    if ((non_digit & (digits_needed | (bytes_below(point_at) & ~bytes_below(point_at - 1)))) != 0) return false;
    // In front of them: a run of blanks from the first column, the last of which may be "-".
    const std::uint64_t front = non_digit & bytes_below(point_at - 1);
    const std::uint64_t run = (front >> 7) * 0xff;
    const std::uint64_t last = front & ~(front >> 8);
    const std::uint64_t blank = bytes_equal(w, ' ');
    const std::uint64_t minus = bytes_equal(w, '-') & last;
    if ((run & (run + 1)) != 0 || (front & ~last & ~blank) != 0 || (last & ~blank & ~minus) != 0) return false;
    // The digits, with the blanks and the sign as leading zeros and without the point, moved to the
    // top bytes of the word (what follows the field drops out at the top), put together in pairs.
    std::uint64_t d = x & ~((non_digit >> 7) * 0xff);
    d = (d & bytes_below(point_at)) | ((d >> 8) & ~bytes_below(point_at));
    d = eight_digits(d << 8 * (9 - width));
    shape = RealShape{};
    shape.negative = minus != 0;
    shape.point = true;
    shape.lead = d;
    shape.lead_digits = decimal_digits(d);
    shape.digits = shape.lead_digits;
    shape.place = -decimals;
    shape.mantissa_begin = start + (front != 0 ? static_cast<std::size_t>(63 - std::countl_zero(front)) / 8 + 1 : 0);
    shape.mantissa_end = start + width;
    return true;
  }
}
}  // namespace detail

// The common shape of a field: blanks, then a plain number to the end of the field ("  -12.34").
// False for a field of any other shape.
inline bool scan_plain_real(std::string_view line, std::size_t start, std::size_t width, int decimals,
                            RealShape& shape) {
  if (detail::scan_edited_real(line, start, width, decimals, shape)) return true;
  if (start + width > line.size()) return false;
  const std::size_t end = start + width;
  while (start < end && line[start] == ' ') ++start;
  return scan_plain_number(line, start, end, decimals, shape) == end;
}

// Runs of the common shape, as a monthly line holds them by the ten thousand: values of the shape of
// scan_plain_number (an optional sign, then digits with at most one point, at least one digit) of
// at most kPlainRunWidth characters each, parted by blanks and tabs. Such a value is always a real
// within single precision's range (at most 16 digits put it between 1E-16 and 1E16, or zero), so a
// read that only checks it has nothing more to do. The bytes are classified 64 at a time; whatever
// else a value or a separator holds (a comma, "/", "*", a quote, a letter, an exponent's bare sign,
// a second point or sign, a sign alone, a longer value) ends the run in the block of the value it
// belongs to, to be read the general way from there.
inline constexpr std::size_t kPlainRunWidth = 16;

// Passes over at most `limit` values of that shape from `p` on, up to the first value of another
// shape. `p` stands where a value may begin (at the start of a line, or just after a value, a
// separator or a comma). Returns how many values were passed and moves `p` past them and, maybe,
// past separators after them: the first value not passed begins at or after `p`, with nothing but
// separators before it. What the line holds after the `limit`-th value does not matter.
std::int64_t pass_plain_run(std::string_view line, std::size_t& p, std::int64_t limit);
// The same, keeping the values: each value passed is also read, into the reals `stride` bytes apart
// from `out`, as to_single reads its shape (a value of at most 8 characters by scan_short_plain).
// Nothing is stored for a value that is not passed. (Nothing is passed on a big-endian machine.)
std::int64_t read_plain_run(std::string_view line, std::size_t& p, char* out, std::ptrdiff_t stride,
                            std::int64_t limit);
namespace detail {
// The same runs, their bytes classified one at a time (portable), 16 at a time (SSE2, every x86-64
// processor) or 32 at a time (AVX2), where the machine has that way (vector_way.h).
bool plain_run_way_available(VectorWay way);
VectorWay plain_run_best_way();
std::int64_t pass_plain_run_by(VectorWay way, std::string_view line, std::size_t& p, std::int64_t limit);
std::int64_t read_plain_run_by(VectorWay way, std::string_view line, std::size_t& p, char* out, std::ptrdiff_t stride,
                               std::int64_t limit);
}  // namespace detail

// Scans the real in the field.
inline RealShape scan_real(std::string_view line, std::size_t start, std::size_t width, int decimals) {
  RealShape shape;
  if (!scan_plain_real(line, start, width, decimals, shape)) {
    shape = detail::scan_real_general(line, start, width, decimals);
  }
  return shape;
}

IntegerShape scan_integer(std::string_view line, std::size_t start, std::size_t width);

// The value of an integer's shape; false, with `out` unchanged, outside -2147483648 to 2147483647
// (the integer-range failure).
bool to_int32(const IntegerShape& shape, std::int32_t& out);

namespace detail {
// Takes the shape by value, so that where to_single is inlined the common shape never has to be
// stored to be handed over.
bool to_single_general(RealShape shape, float& out);
// The powers of ten that double precision holds exactly.
inline constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace detail

namespace detail {
// to_single's common case, a number of at most ten digits and at most 22 decimals (`place` from -22
// to 0), zero included: one quotient, exact in its operands.
inline float to_single_short(const RealShape& shape) {
  const float f = static_cast<float>(static_cast<double>(shape.lead) / kExactTens[-shape.place]);
  // The sign put on without a branch: the signs of a line come in no order.
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) | static_cast<std::uint32_t>(shape.negative) << 31);
}
}  // namespace detail

// The value of a number's shape as a single-precision real, by the rule of the record reader: the
// first ten significant digits are kept and the later ones dropped (they only move the point), the
// decimal value so formed is rounded to double precision (exactly, by one product or quotient of a
// power of ten up to 1E22, else by a correctly rounded conversion of its text), and then to single
// precision. False, with `out` unchanged, when the double lies above 3.4028235677973366E38 or at or
// below 1.4012984591045735E-45 (the real-range failure). Infinities and NaNs convert with their
// sign; zero keeps its sign.
inline bool to_single(const RealShape& shape, float& out) {
  if (shape.form == RealForm::number && shape.digits > 0 && shape.digits <= 10 && shape.place <= 0 &&
      shape.place >= -22) {
    out = detail::to_single_short(shape);
    return true;
  }
  return detail::to_single_general(shape, out);
}

// The value of a number's shape correctly rounded to double precision from all its digits (halves
// to even): a value beyond the range is an infinity, one below it zero or a subnormal. `line` is
// the line the shape was scanned from: a mantissa of more than kLeadDigits digits is read from it.
double to_double(const RealShape& shape, std::string_view line);

// ---- Fields ------------------------------------------------------------------------------------

enum class ParseStatus : std::uint8_t { ok, invalid_character, out_of_range };

struct ParseResult {
  ParseStatus status = ParseStatus::ok;
  std::size_t bad = 0;  // index in the line of the character that cannot belong to the number
};

// Converts the field [start, start + width) of `line`. Integers: a value outside the 32-bit range
// is out of range. Reals: `decimals` implied decimals (free format passes 0), converted by
// to_single. `out` is set only when the result is ok.
ParseResult parse_integer(std::string_view line, std::size_t start, std::size_t width, std::int32_t& out);
ParseResult parse_real(std::string_view line, std::size_t start, std::size_t width, int decimals, float& out);
// n consecutive fields of `width` columns from `start` into reals `stride` bytes apart from `first`.
// Returns how many were read; when that is less than n, `failure` tells why the next one failed.
std::int64_t parse_reals(std::string_view line, std::size_t start, std::size_t width, int decimals, char* first,
                         std::ptrdiff_t stride, std::int64_t n, ParseResult& failure);
namespace detail {
// F7.2 rows read as parse_reals reads them in F7.2: the fields as the writer edits them
// (scan_edited_real's form) four to a vector register (AVX2) or two (SSE4.1), where the machine has
// that way (vector_way.h), and the group that holds a field of another form a field at a time; on
// the portable way a field at a time throughout. parse_reals takes the best way.
bool read_f72_way_available(VectorWay way);
VectorWay read_f72_best_way();
std::int64_t read_f72_by(VectorWay way, std::string_view line, std::size_t start, char* first, std::ptrdiff_t stride,
                         std::int64_t n, ParseResult& failure);
}  // namespace detail
// Checks a real as parse_real does, without keeping it.
ParseResult check_real(std::string_view line, std::size_t start, std::size_t width, int decimals);

}  // namespace dtk
