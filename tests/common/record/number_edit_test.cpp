// Number editing: output of I and F fields, case by case, plus a comparison of F output against an
// exact reference (the full decimal expansion of the real, rounded as text), and the F7.2 fields
// that are carried as they stand.
#include "number_edit.h"
#include "number_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace dtk {
namespace {

std::string f(float v, int w, int d) {
  std::string s;
  put_real(s, v, w, d);
  return s;
}

std::string i(std::int32_t v, int w) {
  std::string s;
  put_integer(s, v, w);
  return s;
}

float neg_nan() { return std::copysign(std::numeric_limits<float>::quiet_NaN(), -1.0f); }

TEST(RealOutput, EditsExactValueHalfAwayFromZero) {
  struct Case {
    float value;
    int w, d;
    const char* expected;
  } cases[] = {
      {12.345f, 7, 2, "  12.35"},     // held as 12.3450002...
      {2.675f, 7, 2, "   2.67"},      // held as 2.6749999...
      {0.125f, 7, 2, "   0.13"},      // exact half: away from zero
      {-0.125f, 7, 2, "  -0.13"},
      {-0.004f, 7, 2, "   0.00"},     // rounds to zero: no sign
      {-0.005f, 7, 2, "   0.00"},     // held as -0.00499999...
      {-0.0f, 7, 2, "   0.00"},
      {-99.0f, 7, 2, " -99.00"},
      {9999.994f, 7, 2, "9999.99"},
      {9999.995f, 7, 2, "*******"},   // held as 9999.9951...: rounds to 8 characters
      {-999.995f, 7, 2, "-999.99"},   // held as -999.99499...
      {-100.0f, 7, 2, "-100.00"},     // fills the field
      {999.996f, 6, 2, "******"},     // rounds to 1000.00, seven columns
      {0.3f, 6, 2, "  0.30"},
      {0.05f, 7, 1, "    0.1"},
      {0.5f, 3, 2, ".50"},            // no free column for the 0
      {-0.5f, 4, 2, "-.50"},
      {-0.5f, 3, 2, "***"},
      {0.0f, 3, 2, ".00"},
      {0.0f, 2, 2, "**"},
      {-123456.789f, 10, 3, "**********"},  // eleven columns needed
      {3.74652f, 10, 3, "     3.747"},
      {-999.0f, 10, 2, "   -999.00"},
      {-999.0f, 10, 3, "  -999.000"},
      {12.34f, 7, 1, "   12.3"},
      {-0.05f, 7, 1, "   -0.1"},      // held as -0.0500000007
      {0.04f, 7, 1, "    0.0"},
      {1.2345f, 10, 4, "    1.2345"},
      {1234567.875f, 10, 2, "1234567.88"},
      {5.0f, 6, 0, "    5."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " F" + std::to_string(c.w) + "." + std::to_string(c.d));
    EXPECT_EQ(f(c.value, c.w, c.d), c.expected);
  }
}

TEST(RealOutput, InfinitiesAndNaNsAreLeftAligned) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(f(-inf, 7, 2), "-Inf   ");
  EXPECT_EQ(f(inf, 7, 2), "Inf    ");
  EXPECT_EQ(f(neg_nan(), 7, 2), "-NaN   ");
  EXPECT_EQ(f(std::numeric_limits<float>::quiet_NaN(), 6, 2), "NaN   ");
  EXPECT_EQ(f(inf, 2, 2), "**");
  EXPECT_EQ(f(neg_nan(), 3, 1), "***");
  // The NaN of an invalid operation carries the sign bit.
  volatile float zero = 0.0f;
  EXPECT_EQ(f(zero / zero, 10, 3), "-NaN      ");
}

TEST(IntegerOutput, RightAlignedOrAsterisks) {
  EXPECT_EQ(i(10000, 4), "****");
  EXPECT_EQ(i(-10, 2), "**");
  EXPECT_EQ(i(-9, 2), "-9");
  EXPECT_EQ(i(-5, 7), "     -5");
  EXPECT_EQ(i(0, 2), " 0");
  EXPECT_EQ(i(4711, 7), "   4711");
  EXPECT_EQ(i(-2147483647 - 1, 11), "-2147483648");
  EXPECT_EQ(i(-2147483647 - 1, 10), "**********");
}

// The exact decimal expansion of a float, rounded half away from zero to d decimals as text.
std::string reference_f(float v, int w, int d) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.60f", std::fabs(static_cast<double>(v)));  // exact in glibc
  std::string s(buf);
  std::size_t point = s.find('.');
  std::string digits = s.substr(0, point) + s.substr(point + 1, static_cast<std::size_t>(d));
  bool up = s[point + 1 + static_cast<std::size_t>(d)] >= '5';
  if (up) {
    int k = static_cast<int>(digits.size()) - 1;
    while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9') digits[static_cast<std::size_t>(k--)] = '0';
    if (k < 0) digits.insert(digits.begin(), '1');
    else ++digits[static_cast<std::size_t>(k)];
  }
  std::string int_part = digits.substr(0, digits.size() - static_cast<std::size_t>(d));
  std::string frac = digits.substr(digits.size() - static_cast<std::size_t>(d));
  std::size_t nz = int_part.find_first_not_of('0');
  int_part = nz == std::string::npos ? "" : int_part.substr(nz);
  bool zero = int_part.empty() && frac.find_first_not_of('0') == std::string::npos;
  std::string text = (std::signbit(v) && !zero ? "-" : "") + int_part + "." + frac;
  if (int_part.empty() && static_cast<int>(text.size()) < w) text.insert(text.find('.'), "0");
  if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

TEST(RealOutput, AgreesWithExactReferenceOnRandomValues) {
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<double> mag(-4.0, 7.0);
  struct Field {
    int w, d;
  } fields[] = {{7, 2}, {6, 2}, {7, 1}, {10, 2}, {10, 3}, {8, 2}, {10, 4}};
  for (int n = 0; n < 200000; ++n) {
    float v;
    if (n % 2 == 0) {
      v = static_cast<float>(std::pow(10.0, mag(rng))) * ((bits(rng) & 1) ? -1.0f : 1.0f);
    } else {
      // Values near a rounding boundary: k/10^d +- a few ulps, and exact halves.
      int d = 1 + static_cast<int>(bits(rng) % 3);
      double k = static_cast<double>(bits(rng) % 2000000) / std::pow(10.0, d) + 0.5 / std::pow(10.0, d);
      v = std::nextafter(static_cast<float>(k), (bits(rng) & 1) ? 1e30f : -1e30f);
      if (bits(rng) % 4 == 0) v = static_cast<float>(k);
      if (bits(rng) & 1) v = -v;
    }
    const Field& fl = fields[n % 7];
    // Six integer digits in F10.3 or seven in F10.2 reach the ninth digit: left out.
    if (std::fabs(v) >= 999999.0f && fl.w == 10 && fl.d >= 2) continue;
    ASSERT_EQ(f(v, fl.w, fl.d), reference_f(v, fl.w, fl.d)) << std::hexfloat << v << " F" << fl.w << "." << fl.d;
  }
}

// F7.2 rows are edited eight fields to a vector register where the processor has AVX2, else a field
// to a word: each way, where the machine has it.
class F72Editing : public ::testing::TestWithParam<detail::VectorWay> {
 protected:
  void SetUp() override {
    if (!detail::edit_f72_way_available(GetParam())) GTEST_SKIP() << "not on this machine";
  }
  void put(std::string& out, const float* first, std::ptrdiff_t stride, std::size_t n) {
    detail::edit_f72_by(GetParam(), out, reinterpret_cast<const char*>(first), stride, static_cast<std::int64_t>(n));
  }
};

// Rows of F7.2 fields, as the index series files hold them, edited a run at a time: each field as the
// exact reference gives it, whatever the fields around it hold.
TEST_P(F72Editing, AgreeWithExactReference) {
  std::mt19937 rng(20261221);
  std::uniform_int_distribution<std::uint32_t> bits;
  const float specials[] = {0.0f, -0.0f, -0.004f, -0.005f, 0.005f, 9999.994f, 9999.995f, -999.994f, -999.995f,
                            -999.996f, 99999.0f, -1000.0f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), neg_nan(),
                            1e30f, -1e-30f, 12.345f, 2.675f, 0.125f, -0.125f};
  for (int n = 0; n < 20000; ++n) {
    std::vector<float> values(1 + bits(rng) % 40);
    for (float& v : values) {
      switch (bits(rng) % 4) {
        case 0: v = specials[bits(rng) % std::size(specials)]; break;
        case 1: v = static_cast<float>(static_cast<int>(bits(rng) % 2000000) - 1000000) / 100.0f; break;
        case 2: {
          const double k = static_cast<double>(bits(rng) % 2000000) / 100.0 + 0.005;  // near a half
          v = std::nextafter(static_cast<float>(k), (bits(rng) & 1) ? 1e30f : -1e30f);
          if (bits(rng) & 1) v = -v;
          break;
        }
        default: {
          const std::uint32_t b = bits(rng);
          std::memcpy(&v, &b, sizeof v);
        }
      }
    }
    // Every other row takes every second real of a wider table, as a column of it.
    const bool column = n % 2 == 1;
    std::vector<float> table(column ? 2 * values.size() : values.size(), 7.0f);
    for (std::size_t k = 0; k < values.size(); ++k) table[column ? 2 * k : k] = values[k];
    std::string row = "x";
    put(row, table.data(), column ? 8 : 4, values.size());
    std::string expected = "x";
    for (float v : values) {
      const char* sign = std::signbit(v) ? "-" : "";
      if (std::isnan(v) || std::isinf(v)) {
        const std::string text = sign + std::string(std::isnan(v) ? "NaN" : "Inf");
        expected += text + std::string(7 - text.size(), ' ');
      } else {
        expected += reference_f(v, 7, 2);
      }
    }
    ASSERT_EQ(row, expected);
  }
}

// F7.2 is edited by ways of its own, F8.2 by the general editor: for every 509th bit pattern of the
// reals, taken in runs, F7.2 is F8.2 without its leading blank, or asterisks where F8.2 has none.
// (Every real below 10000 is checked so by bench/f72_sweep, outside the tests.)
TEST_P(F72Editing, AsTheGeneralEditor) {
  std::vector<float> run(1000);
  for (std::uint64_t b = 0; b <= 0xffffffffULL;) {
    for (float& v : run) {
      const auto bits32 = static_cast<std::uint32_t>(b);
      std::memcpy(&v, &bits32, sizeof v);
      b += 509;
    }
    std::string row;
    put(row, run.data(), sizeof(float), run.size());
    for (std::size_t k = 0; k < run.size(); ++k) {
      const std::string wide = f(run[k], 8, 2);
      // Inf and NaN are left-aligned: the same text with one blank less after it.
      const std::string want = !std::isfinite(run[k]) ? wide.substr(0, 7) : wide[0] == ' ' ? wide.substr(1) : "*******";
      ASSERT_EQ(row.substr(7 * k, 7), want) << std::hexfloat << run[k];
    }
  }
}

std::string way_name(const ::testing::TestParamInfo<detail::VectorWay>& info) {
  return detail::vector_way_name(info.param);
}

// Editing has no 16-byte way.
INSTANTIATE_TEST_SUITE_P(Ways, F72Editing, ::testing::Values(detail::VectorWay::portable, detail::VectorWay::vector32),
                         way_name);

}  // namespace
}  // namespace dtk

namespace dtk {
namespace {

// Every field that canonical_real accepts reads and writes back to the same characters. The fields
// of F7.2 that it can accept are few enough to try them all: every value with two decimals that
// fits, in its canonical text, plus the texts put_real would never write.
TEST(CanonicalReal, EveryAcceptedFieldComesBackUnchanged) {
  for (int w : {7}) {
    const int limit = w == 7 ? 999999 : 99999;
    std::int64_t accepted = 0;
    for (int cents = -limit; cents <= limit; ++cents) {
      char text[16];
      std::snprintf(text, sizeof text, "%*.2f", w, cents / 100.0);
      std::string field(text);
      if (static_cast<int>(field.size()) != w) continue;
      ASSERT_TRUE(canonical_real(field.data(), w, 2) || cents == 0) << field;
      float v = 0;
      ASSERT_EQ(parse_real(field, 0, static_cast<std::size_t>(w), 2, v).status, ParseStatus::ok);
      std::string back;
      put_real(back, v, w, 2);
      ASSERT_EQ(back, field) << "F" << w << ".2";
      ++accepted;
    }
    EXPECT_GT(accepted, limit);
  }
  // Texts put_real would not write are left to the reading and writing.
  for (const char* field : {"  -0.00", "  00.50", "    .50", "  1.5  ", "  1.500", "   +1.50", "1.50E+0", "   12.5",
                            "   1250", "  1 .50", "\t  1.50", "-1234.5"}) {
    EXPECT_FALSE(canonical_real(field, 7, 2)) << field;
  }
  // Any other field it accepts, from random texts of blanks, signs, digits and points, comes back
  // unchanged as well.
  std::mt19937 rng(77);
  const char alphabet[] = " -+.0123456789  00";
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet) - 2);
  for (int n = 0; n < 2000000; ++n) {
    char field[8] = {};
    for (int k = 0; k < 7; ++k) field[k] = alphabet[pick(rng)];
    if (!canonical_real(field, 7, 2)) continue;
    float v = 0;
    ASSERT_EQ(parse_real(std::string_view(field, 7), 0, 7, 2, v).status, ParseStatus::ok) << field;
    std::string back;
    put_real(back, v, 7, 2);
    ASSERT_EQ(back, std::string(field, 7));
  }
  EXPECT_TRUE(canonical_real("   0.00", 7, 2));
  EXPECT_TRUE(canonical_real("-999.99", 7, 2));
  EXPECT_FALSE(canonical_real("1234567.89", 10, 2));  // nine significant digits: not carried
}

}  // namespace
}  // namespace dtk
