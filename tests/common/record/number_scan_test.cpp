// Reading numbers: I and F fields case by case, the forms the scanner accepts and its shapes, the
// single-precision values against a frozen copy of the converter that served before the scanner (bit
// for bit, on seeded random fields and boundary cases), and the double-precision values against the
// C library's correctly rounded conversion.
#include "number_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "number_edit.h"

namespace dtk {
namespace {

std::string f(float v, int w, int d) {
  std::string s;
  put_real(s, v, w, d);
  return s;
}

// ---- Fields ---------------------------------------------------------------------------------

struct InputCase {
  const char* field;
  int d;
  float expected;
};

TEST(RealInput, ReadsFieldsByTheFixedWidthRules) {
  InputCase cases[] = {
      {"1.5+2", 2, 150.0f},     {"1.5E2", 2, 150.0f},    {"1.5d+2", 2, 150.0f},   {"1.5q2", 2, 150.0f},
      {"   1234", 2, 12.34f},   {"       ", 2, 0.0f},    {"  123.45", 2, 123.45f}, {"   12345", 2, 123.45f},
      {"    1.2345", 4, 1.2345f}, {"     12345", 4, 1.2345f}, {"15E1", 2, 1.5f},  {"   12.3", 2, 12.3f},
      {" 1 2.5 ", 2, 12.5f},   {"-", 2, 0.0f},           {".", 2, 0.0f},          {"+", 2, 0.0f},
      {"  -99.00", 2, -99.0f}, {"1.5-2", 2, 0.015f},    {"12345678901234", 0, 12345678900000.0f},
      {"0.000012345", 0, 0.000012345f}, {"3.4028234e38", 0, 3.4028234e38f},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.field);
    float v = -7.0f;
    ParseResult r = parse_real(c.field, 0, std::strlen(c.field), c.d, v);
    ASSERT_EQ(r.status, ParseStatus::ok);
    EXPECT_EQ(v, c.expected);
  }
}

TEST(RealInput, InfinitiesAndNaNsReadBack) {
  float v = 0;
  ASSERT_EQ(parse_real("  Inf  ", 0, 7, 2, v).status, ParseStatus::ok);
  EXPECT_TRUE(std::isinf(v) && v > 0);
  ASSERT_EQ(parse_real("-INF", 0, 4, 2, v).status, ParseStatus::ok);
  EXPECT_TRUE(std::isinf(v) && v < 0);
  ASSERT_EQ(parse_real("-NaN   ", 0, 7, 2, v).status, ParseStatus::ok);
  EXPECT_TRUE(std::isnan(v) && std::signbit(v));
  EXPECT_EQ(f(v, 7, 2), "-NaN   ");
  ASSERT_EQ(parse_real("nan", 0, 3, 2, v).status, ParseStatus::ok);
  EXPECT_TRUE(std::isnan(v) && !std::signbit(v));
}

TEST(RealInput, MalformedFieldsNameTheFaultyCharacter) {
  struct Case {
    const char* field;
    std::size_t bad;
  } cases[] = {
      {"  1,5  ", 3}, {"1\t5", 1}, {"Infinity", 3}, {"12a", 2}, {"1.2.3", 3}, {"abc", 0}, {"1E5x", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    float v = 0;
    ParseResult r = parse_real(c.field, 0, std::strlen(c.field), 2, v);
    EXPECT_EQ(r.status, ParseStatus::invalid_character);
    EXPECT_EQ(r.bad, c.bad);
  }
}

TEST(RealInput, RangeIsThatOfSinglePrecision) {
  float v = 0;
  EXPECT_EQ(parse_real("1e39", 0, 4, 0, v).status, ParseStatus::out_of_range);
  EXPECT_EQ(parse_real("-1e39", 0, 5, 0, v).status, ParseStatus::out_of_range);
  EXPECT_EQ(parse_real("1e-46", 0, 5, 0, v).status, ParseStatus::out_of_range);
  EXPECT_EQ(parse_real("1.4012984591045735e-45", 0, 22, 0, v).status, ParseStatus::out_of_range);
  EXPECT_EQ(parse_real("1.5e-45", 0, 7, 0, v).status, ParseStatus::ok);
  EXPECT_EQ(parse_real("3.40282356e38", 0, 13, 0, v).status, ParseStatus::ok);
  EXPECT_EQ(parse_real("3.40282357e38", 0, 13, 0, v).status, ParseStatus::out_of_range);
  EXPECT_EQ(parse_real("0e999", 0, 5, 0, v).status, ParseStatus::ok);
}

TEST(IntegerInput, ReadsSignsDigitsAndBlanks) {
  struct Case {
    const char* field;
    std::int32_t expected;
  } cases[] = {{"  1 2", 12}, {"- 12", -12}, {"     ", 0}, {"-", 0}, {"000", 0}, {"+17", 17},
               {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"  1961", 1961}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::int32_t v = -1;
    ASSERT_EQ(parse_integer(c.field, 0, std::strlen(c.field), v).status, ParseStatus::ok);
    EXPECT_EQ(v, c.expected);
  }
  std::int32_t v = 0;
  EXPECT_EQ(parse_integer("12-", 0, 3, v).status, ParseStatus::invalid_character);
  EXPECT_EQ(parse_integer("12-", 0, 3, v).bad, 2u);
  EXPECT_EQ(parse_integer("3.0", 0, 3, v).bad, 1u);
  EXPECT_EQ(parse_integer("1\t2", 0, 3, v).bad, 1u);
  EXPECT_EQ(parse_integer("9999999999", 0, 10, v).status, ParseStatus::out_of_range);
  EXPECT_EQ(parse_integer("2147483648", 0, 10, v).status, ParseStatus::out_of_range);
  EXPECT_EQ(parse_integer("99999999999999999999999", 0, 23, v).status, ParseStatus::out_of_range);
  // Columns beyond the end of the line read as blanks.
  EXPECT_EQ(parse_integer("12", 0, 6, v).status, ParseStatus::ok);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(parse_integer("12", 6, 6, v).status, ParseStatus::ok);
  EXPECT_EQ(v, 0);
}

// ---- The converter as it was, frozen: a field to a single-precision real ------------------------

struct Frozen {
  int status = 0;  // 0 ok, 1 invalid character, 2 out of range
  std::size_t bad = 0;
  float value = 0.0f;
};

Frozen frozen_parse_real(std::string_view line, std::size_t start, std::size_t width, int decimals) {
  auto col = [&](std::size_t i) { return i < line.size() ? line[i] : ' '; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  const std::size_t end = start + width;
  std::size_t i = start;
  bool negative = false;
  for (; i < end && (col(i) == ' ' || col(i) == '+' || col(i) == '0' || col(i) == '-'); ++i) negative |= col(i) == '-';
  if (i < end && (lower(col(i)) == 'i' || lower(col(i)) == 'n')) {
    const char* word = lower(col(i)) == 'i' ? "inf" : "nan";
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t j = i + k;
      if (j >= end || lower(col(j)) != word[k]) return {1, (j < end && col(j) != ' ') ? j : i};
    }
    for (std::size_t j = i + 3; j < end; ++j) {
      if (col(j) != ' ') return {1, j};
    }
    const float v = word[0] == 'i' ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    return {0, 0, std::copysign(v, negative ? -1.0f : 1.0f)};
  }
  std::uint64_t mantissa = 0;
  int kept = 0;
  std::int64_t scale = 0;
  bool point = false, any_digit = false, significant = false;
  for (; i < end; ++i) {
    const char c = col(i);
    if (c == ' ') continue;
    if (digit(c)) {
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
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!point) scale -= decimals;
  std::int64_t exponent = 0;
  if (i < end) {
    const char c = lower(col(i));
    if (c == 'e' || c == 'd' || c == 'q') {
      for (++i; i < end && col(i) == ' ';) ++i;
    } else if (!((c == '+' || c == '-') && any_digit)) {
      return {1, i};
    }
    bool exp_negative = false;
    if (i < end && (col(i) == '+' || col(i) == '-')) exp_negative = col(i++) == '-';
    for (; i < end; ++i) {
      if (col(i) == ' ') continue;
      if (!digit(col(i))) return {1, i};
      if (exponent < 100000) exponent = exponent * 10 + (col(i) - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  if (mantissa == 0) return {0, 0, negative ? -0.0f : 0.0f};
  const std::int64_t e10 = scale + exponent;
  double v;
  if (e10 >= -22 && e10 <= 22) {
    double p = 1.0;  // every power of ten up to 1e22 is exact
    for (std::int64_t k = 0; k < (e10 < 0 ? -e10 : e10); ++k) p *= 10.0;
    v = e10 >= 0 ? static_cast<double>(mantissa) * p : static_cast<double>(mantissa) / p;
  } else if (e10 > 400) {
    v = std::numeric_limits<double>::infinity();
  } else if (e10 < -400) {
    v = 0.0;
  } else {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%llue%lld", static_cast<unsigned long long>(mantissa), static_cast<long long>(e10));
    v = std::strtod(buf, nullptr);
  }
  if (v > 3.4028235677973366e38 || v <= 1.4012984591045735e-45) return {2};
  const float f = static_cast<float>(v);
  return {0, 0, negative ? -f : f};
}

std::uint32_t bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The field read both ways agrees in status, faulty column and the bits of the value.
void expect_as_frozen(const std::string& line, std::size_t start, std::size_t width, int decimals) {
  const Frozen want = frozen_parse_real(line, start, width, decimals);
  float got = -7.0f;
  const ParseResult r = parse_real(line, start, width, decimals, got);
  ASSERT_EQ(static_cast<int>(r.status), want.status)
      << '"' << line << "\" from " << start << " width " << width << " F.d " << decimals;
  if (want.status == 1) {
    ASSERT_EQ(r.bad, want.bad) << '"' << line << '"';
  }
  if (want.status == 0) {
    ASSERT_EQ(bits(got), bits(want.value)) << '"' << line << "\" F." << decimals << ": " << std::hexfloat << got
                                           << " instead of " << want.value;
  }
  // A check agrees with a read.
  ASSERT_EQ(check_real(line, start, width, decimals).status, r.status) << '"' << line << '"';
}

TEST(RealInput, SameValuesAsBeforeOnBoundaryFields) {
  const char* const fields[] = {
      // digits kept and dropped: 10, 11, 19, 20 and many significant digits, before and after a point
      "1234567890", "12345678901", "1234567890123456789", "12345678901234567890", "123456789012345678901234567890",
      "0.1234567890123", "1234567.890123456789", "0.000000000012345678901234", "99999999999999999999.5",
      // powers of ten at the ends of the exact range, and past them
      "1e22", "1e23", "1E-22", "1e-23", "9999999999e22", "9999999999e-32", "1e400", "1e401", "1e-400", "1e-401",
      "123456789012e28", "1.5e99999999", "1e-99999999", "0.0000000000000000000000000001",
      // the ends of single precision
      "3.4028235677973366e38", "3.4028235677973367e38", "3.40282356e38", "3.40282357e38", "1.4012984591045735e-45",
      "1.4012984591045736e-45", "1.5e-45", "7e-46", "1e39", "-1e39",
      // leading signs and zeros, bare-sign exponents, blanks inside, implied decimals
      "0-5", "+-5", "-+5", "--5", "-0-5", "00+5", "10+5", "0.0+5", "0.+5", "1.5+2", "1.5-2", "15E1", " 1 2.5 ",
      "1.5 E 2", "1.5E- 2", "1.5E+-2", "E5", "-", ".", "+", "   1234", "   .5", "5.", "-0.0", "0e999",
      // Inf and NaN, right and wrong
      "Inf", "-iNf", "  NaN  ", "-NaN", "0inf", "Infinity", "In", "I", "nan x", "Inf5",
      // characters that cannot belong
      "1,5", "1\t5", "12a", "1.2.3", "abc", "1E5x", "1e5.0", "'5'", "2.5x", "1 .5 .5",
  };
  for (const char* text : fields) {
    SCOPED_TRACE(text);
    const std::string line(text);
    for (int d = 0; d <= 4; ++d) {
      expect_as_frozen(line, 0, line.size(), d);
      expect_as_frozen(line, 0, line.size() + 3, d);  // columns beyond the end of the line are blanks
      expect_as_frozen("  " + line + "  ", 2, line.size(), d);
    }
  }
}

TEST(RealInput, SameValuesAsBeforeOnRandomFields) {
  std::mt19937_64 rng(20261214);
  const std::string alphabet = " +-0123456789.eEdDqQinfaINFAx,\t";
  const std::string numeric = "  -0123456789999.";
  for (int n = 0; n < 400000; ++n) {
    const std::size_t width = 1 + rng() % 16;
    std::string line;
    const bool mostly_numeric = n % 4 != 0;
    for (std::size_t k = 0; k < width; ++k) {
      const std::string& from = mostly_numeric ? numeric : alphabet;
      line += from[rng() % from.size()];
    }
    if (mostly_numeric && n % 3 == 0) line.insert(rng() % (line.size() + 1), rng() % 2 ? "e" : "+");
    if (n % 7 == 0) line += std::to_string(rng() % 60);
    const int decimals = static_cast<int>(rng() % 5);
    expect_as_frozen(line, 0, line.size(), decimals);
    expect_as_frozen(line, 1 % line.size(), line.size() + rng() % 3, decimals);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Values as the toolkit's files hold them: F7.2, F7.1, F8.2 and F10.4 texts of every size.
  for (int n = 0; n < 200000; ++n) {
    const double v = std::ldexp(static_cast<double>(rng() % 1000000) - 500000.0, static_cast<int>(rng() % 40) - 20);
    char text[64];
    const int decimals = static_cast<int>(rng() % 5);
    std::snprintf(text, sizeof text, "%*.*f", 10, decimals, v);
    expect_as_frozen(text, 0, std::strlen(text), decimals);
    std::snprintf(text, sizeof text, "%.9e", v);
    expect_as_frozen(text, 0, std::strlen(text), 0);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Fields as the writer edits them ("  -1.23" in F7.2) are read as one word; every field of that form
// takes that way, and reads as before, whatever the bytes after it.
TEST(RealInput, EditedFieldsAsBefore) {
  std::mt19937_64 rng(20261219);
  const std::string alphabet = " -+0123456789.eE,\t";
  // Blanks, "-" or nothing, at least one digit, the point, `decimals` digits.
  auto edited = [](const std::string& f, int decimals) {
    std::size_t i = f.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    if (f[i] == '-') ++i;
    const std::size_t point = f.size() - static_cast<std::size_t>(decimals) - 1;
    if (i >= point || f[point] != '.') return false;
    for (std::size_t k = i; k < f.size(); ++k) {
      if (k != point && (f[k] < '0' || f[k] > '9')) return false;
    }
    return true;
  };
  for (int n = 0; n < 400000; ++n) {
    const std::size_t width = 2 + rng() % 7;
    const int decimals = static_cast<int>(rng() % (width - 1));
    std::string field;
    if (n % 4 != 0) {
      char text[64];
      const double v =
          (static_cast<double>(rng() % 2000001) - 1000000.0) / std::pow(10.0, static_cast<double>(rng() % 7));
      std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(width), decimals, v);
      field = text;
    }
    if (field.size() != width) {
      field.clear();
      for (std::size_t k = 0; k < width; ++k) field += alphabet[rng() % alphabet.size()];
    }
    if (n % 3 == 0) field[rng() % width] = alphabet[rng() % alphabet.size()];
    std::string line(rng() % 3, ' ');
    const std::size_t start = line.size();
    line += field;
    for (std::size_t k = rng() % 9; k > 0; --k) line += alphabet[rng() % alphabet.size()];
    RealShape shape;
    if (start + 8 <= line.size()) {
      ASSERT_EQ(detail::scan_edited_real(line, start, width, decimals, shape), edited(field, decimals))
          << '"' << field << "\" F" << width << '.' << decimals;
    }
    expect_as_frozen(line, start, width, decimals);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// A plain value of at most 8 characters read as one word has the shape the one-value scanner gives
// it, whatever the bytes after it in the word.
TEST(RealShape, ShortPlainValuesAsTheScanner) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "read as words on little-endian machines";
  std::mt19937_64 rng(20261231);
  const std::string after = " \t,/*x.-+09";
  for (int n = 0; n < 300000; ++n) {
    std::string value = rng() % 3 == 0 ? (rng() % 2 ? "-" : "+") : "";
    const std::size_t digits = 1 + rng() % (8 - value.size());
    const bool point = digits + value.size() < 8 && rng() % 4 != 0;
    const std::size_t point_at = rng() % (digits + 1);
    for (std::size_t k = 0; k < digits; ++k) {
      if (point && k == point_at) value += '.';
      value += static_cast<char>('0' + (rng() % 4 == 0 ? 0 : rng() % 10));
    }
    if (point && point_at == digits) value += '.';
    const std::size_t start = rng() % 3;
    std::string line = std::string(start, ' ') + value;
    while (line.size() < start + 8) line += after[rng() % after.size()];
    RealShape want;
    ASSERT_EQ(scan_plain_number(line, start, start + value.size(), 0, want), start + value.size()) << value;
    std::uint64_t word;
    std::memcpy(&word, line.data() + start, sizeof word);
    RealShape got;
    detail::scan_short_plain(word, start, value.size(), 0, got);
    ASSERT_EQ(got.negative, want.negative) << value;
    ASSERT_EQ(got.point, want.point) << value;
    ASSERT_EQ(got.lead, want.lead) << value;
    ASSERT_EQ(got.digits, want.digits) << value;
    ASSERT_EQ(got.lead_digits, want.lead_digits) << value;
    ASSERT_EQ(got.place, want.place) << value;
    ASSERT_EQ(got.mantissa_begin, want.mantissa_begin) << value;
    ASSERT_EQ(got.mantissa_end, want.mantissa_end) << value;
  }
}

// ---- Double precision: every digit counts, correctly rounded --------------------------------------

TEST(RealInput, DoublesAreCorrectlyRounded) {
  std::mt19937_64 rng(1993);
  for (int n = 0; n < 300000; ++n) {
    // Digits, a point somewhere, an exponent: the form both this scanner and strtod read.
    std::string text = rng() % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % (n % 10 == 0 ? 60 : 20));
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int k = 0; k < digits; ++k) {
      if (k == point) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    if (n % 2 == 0) text += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
    const RealShape shape = scan_real(text, 0, text.size(), 0);
    ASSERT_TRUE(shape.ok()) << text;
    const double got = to_double(shape, text);
    const double want = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << ": " << std::hexfloat << got << " instead of " << want;
  }
}

TEST(RealInput, DoublesOfTheValuesSingleRoundingLoses) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"0.35", 0.35},                      // a float would hold 0.3499999940...
      {"4194304.3", 4194304.3},            // beyond 2^22 a float has no tenths
      {"12345678901234567890123", 12345678901234567890123.0},
      {"0-5", -5.0},
      {"1.5+2", 150.0},
      {"  -0.0", -0.0},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"1e-400", 0.0},
      {"-Inf", -std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RealShape shape = scan_real(c.text, 0, std::strlen(c.text), 0);
    ASSERT_TRUE(shape.ok());
    const double got = to_double(shape, c.text);
    EXPECT_EQ(std::memcmp(&got, &c.expected, sizeof got), 0) << std::hexfloat << got;
  }
  const RealShape nan = scan_real("-NaN", 0, 4, 0);
  EXPECT_TRUE(std::isnan(to_double(nan, "-NaN")) && std::signbit(to_double(nan, "-NaN")));
}

// ---- Shapes -------------------------------------------------------------------------------------

TEST(RealShape, DigitsPlaceAndErrors) {
  struct Case {
    const char* field;
    int decimals;
    ScanError error;
    std::size_t bad;
    bool negative;
    std::int64_t digits, place;
  } cases[] = {
      {"  -12.34", 2, ScanError::none, 0, true, 4, -2},
      {"   1234", 2, ScanError::none, 0, false, 4, -2},  // implied decimals
      {"  0.050", 2, ScanError::none, 0, false, 2, -3},   // leading zeros are no significant digits
      {"15E1", 2, ScanError::none, 0, false, 2, -1},      // the exponent applies after the implied decimals
      {"0-5", 0, ScanError::none, 0, true, 1, 0},
      {"1 2.5", 0, ScanError::none, 0, false, 3, -1},
      {"12345678901234567890123", 0, ScanError::none, 0, false, 23, 0},
      {"   ", 0, ScanError::none, 0, false, 0, 0},
      {"1.2.3", 2, ScanError::character, 3, false, 0, 0},
      {"0.+5", 0, ScanError::character, 2, false, 0, 0},  // a 0 before the point is no mantissa digit
      {"Infinity", 0, ScanError::name, 3, false, 0, 0},
      {"In  ", 0, ScanError::name, 0, false, 0, 0},
      {"1E5x", 0, ScanError::exponent, 3, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const RealShape s = scan_real(c.field, 0, std::strlen(c.field), c.decimals);
    EXPECT_EQ(s.error, c.error);
    if (!s.ok()) {
      EXPECT_EQ(s.bad, c.bad);
      continue;
    }
    EXPECT_EQ(s.negative, c.negative);
    EXPECT_EQ(s.digits, c.digits);
    EXPECT_EQ(s.place, c.place);
  }
}

}  // namespace
}  // namespace dtk

// ---- Runs of plain values -------------------------------------------------------------------------

namespace dtk {
namespace {

bool is_separator(char c) { return c == ' ' || c == '\t'; }

// The run as a walk from value to value with the scanner of one number finds it: how many values
// from `p` on are plain, up to `limit`, and where the first one that is not begins (npos when the
// walk ends at the limit or the end of the line). `ends[k]` is the column after value k.
struct Walk {
  std::int64_t values = 0;
  std::size_t other = std::string_view::npos;
  std::vector<std::size_t> starts, ends;
};

Walk walk_values(std::string_view line, std::size_t p, std::int64_t limit) {
  Walk w;
  while (w.values < limit) {
    std::size_t start = p;
    while (start < line.size() && is_separator(line[start])) ++start;
    if (start == line.size()) break;
    std::size_t end = start;
    while (end < line.size() && !is_separator(line[end])) ++end;
    RealShape shape;
    if (end - start > kPlainRunWidth || scan_plain_number(line, start, end, 0, shape) != end) {
      w.other = start;
      break;
    }
    w.starts.push_back(start);
    w.ends.push_back(end);
    ++w.values;
    p = end;
  }
  return w;
}

// The block scan passes exactly the values of the walk, or stops early only at the block that holds
// a value of another shape, and leaves `p` where the walk would go on.
void expect_as_walk(detail::VectorWay way, std::string_view line, std::size_t p, std::int64_t limit) {
  const Walk w = walk_values(line, p, limit);
  std::size_t at = p;
  const std::int64_t passed = detail::pass_plain_run_by(way, line, at, limit);
  const std::string where = "line \"" + std::string(line) + "\" from " + std::to_string(p) + ", limit " +
                            std::to_string(limit);
  ASSERT_LE(passed, w.values) << where;
  ASSERT_GE(passed, 0) << where;
  if (w.other == std::string_view::npos) {
    ASSERT_EQ(passed, w.values) << where;
    ASSERT_EQ(at, passed == limit ? w.ends.back() : line.size()) << where;
    return;
  }
  // Every value that ends before the block of the first other one is passed.
  const std::size_t block = p + (w.other - p) / 64 * 64;
  std::int64_t before_block = 0;
  while (before_block < w.values && w.ends[static_cast<std::size_t>(before_block)] < block) ++before_block;
  ASSERT_GE(passed, before_block) << where;
  // Nothing but separators between `at` and the next value.
  const std::size_t next = passed < w.values ? w.starts[static_cast<std::size_t>(passed)] : w.other;
  ASSERT_GE(at, passed > 0 ? w.ends[static_cast<std::size_t>(passed - 1)] : p) << where;
  ASSERT_LE(at, next) << where;
  for (std::size_t k = at; k < next; ++k) ASSERT_TRUE(is_separator(line[k])) << where << ": byte " << k;
}

// Read with the values kept: the same run and place, each value passed as the one-value scanner and
// to_single read it, into every second real of a table, and nothing stored anywhere else.
void expect_read_as_walk(detail::VectorWay way, std::string_view line, std::size_t p, std::int64_t limit) {
  const Walk w = walk_values(line, p, limit);
  std::size_t passed_to = p;
  const std::int64_t passed = detail::pass_plain_run_by(way, line, passed_to, limit);
  std::vector<float> table(2 * static_cast<std::size_t>(w.values) + 16, -7.0f);
  std::size_t at = p;
  const std::int64_t read =
      detail::read_plain_run_by(way, line, at, reinterpret_cast<char*>(table.data()), 2 * sizeof(float), limit);
  const std::string where = "line \"" + std::string(line) + "\" from " + std::to_string(p) + ", limit " +
                            std::to_string(limit);
  ASSERT_EQ(read, passed) << where;
  ASSERT_EQ(at, passed_to) << where;
  for (std::size_t k = 0; k < table.size(); ++k) {
    float want = -7.0f;
    if (k % 2 == 0 && static_cast<std::int64_t>(k / 2) < read) {
      RealShape shape;
      ASSERT_EQ(scan_plain_number(line, w.starts[k / 2], w.ends[k / 2], 0, shape), w.ends[k / 2]);
      ASSERT_TRUE(to_single(shape, want));
    }
    ASSERT_EQ(bits(table[k]), bits(want)) << where << ": real " << k;
  }
}

// Each way the bytes can be classified, where the machine has it.
class PlainRun : public ::testing::TestWithParam<detail::VectorWay> {
 protected:
  void SetUp() override {
    if (!detail::plain_run_way_available(GetParam())) GTEST_SKIP() << "not on this machine";
  }
  std::int64_t pass(std::string_view line, std::size_t& p, std::int64_t limit) {
    return detail::pass_plain_run_by(GetParam(), line, p, limit);
  }
};

// Where a run of values stops. Each line follows a first block of 32 values "1", so a value of
// another shape in it stops the run after those 32; a line of plain values is passed whole.
TEST_P(PlainRun, StopsAtTheBlockOfAValueOfAnotherShape) {
  struct Case {
    const char* line;
    std::int64_t plain;  // its values, when they all are plain
  } cases[] = {
      {"1 -2.5\t+3. .5 -.5 007 12.25", 7},
      {"1 2 1,5 3", 0},        // a comma
      {"1 2 3/ 4", 0},         // "/" ends a read
      {"1 2 3*4.5 4", 0},      // a repeat
      {"1 2 '3' 4", 0},        // a quote
      {"1 2 1e5 4", 0},        // an exponent
      {"1 2 1.5+2 4", 0},      // an exponent's bare sign
      {"1 2 +-5 4", 0},        // a second leading sign
      {"1 2 1.2.3 4", 0},      // a second point
      {"1 2 - 4", 0},          // a sign alone
      {"1 2 . 4", 0},          // a point alone
      {"1 2 -. 4", 0},
      {"1 2 Inf 4", 0},
      {"1 2 3\v 4", 0},        // only blanks and tabs separate
      {"1 2 4:2 4", 0},        // the characters next to the digits
      {"1 2 4/2 4", 0},
      {"1 2 -123456789012.75 4", 4},   // 16 characters
      {"1 2 -1234567890123.75 4", 0},  // 17
      {"1 2 99999999999999.9 4", 4},
      {"1 2 -.00000000000001 4", 4},
  };
  std::string block;
  for (int k = 0; k < 32; ++k) block += "1 ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = block + c.line;
    std::size_t p = 0;
    EXPECT_EQ(pass(line, p, 1000), 32 + c.plain);
    EXPECT_EQ(p, c.plain > 0 ? line.size() : 64);
    expect_as_walk(GetParam(), line, 0, 1000);
    expect_as_walk(GetParam(), c.line, 0, 4);
    expect_read_as_walk(GetParam(), line, 0, 1000);
    expect_read_as_walk(GetParam(), c.line, 0, 4);
  }
  // What follows the last value wanted is no concern.
  const std::string line = block + "1 2 3 4 x";
  std::size_t p = 0;
  EXPECT_EQ(pass(line, p, 36), 36);
  EXPECT_EQ(p, line.size() - 2);
}

// Values laid so that every rule meets the edge of a block: a value of the limit or of another shape
// ending on the last byte of a block, beginning on its first, or running across it.
TEST_P(PlainRun, BlockEdges) {
  const std::string fillers[] = {"1", "-2.5", "+.5", "123456.75"};
  const std::vector<std::string> others = {"1.2.3", "-", ".", "1-5", "1,5", "+-1", "2*1", "12345678901234567"};
  const std::vector<std::string> plains = {"7", "-7.", "1234567890123456", "-.5"};
  for (std::size_t lead = 0; lead < 70; ++lead) {
    for (const auto* set : {&others, &plains}) {
      for (const std::string& odd : *set) {
        // `lead` columns of values and blanks, so that `odd` begins at column `lead` (and the next
        // value at every column near 64 and 128 for some `lead`).
        std::string line;
        std::size_t f = 0;
        while (line.size() + 1 < lead) {
          std::string v = fillers[f++ % 4];
          if (line.size() + v.size() + 1 > lead) v = "9";
          line += v + (line.size() + v.size() + 1 < lead ? " " : "\t");
        }
        line.resize(lead, ' ');
        line += odd;
        for (int k = 0; k < 12; ++k) line += " " + fillers[k % 4];
        for (const std::size_t p : {std::size_t{0}, lead}) {
          for (const std::int64_t limit : {1, 2, 3, 10, 30, 1000}) {
            expect_as_walk(GetParam(), line, p, limit);
            expect_read_as_walk(GetParam(), line, p, limit);
            if (::testing::Test::HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// A library caller's empty line may be a view without data: nothing passed, and nothing read from it.
TEST_P(PlainRun, EmptyViewWithoutData) {
  const std::string_view empty;
  float table[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
  std::size_t p = 0;
  EXPECT_EQ(pass(empty, p, 10), 0);
  EXPECT_EQ(p, 0u);
  EXPECT_EQ(detail::read_plain_run_by(GetParam(), empty, p, reinterpret_cast<char*>(table), sizeof(float), 10), 0);
  EXPECT_EQ(p, 0u);
  EXPECT_EQ(table[0], -7.0f);
}

TEST_P(PlainRun, AsTheWalkOnRandomLines) {
  std::mt19937_64 rng(20261215);
  const std::string others[] = {",", "1,5", "/", "3*", "2*1.5", "*", "'5'", "\"5\"", "abc", "1e5", "1E-3", "1.5+2",
                                "7-1",
                                "1.2.3", "-", "+", ".", "-.", "+-5", "5-", "Inf", "-NaN", "1\x80", std::string(1, '\0'),
                                "\r", "\f", "4:2", "12345678901234567", "-1234567890123.56",
                                "12345678901234567890123456789012345678901"};
  auto plain = [&]() {
    std::string v;
    const int r = static_cast<int>(rng() % 8);
    if (r == 0) v += '-';
    if (r == 1) v += '+';
    const int digits = 1 + static_cast<int>(rng() % (rng() % 8 == 0 ? 16 : 6));
    const int point = static_cast<int>(rng() % (digits + 3));
    for (int k = 0; k < digits; ++k) {
      if (k == point) v += '.';
      v += static_cast<char>('0' + rng() % 10);
    }
    if (point == digits) v += '.';
    return v;
  };
  for (int n = 0; n < 20000; ++n) {
    std::string line;
    const int values = static_cast<int>(rng() % (n % 5 == 0 ? 400 : 40));
    const bool clean = n % 3 != 0;
    for (int k = 0; k < values; ++k) {
      const int gap = static_cast<int>(rng() % 3);
      for (int g = 0; g <= gap; ++g) line += rng() % 4 == 0 ? '\t' : ' ';
      line += !clean && rng() % 30 == 0 ? others[rng() % std::size(others)] : plain();
    }
    if (rng() % 2) line += std::string(rng() % 70, ' ');
    // From the start, or from a column where a value may begin.
    std::size_t p = 0;
    if (n % 2 && !line.empty()) {
      p = rng() % line.size();
      while (p > 0 && !is_separator(line[p - 1]) && !is_separator(line[p])) --p;
    }
    const std::int64_t limit =
        rng() % 4 == 0 ? std::int64_t{1} << 40 : 1 + static_cast<std::int64_t>(rng() % (values + 2));
    expect_as_walk(GetParam(), line, p, limit);
    expect_read_as_walk(GetParam(), line, p, limit);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

std::string way_name(const ::testing::TestParamInfo<detail::VectorWay>& info) {
  return detail::vector_way_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Classifiers, PlainRun, ::testing::ValuesIn(detail::kVectorWays), way_name);

// ---- F7.2 rows ------------------------------------------------------------------------------------

// Each way of reading F7.2 rows, where the machine has it.
class F72Reading : public ::testing::TestWithParam<detail::VectorWay> {
 protected:
  void SetUp() override {
    if (!detail::read_f72_way_available(GetParam())) GTEST_SKIP() << "not on this machine";
  }
  std::int64_t read(std::string_view line, std::size_t start, float* first, std::ptrdiff_t stride, std::int64_t n,
                    ParseResult& failure) {
    return detail::read_f72_by(GetParam(), line, start, reinterpret_cast<char*>(first), stride, n, failure);
  }
};

// The field the writer edits for `hundredths` (-99999 to 999999), and "  -0.00".
std::string edited_field(std::int32_t hundredths, bool minus_zero = false) {
  const std::int32_t m = hundredths < 0 ? -hundredths : hundredths;
  char text[16];
  std::snprintf(text, sizeof text, "%s%d.%02d", hundredths < 0 || minus_zero ? "-" : "", m / 100, m % 100);
  return std::string(7 - std::strlen(text), ' ') + text;
}

// Every field as the writer edits it, -999.99 to 9999.99, read in rows as the frozen converter reads
// it, bit for bit.
TEST_P(F72Reading, EveryEditedFieldAsBefore) {
  constexpr std::int32_t kRow = 10000;
  std::vector<float> values(kRow + 1);  // the first row has "  -0.00" as well
  std::vector<std::string> fields;
  for (std::int32_t from = -99999; from <= 999999; from += kRow) {
    std::string line = "1961 1";
    fields.clear();
    for (std::int32_t h = from; h < from + kRow && h <= 999999; ++h) fields.push_back(edited_field(h));
    if (from == -99999) fields.push_back(edited_field(0, true));
    for (const std::string& field : fields) line += field;
    ParseResult failure;
    const auto n = static_cast<std::int64_t>(fields.size());
    ASSERT_EQ(read(line, 6, values.data(), sizeof(float), n, failure), n) << "from " << from;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const Frozen want = frozen_parse_real(fields[k], 0, 7, 2);
      ASSERT_EQ(bits(values[k]), bits(want.value)) << '"' << fields[k] << '"';
    }
  }
}

// Rows that mix edited fields with fields of every other form and end anywhere, read into a column
// or a run: as many fields as the frozen converter reads one by one, the same values and the same
// failure, and no real touched after the field that fails.
TEST_P(F72Reading, MixedRowsAsFieldByField) {
  std::mt19937_64 rng(20261230);
  const std::string others[] = {"   1234", "  +1.50", "  1.5  ", "  1.500", " 1.5E+2", "-   .25", "    Inf", "-NaN   ",
                                "   -.50", "  1 .50", "  - 1.5", "--1.25 ", "  1,50 ", "  12a.4", "\t 12.34", "1.23.45",
                                "       ", "  00.50", "99999.9", " 1.5e39", "  -0.00", "+123.45", "  1.2-3",
                                "1 -1.23", "12-1.23", "--12.34", "- -1.23", "-1 2.34", " 12.3 4", "  12 .3",
                                // of the edited form but for the last column
                                "   1.5x", "  12.3,", "  -4.2."};
  std::vector<float> table;
  for (int n = 0; n < 20000; ++n) {
    const std::size_t count = 1 + rng() % 40;
    const std::size_t start = rng() % 8;
    std::string line(start, ' ');
    std::vector<std::string> fields;
    for (std::size_t k = 0; k < count; ++k) {
      const bool other = n % 2 == 0 && rng() % 12 == 0;
      fields.push_back(other ? others[rng() % std::size(others)]
                             : edited_field(static_cast<std::int32_t>(rng() % 1099999) - 99999));
      line += fields.back();
    }
    // Cut anywhere in the last fields, now and then: the columns beyond the end read as blanks.
    if (rng() % 4 == 0) line.resize(line.size() - rng() % std::min<std::size_t>(line.size() - start, 30));
    const bool column = rng() % 2 == 0;
    const std::ptrdiff_t stride = column ? 3 * sizeof(float) : sizeof(float);
    table.assign(3 * count, -7.0f);
    ParseResult failure;
    const std::int64_t got = read(line, start, table.data(), stride, static_cast<std::int64_t>(count), failure);
    std::int64_t want = 0;
    Frozen stop;
    for (; want < static_cast<std::int64_t>(count); ++want) {
      stop = frozen_parse_real(line, start + 7 * static_cast<std::size_t>(want), 7, 2);
      if (stop.status != 0) break;
      const float value = table[static_cast<std::size_t>(want) * (column ? 3 : 1)];
      ASSERT_EQ(bits(value), bits(stop.value)) << '"' << line << "\" field " << want;
    }
    ASSERT_EQ(got, want) << '"' << line << '"';
    if (want < static_cast<std::int64_t>(count)) {
      ASSERT_EQ(static_cast<int>(failure.status), stop.status) << '"' << line << '"';
      if (stop.status == 1) {
        ASSERT_EQ(failure.bad, stop.bad) << '"' << line << '"';
      }
    }
    for (std::size_t k = static_cast<std::size_t>(want); k < count; ++k) {
      ASSERT_EQ(table[k * (column ? 3 : 1)], -7.0f) << '"' << line << "\" field " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, F72Reading, ::testing::ValuesIn(detail::kVectorWays), way_name);

}  // namespace
}  // namespace dtk
