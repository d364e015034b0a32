// The numeric core of Quantor: the standardized precipitation index (SPI) of one location's
// monthly series, for one run length k against a calibration period.
//
// A month's SPI is the standard normal quantile of the probability of its k-month precipitation
// total under a distribution fitted to the same calendar month's totals of the calibration years:
// a gamma distribution fitted by maximum likelihood to the positive totals, mixed with a point mass
// at zero for the share of zero totals. 0 is the median, -1 and -2 one and two standard deviations
// dry; values are bounded to plus or minus 3.09 (probabilities 0.001 and 0.999).
//
// Everything here is a pure function of its arguments: no state, no I/O, no allocation outside the
// vectors that the whole-series functions fill. Monthly values enter as integer tenths of a
// millimetre, so k-month totals are exact sums and equal totals compare equal.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dtk::spi {

// A monthly value or k-month total that is not there: an unreadable, negative or non-finite month,
// or a window that holds such a month or reaches before the first month.
inline constexpr std::int64_t kNoTotal = -1;

// The index of a month without one: its window is incomplete, or its calendar month has too few
// positive calibration totals to fit a distribution.
inline constexpr double kMissingIndex = -99.0;

// The index is held within these bounds: beyond them the fitted tails say more than thirty years of
// data can carry.
inline constexpr double kIndexBound = 3.09;

// A calendar month with fewer positive calibration totals than this gets no distribution.
inline constexpr std::int64_t kMinPositiveTotals = 5;

// Shapes above this are evaluated by the Wilson-Hilferty cube-root normal approximation, whose error
// (at most 0.2/alpha) is then far below the printed digits.
inline constexpr double kWilsonHilfertyShape = 1e6;

// Values above this (in tenths) are beyond any precipitation the toolkit's files can carry; they are
// treated as missing so that every sum and product of totals stays an exact 64-bit integer.
inline constexpr std::int64_t kMaxTenths = 10'000'000'000;  // 1e9 mm

// ---- Monthly values and totals ------------------------------------------------------------------

// The value as integer tenths, or kNoTotal when it is not a finite number of at least 0 or is
// beyond kMaxTenths. Exact for every value written with one decimal.
std::int64_t to_tenths(double value);

// The k-month totals: entry t is the sum of entries t-k+1 to t of `tenths`, or kNoTotal when t < k-1
// or the window holds a missing month.
std::vector<std::int64_t> window_totals(std::span<const std::int64_t> tenths, int k);

// ---- Special functions --------------------------------------------------------------------------

// R(a) = ln(a) - psi(a) and its derivative R'(a) = 1/a - psi'(a), for a > 0. From a = 10 on both
// come from their asymptotic series, so R is never formed as a difference of two nearly equal
// numbers; below 10 the recurrence of psi carries a up to 10 first.
struct LogDigamma {
  double value = 0;       // R(a)
  double derivative = 0;  // R'(a)
};
LogDigamma log_minus_digamma(double a);

// Both tails of the regularized incomplete gamma function: lower = P(a, y), upper = Q(a, y) =
// 1 - P(a, y), each to full relative precision where it is the smaller one. By the series for
// y < a + 1 and by the continued fraction (modified Lentz) otherwise. Their common factor
// y^a e^-y / Gamma(a) is formed without the cancellation of its large logarithms, so that precision
// holds at large shapes too.
struct GammaTails {
  double lower = 0;
  double upper = 1;
  int iterations = 0;      // terms of the series or steps of the continued fraction
  bool converged = true;   // false only if the iteration limit was reached (never seen)
};
GammaTails incomplete_gamma(double a, double y);

// The most iterations incomplete_gamma takes for shape a.
int incomplete_gamma_limit(double a);

// The standard normal quantile Phi^-1(p) by Wichura's algorithm AS 241 (PPND16), relative error
// about 1e-16. Phi^-1(0) = -infinity, Phi^-1(1) = +infinity; p outside [0, 1] gives NaN.
double normal_quantile(double p);

// Phi^-1 of a probability given by both of its tails (lower + upper = 1), each accurate: the
// smaller tail is the one used, so a probability near 1 keeps its precision.
double normal_quantile_tails(double lower, double upper);

// ---- Fitting ------------------------------------------------------------------------------------

// Maximum-likelihood gamma fit to positive integer totals that are not all equal.
struct GammaFit {
  double log_excess = 0;  // A = ln(mean) - mean(ln x), always > 0 here
  double shape = 0;       // alpha
  double scale = 0;       // beta = mean / alpha, in the unit of the totals
  int newton_steps = 0;   // Newton steps on ln(alpha) from Thom's estimate
  bool converged = true;  // false only if 100 steps did not settle ln(alpha) to 1e-12 (never seen)
};

// A = ln(mean) - mean(ln x) of positive totals, computed from the exact integer deviations
// n*x_i - T so that nothing cancels.
double log_excess(std::span<const std::int64_t> positives);

// Thom's estimate of the shape from A, the starting point of the Newton iteration.
double thom_shape(double a_excess);

// The shape alpha solving ln(alpha) - psi(alpha) = A, by Newton's method on ln(alpha).
GammaFit fit_gamma(std::span<const std::int64_t> positives);

// The distribution of one calendar month and run length.
struct MonthFit {
  enum class Kind : std::uint8_t {
    none,   // fewer than kMinPositiveTotals positive totals: every index is missing
    point,  // all positive totals equal: the point mass the gamma tends to as alpha grows
    gamma,  // mixed gamma distribution
  };
  Kind kind = Kind::none;
  std::int64_t count = 0;           // n: defined calibration totals
  std::int64_t count_positive = 0;  // np
  std::int64_t sum_positive = 0;    // T, the integer sum of the positive totals
  double zero_share = 0;            // q = (n - np) / n
  GammaFit gamma;                   // kind gamma only
};

// Fits the distribution to a calibration sample of defined totals (zeros included).
MonthFit fit_month(std::span<const std::int64_t> sample);

// The bounded index of a defined total under a fitted distribution; kMissingIndex for kind none.
double index_of(const MonthFit& fit, std::int64_t total);

// ---- Whole series -------------------------------------------------------------------------------

// Where the calibration sample comes from: month t of the series (t from 0) is calendar month
// t mod 12 + 1 of year first_year + t div 12; a total belongs to the sample of its calendar month
// when it is defined and its year lies from cal_begin to cal_end.
struct Calibration {
  std::int64_t first_year = 0;
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// The index of every month of the series for run length k: kMissingIndex where the window is not
// complete or the calendar month has no distribution, else the bounded SPI.
std::vector<double> series_index(std::span<const std::int64_t> tenths, int k, const Calibration& cal);

// ---- Printing -----------------------------------------------------------------------------------

// The index rounded to two decimals, halves away from zero, decided on the exact value of the
// double; a result of zero is +0, so it never prints as "-0.00". Returns hundredths. For the values an
// index takes: finite, and far below 2^52 / 100 in size.
std::int64_t hundredths(double index);

// The single-precision value that the record writer's F7.2 edit prints as exactly these hundredths.
float printable(double index);

}  // namespace dtk::spi
