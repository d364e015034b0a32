// Matrix inversion and least-squares fit, checked bit for bit: the fit's coefficients end up in
// "orvanel.par", and a changed rounding anywhere (a fused multiply-add, a value kept in double where
// it is stored in single) shows up there as a different last digit sooner or later.

#include "least_squares.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace dtk {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

std::string show(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g (0x%08x)", static_cast<double>(v), static_cast<unsigned>(bits(v)));
  return buf;
}

// Same bits, so that -0 differs from +0 and a NaN's sign counts.
::testing::AssertionResult same_float(float actual, float expected) {
  if (bits(actual) == bits(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << show(actual) << ", expected " << show(expected);
}

// Matrices are written row by row, as one reads them; the routines take them column by column.
std::vector<float> column_major(const std::vector<float>& rows, int n) {
  std::vector<float> a(rows.size());
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) a[static_cast<std::size_t>(c * n + r)] = rows[static_cast<std::size_t>(r * n + c)];
  return a;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct MinvCase {
  const char* name;
  int n;
  std::vector<float> matrix;     // row by row
  std::vector<float> expected;   // row by row, compared bit for bit
  float det;
  std::vector<std::int32_t> l;   // pivot rows of the steps taken
  std::vector<std::int32_t> m;   // pivot columns of the steps taken
};

const MinvCase kMinvCases[] = {
    // The 8 in row 2, column 2 is the largest: both interchanges at step 1, undone at the end.
    {"larger element moves the pivot", 2, {1, 2, 2, 8}, {2, -0.5f, -0.5f, 0.25f}, 4, {2, 2}, {2, 2}},
    // -3 has the magnitude of A(1,1) and does not replace it. A(1,1) is 1/3 + (-1/9), both stored
    // in single; their double sum is an exact tie between two floats and rounds to even, one unit
    // above the float nearest 2/9 (0x3e638e39).
    {"equal magnitude keeps the first",
     2,
     {3, 1, -3, 2},
     {0x1.c71c74p-3f, -0x1.c71c72p-4f, 0x1.555556p-2f, 0x1.555556p-2f},
     9,
     {1, 2},
     {1, 2}},
    // The 1 replaces the 0, then the 2 replaces the 1: a column interchange only. The zeros moved
    // by sign-changing interchanges come out negative.
    {"column interchange, negative zeros", 2, {0, 2, 1, 0}, {-0.0f, 1, 0.5f, -0.0f}, -2, {1, 2}, {2, 2}},
    // A zero first pivot: nothing is touched, and only step 1's pivot place is set.
    {"zero matrix stops at step 1", 2, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, {1}, {1}},
    // A NaN is always "larger" as a candidate; in the last place of the search it becomes the pivot,
    // after the interchanges that bring it to (1,1), and the inversion stops there.
    {"NaN pivot stops after its interchanges", 2, {1, 1, 1, kNaN}, {kNaN, -1, -1, 1}, 0, {2}, {2}},
    // A scaled permutation: every step interchanges, rows and columns differently; the inverse is
    // exact, its zeros signed by the interchanges.
    {"order 3, every step interchanges",
     3,
     {0, 0, 4, 2, 0, 0, 0, 8, 0},
     {-0.0f, 0.5f, -0.0f, -0.0f, -0.0f, 0.125f, 0.25f, -0.0f, 0.0f},
     64,
     {3, 3, 3},
     {2, 3, 3}},
    // The cross-product matrix of the worked regression sample: second pivot 8.5 + 13.5 * (-0.36)
    // stored as 3.6399999, D = 37.5 * 3.6399999 rounds to 136.5.
    {"worked sample's cross products",
     2,
     {37.5f, 13.5f, 13.5f, 8.5f},
     {0x1.fe1fe4p-5f, -0x1.951954p-4f, -0x1.951954p-4f, 0x1.195196p-2f},
     136.5f,
     {1, 2},
     {1, 2}},
};

TEST(Minv, CasesBitForBit) {
  for (const MinvCase& c : kMinvCases) {
    SCOPED_TRACE(c.name);
    std::vector<float> a = column_major(c.matrix, c.n);
    const std::vector<float> want = column_major(c.expected, c.n);
    float d = 12345.0f;
    std::vector<std::int32_t> l(static_cast<std::size_t>(c.n), -7);
    std::vector<std::int32_t> m(static_cast<std::size_t>(c.n), -7);
    minv(a, c.n, d, l, m);
    for (std::size_t k = 0; k < a.size(); ++k) {
      SCOPED_TRACE("row " + std::to_string(k % static_cast<std::size_t>(c.n) + 1) + ", column " +
                   std::to_string(k / static_cast<std::size_t>(c.n) + 1));
      EXPECT_TRUE(same_float(a[k], want[k]));
    }
    EXPECT_TRUE(same_float(d, c.det));
    for (std::size_t k = 0; k < static_cast<std::size_t>(c.n); ++k) {
      // Steps not taken leave their entries alone.
      const std::int32_t want_l = k < c.l.size() ? c.l[k] : -7;
      const std::int32_t want_m = k < c.m.size() ? c.m[k] : -7;
      EXPECT_EQ(l[k], want_l) << "L(" << k + 1 << ")";
      EXPECT_EQ(m[k], want_m) << "M(" << k + 1 << ")";
    }
  }
}

TEST(Minv, OrderOneAndZero) {
  std::vector<float> a{4.0f};
  std::vector<std::int32_t> l(1), m(1);
  float d = 0;
  minv(a, 1, d, l, m);
  EXPECT_TRUE(same_float(a[0], 0.25f));
  EXPECT_TRUE(same_float(d, 4.0f));

  // Order 0: nothing to invert, the determinant of the empty matrix.
  minv(std::span<float>(), 0, d, std::span<std::int32_t>(), std::span<std::int32_t>());
  EXPECT_TRUE(same_float(d, 1.0f));
}

// The five samples of the worked example: dependent values, PI column, TI column.
const std::vector<float> kY{12.0f, 9.5f, 15.2f, 7.1f, 11.0f};
const std::vector<float> kPI{3.0f, 2.0f, 4.0f, 1.5f, 2.5f};
const std::vector<float> kTI{1.0f, 1.5f, 0.5f, 2.0f, 1.0f};
const std::vector<float> kZero(5, 0.0f);

std::vector<float> design(const std::vector<float>& first, const std::vector<float>& second) {
  std::vector<float> x(first);
  x.insert(x.end(), second.begin(), second.end());
  return x;
}

struct FitCase {
  const char* name;
  std::vector<float> y;
  std::vector<float> x;  // column by column, leading dimension y.size()
  float b1, b2;
};

const FitCase kFitCases[] = {
    // b = (3.746520, 0.9967028).
    {"worked sample", kY, design(kPI, kTI), 0x1.df8df8p+1f, 0x1.fe4fd4p-1f},
    // Second pivot zero: b(1) = g(1) times the stored 1/C(1,1) = 153.95 * (1/37.5): the fit on PI.
    {"TI all zero", kY, design(kPI, kZero), 0x1.06bdc8p+2f, 0.0f},
    // Step 1 takes C(2,2) after interchanging; the stop at step 2 leaves the interchanges in place,
    // and both coefficients come out 0.
    {"PI all zero", kY, design(kZero, kTI), 0.0f, 0.0f},
    {"both columns zero", kY, design(kZero, kZero), 0.0f, 0.0f},
    {"no samples", {}, {}, 0.0f, 0.0f},
    // Two samples fitted exactly in real numbers (5 = 1*3 + 2*1, 7 = 2*3 + 1*1); the stored inverse
    // of [5, 4; 4, 5] is not exact, so b(2) is three units below 1 (and still prints as 1.000).
    {"exact fit", {5, 7}, {1, 2, 2, 1}, 3.0f, 0x1.fffffap-1f},
};

TEST(Lanal, CasesBitForBit) {
  for (const FitCase& c : kFitCases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> y = c.y;
    const std::vector<float> x = c.x;
    float b[2] = {-1.0f, -1.0f};
    lanal(y, x, static_cast<std::int32_t>(y.size()), 2, b);
    EXPECT_TRUE(same_float(b[0], c.b1));
    EXPECT_TRUE(same_float(b[1], c.b2));
    EXPECT_EQ(y, c.y);  // the caller uses y and X again after the fit
    EXPECT_EQ(x, c.x);
  }
}

TEST(Lanal, OneRegressorIsTheRatioOfSums) {
  // b = sum(x*y) / sum(x*x), formed as g times the stored reciprocal: 14 * float(1/14) here.
  const std::vector<float> y{1, 2, 3};
  const std::vector<float> x{1, 2, 3};
  float b = 0;
  lanal(y, x, 3, 1, std::span<float>(&b, 1));
  EXPECT_TRUE(same_float(b, static_cast<float>(14.0 * static_cast<double>(1.0f / 14.0f))));
}

}  // namespace
}  // namespace dtk
