// The SPI's numerical core against references that do not share its code: closed forms of the
// digamma and incomplete gamma functions, known normal quantiles, and values worked out once at 40
// to 50 significant digits (mpmath: maximum-likelihood shape by root finding on ln(a) - psi(a) = A,
// the regularized incomplete gamma function and the inverse error function), quoted here to 20 digits.

#include "spi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "number_edit.h"

namespace {

using namespace dtk::spi;

constexpr long double kEuler = 0.577215664901532860606512090082402431L;
constexpr long double kPi = std::numbers::pi_v<long double>;

double relative(double actual, double expected) {
  return expected == 0 ? std::fabs(actual) : std::fabs((actual - expected) / expected);
}

std::string f72(float v) {
  std::string s;
  dtk::put_real(s, v, 7, 2);
  return s;
}

// ---- ln(a) - psi(a) -----------------------------------------------------------------------------

// psi(n) = -gamma + H(n-1) and psi'(n) = pi^2/6 - sum_{k<n} 1/k^2 for whole n; psi(1/2) =
// -gamma - 2 ln 2 and psi'(1/2) = pi^2/2.
struct DigammaCase {
  double a;
  long double r;       // ln(a) - psi(a)
  long double r_prime;  // 1/a - psi'(a)
};

DigammaCase whole(int n) {
  long double h = 0;
  long double s2 = 0;
  for (int k = 1; k < n; ++k) {
    h += 1.0L / k;
    s2 += 1.0L / (static_cast<long double>(k) * k);
  }
  const long double pi2_6 = kPi * kPi / 6;
  return {static_cast<double>(n), std::log(static_cast<long double>(n)) + kEuler - h, 1.0L / n - (pi2_6 - s2)};
}

TEST(LogMinusDigamma, ClosedForms) {
  std::vector<DigammaCase> cases = {
      {0.5, kEuler + std::numbers::ln2, 2 - kPi * kPi / 2},
  };
  // Below, at and above the hand-over from the recurrence to the asymptotic series at 10.
  for (int n : {1, 2, 5, 9, 10, 11, 20, 100}) cases.push_back(whole(n));
  for (const DigammaCase& c : cases) {
    SCOPED_TRACE(c.a);
    const LogDigamma r = log_minus_digamma(c.a);
    EXPECT_LT(relative(r.value, static_cast<double>(c.r)), 2e-15);
    // The derivative series stops at a^-15, 1e-14 of R' at a = 10; it only steers the Newton steps.
    EXPECT_LT(relative(r.derivative, static_cast<double>(c.r_prime)), 3e-14);
  }
}

TEST(LogMinusDigamma, LargeShapesKeepFullPrecision) {
  // R(a) = 1/(2a) + 1/(12 a^2) - ...: taken as ln(a) - psi(a), these would be pure rounding noise.
  for (double a : {1e3, 1e6, 1e9, 1e13}) {
    SCOPED_TRACE(a);
    const double w = 1 / (a * a);
    const double expected = 0.5 / a + w * (1.0 / 12 - w / 120);
    const double expected_derivative = -0.5 * w - w / a * (1.0 / 6 - w / 30);
    EXPECT_LT(relative(log_minus_digamma(a).value, expected), 1e-15);
    EXPECT_LT(relative(log_minus_digamma(a).derivative, expected_derivative), 1e-15);
  }
  // No step at the hand-over.
  EXPECT_LT(relative(log_minus_digamma(std::nextafter(10.0, 0.0)).value, log_minus_digamma(10.0).value), 1e-14);
}

// ---- Regularized incomplete gamma ---------------------------------------------------------------

// The prefactor exp(a ln y - y - lgamma(a)) is formed from numbers of size a and y, so its relative
// error grows with them: about 2e-14 a at a = 10^4, which moves the index by less than 2e-11.
void expect_tails(double a, double y, long double lower, long double upper) {
  SCOPED_TRACE(testing::Message() << "a=" << a << " y=" << y);
  const double tol = 1e-14 + 2e-14 * a + 1e-16 * y;
  const GammaTails g = incomplete_gamma(a, y);
  EXPECT_TRUE(g.converged);
  // Each tail is checked where it is the small one, to relative precision.
  if (lower <= upper) {
    EXPECT_LT(relative(g.lower, static_cast<double>(lower)), tol);
  } else {
    EXPECT_LT(relative(g.upper, static_cast<double>(upper)), tol);
  }
  EXPECT_NEAR(g.lower + g.upper, 1.0, 1e-15);
}

TEST(IncompleteGamma, ShapeOneIsTheExponential) {
  for (double y : {1e-6, 0.3, 1.9, 2.1, 10.0, 100.0, 700.0}) {
    expect_tails(1, y, -std::expm1(-static_cast<long double>(y)), std::exp(-static_cast<long double>(y)));
  }
}

TEST(IncompleteGamma, ShapeOneHalfIsTheErrorFunction) {
  for (double y : {1e-4, 0.2, 1.4, 1.6, 8.0, 40.0}) {
    expect_tails(0.5, y, std::erf(std::sqrt(static_cast<long double>(y))),
                 std::erfc(std::sqrt(static_cast<long double>(y))));
  }
}

// For whole a = n, Q(n, y) is the Poisson probability of fewer than n events, sum_{k<n} e^-y y^k/k!,
// and P(n, y) that of n or more; each summed on its own, in long double.
long double poisson_term(int k, long double y) { return std::exp(k * std::log(y) - y - std::lgamma(k + 1.0L)); }
long double poisson_below(int n, long double y) {
  long double sum = 0;
  for (int k = n - 1; k >= 0; --k) sum += poisson_term(k, y);
  return sum;
}
long double poisson_from(int n, long double y) {
  long double sum = 0;
  for (int k = n; k < n + 100000; ++k) {
    const long double t = poisson_term(k, y);
    sum += t;
    if (k > y && t < sum * 1e-22L) break;
  }
  return sum;
}

TEST(IncompleteGamma, WholeShapesAreThePoissonSum) {
  for (int n : {3, 7, 25, 1000, 10000}) {
    const double sd = std::sqrt(static_cast<double>(n));
    for (double z : {-4.0, -1.0, -0.01, 0.0, 0.01, 1.0, 4.0}) {
      const double y = std::max(0.05, n + z * sd);
      expect_tails(n, y, poisson_from(n, y), poisson_below(n, y));
    }
  }
}

TEST(IncompleteGamma, IterationsStayWithinTheStatedLimit) {
  // The series and the continued fraction are slowest where y is near a; 100 + 10 sqrt(a) terms must
  // always do.
  for (double a : {0.01, 0.3, 1.0, 7.5, 120.0, 1e3, 3e4, 1e6}) {
    for (double f : {0.5, 0.9, 0.99, 1.0, 1.01, 1.1, 2.0}) {
      const double y = a * f + (f >= 1 ? 1.0 : 0.0);
      SCOPED_TRACE(testing::Message() << "a=" << a << " y=" << y);
      const GammaTails g = incomplete_gamma(a, y);
      EXPECT_TRUE(g.converged);
      EXPECT_LE(g.iterations, 100 + 10 * std::sqrt(a));
    }
  }
}

TEST(IncompleteGamma, EdgesOfTheRange) {
  EXPECT_EQ(incomplete_gamma(2.5, 0).lower, 0.0);
  EXPECT_EQ(incomplete_gamma(2.5, 0).upper, 1.0);
  // Far in the tails the prefactor underflows to a clean 0, never a NaN.
  const GammaTails far = incomplete_gamma(50, 5000);
  EXPECT_EQ(far.upper, 0.0);
  EXPECT_EQ(far.lower, 1.0);
  const GammaTails near_zero = incomplete_gamma(5000, 1);
  EXPECT_EQ(near_zero.lower, 0.0);
}

// ---- Normal quantile ----------------------------------------------------------------------------

TEST(NormalQuantile, KnownQuantiles) {
  struct Case {
    double p;
    double z;
  };
  const Case cases[] = {
      {0.5, 0.0},
      {0.975, 1.959963984540054},
      {0.025, -1.959963984540054},
      {0.8413447460685429, 1.0},  // Phi(1)
      {0.999, 3.090232306167813},
      {0.001, -3.090232306167813},
      {0.95, 1.6448536269514727},
      {1e-10, -6.361340902404056},
      {1e-300, -37.047096299361199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_LT(relative(normal_quantile(c.p), c.z), 1e-15);
  }
  EXPECT_EQ(normal_quantile(0), -INFINITY);
  EXPECT_EQ(normal_quantile(1), INFINITY);
  EXPECT_TRUE(std::isnan(normal_quantile(1.5)));
}

TEST(NormalQuantile, InvertsTheDistributionFunction) {
  // Phi(z) = erfc(-z/sqrt 2)/2 to about 1e-16; the quantile must give z back in all three regions of
  // the algorithm (|p - 1/2| <= 0.425, r <= 5, r > 5).
  for (double z = -12; z <= 12; z += 0.37) {
    SCOPED_TRACE(z);
    const double p = 0.5 * std::erfc(-z / std::sqrt(2.0));
    const double q = 0.5 * std::erfc(z / std::sqrt(2.0));
    EXPECT_LT(std::fabs(normal_quantile_tails(p, q) - z), 1e-13 * std::max(1.0, std::fabs(z)));
  }
}

TEST(NormalQuantile, UpperTailKeepsItsPrecision) {
  // 1 - 1e-12 rounds to a double 1e-16 off; from the upper tail itself the quantile is exact.
  EXPECT_LT(relative(normal_quantile_tails(1 - 1e-12, 1e-12), 7.0344838253011319), 1e-15);
  EXPECT_EQ(normal_quantile_tails(1, 0), INFINITY);
  EXPECT_EQ(normal_quantile_tails(0, 1), -INFINITY);
}

// ---- Gamma fit ----------------------------------------------------------------------------------

const std::vector<std::int64_t> kSample = {123, 301, 452, 77, 880, 515, 230, 640, 190, 402};

TEST(SpiGammaFit, MaximumLikelihoodShape) {
  const GammaFit fit = fit_gamma(kSample);
  EXPECT_TRUE(fit.converged);
  EXPECT_LT(relative(fit.log_excess, 0.22840990752673929624), 1e-14);
  EXPECT_LT(relative(fit.shape, 2.3421869427583617624), 1e-13);
  EXPECT_LT(relative(fit.scale, 162.66848433169961782), 1e-13);
  // Thom's estimate starts within a few per cent, and Newton settles in a few steps.
  EXPECT_LT(relative(thom_shape(fit.log_excess), fit.shape), 0.05);
  EXPECT_LE(fit.newton_steps, 6);
}

TEST(SpiGammaFit, NewtonSolvesTheLikelihoodEquation) {
  // Samples from strongly skewed (small shape) to nearly symmetric (large shape).
  const std::vector<std::vector<std::int64_t>> samples = {
      {1, 1000000, 3, 250000, 17, 9, 44000},
      {5, 6, 120, 2, 77, 3000, 41},
      kSample,
      {980, 1010, 1200, 870, 1100, 950, 1003, 1150},
      {10000, 10100, 9950, 10030, 9990, 10060, 9920},
      {1000000, 1000000, 1000000, 1000000, 1000001},
  };
  for (const auto& s : samples) {
    SCOPED_TRACE(s.front());
    const GammaFit fit = fit_gamma(s);
    EXPECT_TRUE(fit.converged);
    EXPECT_GE(fit.newton_steps, 1);
    EXPECT_LE(fit.newton_steps, 6);
    EXPECT_LT(relative(log_minus_digamma(fit.shape).value, fit.log_excess), 1e-12);
  }
}

TEST(SpiGammaFit, NearlyConstantSampleKeepsItsSpread) {
  // Four totals of 100000.0 mm and one of 100000.1 mm: A = 8e-14, alpha = 6.25e12. The deviations
  // are 2e-7 of the total, where the plain sum of logarithms would be rounding noise.
  const std::vector<std::int64_t> s = {1000000, 1000000, 1000000, 1000000, 1000001};
  const GammaFit fit = fit_gamma(s);
  EXPECT_LT(relative(fit.log_excess, 7.999993600004959996e-14), 1e-12);
  EXPECT_LT(relative(fit.shape, 6250005000000.2916668), 1e-12);
}

TEST(SpiGammaFit, ScaleInvariant) {
  // Totals in tenths or in any multiple of them give the same shape, the scale times the factor and
  // the same index, bit for bit: the deviations and the sum scale together and their quotients are
  // the same rounded numbers.
  const MonthFit base = fit_month(kSample);
  std::vector<std::int64_t> scaled;
  for (std::int64_t x : kSample) scaled.push_back(x * 10);
  const MonthFit ten = fit_month(scaled);
  EXPECT_EQ(ten.gamma.log_excess, base.gamma.log_excess);
  EXPECT_EQ(ten.gamma.shape, base.gamma.shape);
  EXPECT_DOUBLE_EQ(ten.gamma.scale, 10 * base.gamma.scale);
  for (std::int64_t x : {50, 123, 300, 1000, 3000}) EXPECT_EQ(index_of(ten, 10 * x), index_of(base, x));
}

// ---- Index of a total ---------------------------------------------------------------------------

TEST(SpiMonthIndex, GammaDistribution) {
  const MonthFit fit = fit_month(kSample);
  ASSERT_EQ(fit.kind, MonthFit::Kind::gamma);
  struct Case {
    std::int64_t total;
    double spi;
  };
  for (Case c : {Case{50, -2.0927896639623145476}, Case{123, -1.223067115580341742},
                 Case{300, -0.12833004999339489675}, Case{1000, 1.9576329981041236522}}) {
    SCOPED_TRACE(c.total);
    EXPECT_NEAR(index_of(fit, c.total), c.spi, 1e-12);
  }
  // 4.917 by the distribution: held at the bound.
  EXPECT_EQ(index_of(fit, 3000), 3.09);
}

TEST(SpiMonthIndex, LargeShape) {
  // alpha = 30299: the gamma function itself, with its prefactor formed from numbers near 3e4.
  const MonthFit fit = fit_month(std::vector<std::int64_t>{10000, 10100, 9950, 10030, 9990, 10060, 9920});
  ASSERT_EQ(fit.kind, MonthFit::Kind::gamma);
  EXPECT_LT(fit.gamma.shape, kWilsonHilfertyShape);
  EXPECT_NEAR(index_of(fit, 9900), -1.8684268639079750864, 1e-10);
  EXPECT_NEAR(index_of(fit, 10000), -0.12235783551403342075, 1e-10);
  EXPECT_NEAR(index_of(fit, 10100), 1.6121084724104282222, 1e-10);
  EXPECT_EQ(index_of(fit, 10200), 3.09);
}

TEST(SpiMonthIndex, NearlyConstantSampleGivesModerateValues) {
  // alpha = 6.25e12, beyond the gamma function: Wilson-Hilferty, whose error 0.2/alpha is nil here.
  // A sample this tight is still a distribution: its own totals lie near its mean, not at the bounds.
  const MonthFit fit = fit_month(std::vector<std::int64_t>{1000000, 1000000, 1000000, 1000000, 1000001});
  ASSERT_EQ(fit.kind, MonthFit::Kind::gamma);
  EXPECT_NEAR(index_of(fit, 1000000), -0.500000000000009, 1e-9);
  EXPECT_NEAR(index_of(fit, 1000001), 1.99999999999999, 1e-9);
  EXPECT_NEAR(index_of(fit, 999999), -3.00000166666723, 1e-9);
  EXPECT_EQ(index_of(fit, 1000002), 3.09);
}

TEST(SpiMonthIndex, TooFewPositiveTotals) {
  // Five positive totals are needed; zeros count for the zero share but not towards the five.
  const MonthFit four = fit_month(std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 12, 40, 33, 8});
  EXPECT_EQ(four.kind, MonthFit::Kind::none);
  for (std::int64_t x : {0, 8, 33, 1000}) EXPECT_EQ(index_of(four, x), kMissingIndex);
  const MonthFit five = fit_month(std::vector<std::int64_t>{12, 40, 33, 8, 19});
  EXPECT_EQ(five.kind, MonthFit::Kind::gamma);
  EXPECT_EQ(fit_month(std::vector<std::int64_t>{}).kind, MonthFit::Kind::none);
}

TEST(SpiMonthIndex, EqualTotalsArePointMass) {
  const MonthFit fit = fit_month(std::vector<std::int64_t>{250, 250, 250, 250, 250, 250});
  ASSERT_EQ(fit.kind, MonthFit::Kind::point);
  EXPECT_EQ(index_of(fit, 250), 0.0);
  EXPECT_EQ(index_of(fit, 251), 3.09);
  EXPECT_EQ(index_of(fit, 249), -3.09);
  EXPECT_EQ(index_of(fit, 0), -3.09);
  // With zeros: H(0) = q = 1/2, H(c) = 1/2 + 1/2 * 1/2 = 3/4.
  const MonthFit mixed = fit_month(std::vector<std::int64_t>{0, 0, 0, 0, 0, 250, 250, 250, 250, 250});
  ASSERT_EQ(mixed.kind, MonthFit::Kind::point);
  EXPECT_NEAR(index_of(mixed, 0), 0.0, 1e-16);
  EXPECT_NEAR(index_of(mixed, 250), 0.6744897501960817, 1e-15);
  EXPECT_EQ(index_of(mixed, 300), 3.09);
}

TEST(SpiMonthIndex, ZerosMakeAMixedDistribution) {
  // Three zeros among thirteen totals: H(0) = 3/13 and H(x) = 3/13 + 10/13 G(x), with G fitted to the
  // ten positive totals alone.
  std::vector<std::int64_t> sample = kSample;
  sample.insert(sample.end(), {0, 0, 0});
  const MonthFit fit = fit_month(sample);
  ASSERT_EQ(fit.kind, MonthFit::Kind::gamma);
  EXPECT_DOUBLE_EQ(fit.zero_share, 3.0 / 13);
  EXPECT_EQ(fit.gamma.shape, fit_gamma(kSample).shape);
  EXPECT_NEAR(index_of(fit, 0), normal_quantile(3.0 / 13), 1e-15);
  const double g = incomplete_gamma(fit.gamma.shape, 300 / fit.gamma.scale).lower;
  EXPECT_NEAR(index_of(fit, 300), normal_quantile(3.0 / 13 + 10.0 / 13 * g), 1e-14);
}

TEST(SpiMonthIndex, AlwaysWithinTheBounds) {
  const MonthFit fit = fit_month(kSample);
  for (std::int64_t x : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, std::int64_t{5000},
                         std::int64_t{1} << 40}) {
    const double z = index_of(fit, x);
    EXPECT_TRUE(std::isfinite(z));
    EXPECT_LE(std::fabs(z), 3.09);
  }
  EXPECT_EQ(index_of(fit, 1), -3.09);
  EXPECT_EQ(index_of(fit, std::int64_t{1} << 40), 3.09);
}

// ---- Monthly values, windows and the whole series -----------------------------------------------

TEST(SpiTotals, TenthsOfMonthlyValues) {
  EXPECT_EQ(to_tenths(12.3f), 123);  // the reader's single-precision value of "12.3"
  EXPECT_EQ(to_tenths(99999.9f), 999999);
  EXPECT_EQ(to_tenths(0.5), 5);
  EXPECT_EQ(to_tenths(0.0), 0);
  EXPECT_EQ(to_tenths(-0.0), 0);
  EXPECT_EQ(to_tenths(-0.1), kNoTotal);
  EXPECT_EQ(to_tenths(INFINITY), kNoTotal);
  EXPECT_EQ(to_tenths(NAN), kNoTotal);
  EXPECT_EQ(to_tenths(1e30), kNoTotal);
}

TEST(SpiTotals, WindowsNeedEveryMonth) {
  const std::vector<std::int64_t> tenths = {10, 20, 30, kNoTotal, 50, 60, 70};
  EXPECT_EQ(window_totals(tenths, 1), (std::vector<std::int64_t>{10, 20, 30, kNoTotal, 50, 60, 70}));
  EXPECT_EQ(window_totals(tenths, 3),
            (std::vector<std::int64_t>{kNoTotal, kNoTotal, 60, kNoTotal, kNoTotal, kNoTotal, 180}));
}

// A series of whole years from `first_year`, month values in tenths from a fixed rule.
std::vector<std::int64_t> made_series(int years) {
  std::vector<std::int64_t> t;
  for (int y = 0; y < years; ++y) {
    for (int m = 1; m <= 12; ++m) t.push_back(5 + (y * 7919 + m * 104729 + y * m * 31) % 1500);
  }
  return t;
}

TEST(SpiSeriesIndex, CalibrationYearsAloneMakeTheFit) {
  // 1951 to 2000, calibrated on 1961 to 1990. Month t is calendar month t mod 12 + 1 of 1951 + t div 12.
  std::vector<std::int64_t> tenths = made_series(50);
  const Calibration cal{1951, 1961, 1990};
  const std::vector<double> base = series_index(tenths, 3, cal);
  // A wetter March 1995 changes its own index and its windows (March to May 1995), nothing else.
  std::vector<std::int64_t> outside = tenths;
  outside[44 * 12 + 2] += 900;
  const std::vector<double> a = series_index(outside, 3, cal);
  for (std::size_t t = 0; t < tenths.size(); ++t) {
    if (t >= 44 * 12 + 2 && t <= 44 * 12 + 4) {
      EXPECT_GT(a[t], base[t]);
    } else {
      EXPECT_EQ(a[t], base[t]) << t;
    }
  }
  // November 1960 lies in the window of January 1961, a calibration year: the January fit moves.
  std::vector<std::int64_t> inside = tenths;
  inside[9 * 12 + 10] += 900;
  const std::vector<double> b = series_index(inside, 3, cal);
  EXPECT_NE(b[20 * 12], base[20 * 12]);  // January 1971
}

TEST(SpiSeriesIndex, MissingWhereTheWindowIsIncomplete) {
  std::vector<std::int64_t> tenths = made_series(30);
  tenths[5 * 12 + 6] = kNoTotal;  // July of the sixth year
  const std::vector<double> spi = series_index(tenths, 3, Calibration{1961, 1961, 1990});
  EXPECT_EQ(spi[0], kMissingIndex);
  EXPECT_EQ(spi[1], kMissingIndex);
  EXPECT_NE(spi[2], kMissingIndex);
  for (int t = 5 * 12 + 6; t <= 5 * 12 + 8; ++t) EXPECT_EQ(spi[static_cast<std::size_t>(t)], kMissingIndex);
  EXPECT_NE(spi[5 * 12 + 9], kMissingIndex);
}

TEST(SpiSeriesIndex, TooFewCalibrationYearsLeaveTheMonthMissing) {
  // Calibration 1961 to 1965 with April 1963 missing: April has four positive totals and no
  // distribution, the other months five.
  std::vector<std::int64_t> tenths = made_series(10);
  tenths[2 * 12 + 3] = kNoTotal;
  const std::vector<double> spi = series_index(tenths, 1, Calibration{1961, 1961, 1965});
  for (std::size_t t = 3; t < tenths.size(); t += 12) EXPECT_EQ(spi[t], kMissingIndex);
  for (std::size_t t = 4; t < tenths.size(); t += 12) EXPECT_NE(spi[t], kMissingIndex);
  // A calibration period outside the series: nothing to fit, every month missing.
  for (double v : series_index(tenths, 1, Calibration{1961, 1900, 1950})) EXPECT_EQ(v, kMissingIndex);
}

TEST(SpiSeriesIndex, PartialLastYearIsIndexed) {
  std::vector<std::int64_t> tenths = made_series(31);
  tenths.resize(30 * 12 + 2);  // January and February of the 31st year
  const std::vector<double> spi = series_index(tenths, 1, Calibration{1961, 1961, 1990});
  EXPECT_NE(spi[30 * 12], kMissingIndex);
  EXPECT_NE(spi[30 * 12 + 1], kMissingIndex);
}

// ---- Two decimals -------------------------------------------------------------------------------

TEST(SpiPrinting, HalvesAwayFromZeroOnTheExactDouble) {
  struct Case {
    double index;
    std::int64_t hundredths;
  };
  const Case cases[] = {
      {0.125, 13},    {-0.125, -13},  // exact ties
      {0.005, 1},     {-0.005, -1},   // the doubles lie just above the tie
      {1.005, 100},   {2.675, 267},   // just below, though 100 times them rounds to .5
      {1.455, 146},   {0.285, 28},    {3.09, 309},  {-3.09, -309},
      {-99.0, -9900}, {0.0049999999999999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(hundredths(c.index), c.hundredths);
  }
}

TEST(SpiPrinting, NeverNegativeZero) {
  for (double v : {-0.0, -1e-300, -0.004, -0.0049999999999999}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(hundredths(v), 0);
    EXPECT_FALSE(std::signbit(printable(v)));
    EXPECT_EQ(f72(printable(v)), "   0.00");
  }
}

TEST(SpiPrinting, TheWriterPrintsTheDoublesDigits) {
  // 0.034999999 rounds to 0.03, but its nearest float, 0.035000000149..., would print 0.04.
  EXPECT_EQ(f72(static_cast<float>(0.034999999)), "   0.04");
  EXPECT_EQ(f72(printable(0.034999999)), "   0.03");
  // Every value the index can take prints its own two decimals.
  for (int h = -309; h <= 309; ++h) {
    const double v = h / 100.0;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%7.2f", v);
    SCOPED_TRACE(h);
    EXPECT_EQ(f72(printable(v)), expected);
    EXPECT_EQ(f72(printable(std::nextafter(v, 1e9))), expected);
    EXPECT_EQ(f72(printable(std::nextafter(v, -1e9))), expected);
  }
  EXPECT_EQ(f72(printable(kMissingIndex)), " -99.00");
}

}  // namespace
