// The SPI's numeric core: window totals, the gamma fit, the incomplete gamma, the normal quantile.
#include "spi.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace dtk::spi {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Where the psi recurrence hands over to the asymptotic series: from 10 on, the series terms to
// alpha^-14 (alpha^-15 for the derivative) are below 1e-16 of the value.
constexpr double kAsymptoticFrom = 10.0;

// Newton on ln(alpha) stops when a step moves it by no more than this: alpha to full precision.
constexpr double kNewtonTolerance = 1e-12;
constexpr int kNewtonLimit = 100;

// Relative tolerance of the incomplete gamma series and continued fraction.
constexpr double kGammaTolerance = 1e-15;

// Keeps the modified Lentz recurrence away from division by zero.
constexpr double kLentzTiny = 1e-300;

// ln(a) - psi(a) and its derivative for a >= 10, from A&S 6.3.18 and 6.4.12:
//   R(a)  =  1/(2a) + sum B_2k / (2k a^2k)           k = 1..7 (terms to a^-14)
//   R'(a) = -1/(2a^2) - sum B_2k / a^(2k+1)           k = 1..7 (terms to a^-15)
// with B_2 .. B_14 = 1/6, -1/30, 1/42, -1/30, 5/66, -691/2730, 7/6.
LogDigamma asymptotic_log_digamma(double a) {
  const double w = 1.0 / (a * a);
  // B_2k / 2k
  const double r_series =
      w * (1.0 / 12 +
           w * (-1.0 / 120 +
                w * (1.0 / 252 +
                     w * (-1.0 / 240 + w * (1.0 / 132 + w * (-691.0 / 32760 + w * (1.0 / 12)))))));
  // B_2k
  const double d_series =
      w * (1.0 / 6 +
           w * (-1.0 / 30 +
                w * (1.0 / 42 +
                     w * (-1.0 / 30 + w * (5.0 / 66 + w * (-691.0 / 2730 + w * (7.0 / 6)))))));
  LogDigamma r;
  r.value = 0.5 / a + r_series;
  r.derivative = -0.5 * w - d_series / a;
  return r;
}

// Phi(z), the standard normal distribution function.
double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// z - log1p(z) for z > -1: never negative, and accurate where z is tiny (there the series
// z^2/2 - z^3/3 + ... replaces the difference, which would cancel).
double log1p_excess(double z) {
  if (std::fabs(z) >= 0.1) return z - std::log1p(z);
  // |z| < 0.1: 16 terms leave less than 1e-17 of the sum.
  double term = z * z;
  double sum = 0;
  for (int i = 2; i <= 17; ++i) {
    sum += ((i % 2 == 0) ? term : -term) / i;
    term *= z;
  }
  return sum;
}

// ln Gamma(a) - ((a - 1/2) ln a - a + ln(2 pi) / 2) for a >= 10, by the Stirling series
//   sum B_2k / (2k (2k - 1) a^(2k-1))   k = 1..7 (terms to a^-13; the next is below 3e-17).
double stirling_remainder(double a) {
  const double w = 1.0 / (a * a);
  return (1.0 / 12 +
          w * (-1.0 / 360 +
               w * (1.0 / 1260 +
                    w * (-1.0 / 1680 + w * (1.0 / 1188 + w * (-691.0 / 360360 + w * (1.0 / 156))))))) /
         a;
}

// ln(y^a e^-y / Gamma(a)), the logarithm of the factor before the series and the continued fraction
// of the incomplete gamma function.
double log_gamma_prefactor(double a, double y) {
  // Below 10, ln Gamma(a) is small and nothing large cancels: the terms are added as they are.
  if (a < kAsymptoticFrom) return a * std::log(y) - y - std::lgamma(a);
  // Beyond, a ln y - y and ln Gamma(a) are large and nearly cancel where y is near a (at a = 1e6 the
  // rounding of lgamma alone is 2e-9). With y = a (1 + e) and Stirling's form of ln Gamma(a), the
  // large parts cancel in the algebra instead:
  //   a ln y - y - ln Gamma(a) = -a (e - ln(1 + e)) + ln(a / (2 pi)) / 2 - stirling_remainder(a)
  // where a (e - ln(1 + e)) = (y - a) - a ln(y / a), about z^2/2 at y = a + z sqrt(a), is taken from
  // the series of log1p_excess near a and as the plain difference (which no longer cancels much)
  // beyond a/2 to 2a.
  const double d = y - a;  // exact from a/2 to 2a
  const double excess = (y >= 0.5 * a && y <= 2.0 * a) ? a * log1p_excess(d / a) : d - a * std::log(y / a);
  return 0.5 * std::log(a / (2.0 * std::numbers::pi)) - stirling_remainder(a) - excess;
}

double bounded(double z) {
  // fmax/fmin also map a NaN (which no path produces) to a bound, so no NaN reaches a table.
  return std::fmin(kIndexBound, std::fmax(-kIndexBound, z));
}

}  // namespace

// ---- Monthly values and totals ------------------------------------------------------------------

std::int64_t to_tenths(double value) {
  if (!std::isfinite(value) || value < 0) return kNoTotal;
  const double t = 10.0 * value;
  if (t > static_cast<double>(kMaxTenths)) return kNoTotal;
  return std::llround(t);
}

std::vector<std::int64_t> window_totals(std::span<const std::int64_t> tenths, int k) {
  const std::size_t n = tenths.size();
  std::vector<std::int64_t> totals(n, kNoTotal);
  if (k < 1) return totals;
  const auto len = static_cast<std::size_t>(k);
  for (std::size_t t = len - 1; t < n; ++t) {
    std::int64_t sum = 0;
    bool complete = true;
    for (std::size_t i = t + 1 - len; i <= t; ++i) {
      if (tenths[i] < 0) {
        complete = false;
        break;
      }
      sum += tenths[i];
    }
    if (complete) totals[t] = sum;
  }
  return totals;
}

// ---- Special functions --------------------------------------------------------------------------

LogDigamma log_minus_digamma(double a) {
  if (a >= kAsymptoticFrom) return asymptotic_log_digamma(a);
  // psi(a) = psi(b) - sum 1/(a+i) and psi'(a) = psi'(b) + sum 1/(a+i)^2 for i = 0..n-1, b = a + n:
  //   R(a)  = R(b) - ln(b/a) + sum 1/(a+i)
  //   R'(a) = R'(b) + n/(a b) - sum 1/(a+i)^2
  const int n = static_cast<int>(std::ceil(kAsymptoticFrom - a));
  const double b = a + n;
  const LogDigamma rb = asymptotic_log_digamma(b);
  double inv_sum = 0;
  double inv_sq_sum = 0;
  for (int i = n - 1; i >= 0; --i) {  // smallest terms first
    const double inv = 1.0 / (a + i);
    inv_sum += inv;
    inv_sq_sum += inv * inv;
  }
  LogDigamma r;
  r.value = (rb.value + inv_sum) - std::log1p(n / a);
  r.derivative = (rb.derivative + n / (a * b)) - inv_sq_sum;
  return r;
}

int incomplete_gamma_limit(double a) {
  // The series and the continued fraction both need about sqrt(a) terms near y = a; 100 + 10
  // sqrt(a) always suffices, and twice that leaves room.
  return 2 * (100 + static_cast<int>(std::ceil(10.0 * std::sqrt(a))));
}

GammaTails incomplete_gamma(double a, double y) {
  GammaTails g;
  if (!(y > 0)) return g;  // P(a, 0) = 0
  if (y == kInf) {
    g.lower = 1;
    g.upper = 0;
    return g;
  }
  const int limit = incomplete_gamma_limit(a);
  const double prefactor = std::exp(log_gamma_prefactor(a, y));
  if (y < a + 1) {
    // A&S 6.5.29: P(a, y) = y^a e^-y / Gamma(a) * sum y^n / (a (a+1) ... (a+n)).
    double ap = a;
    double term = 1.0 / a;
    double sum = term;
    g.converged = false;
    for (int n = 1; n <= limit; ++n) {
      ap += 1;
      term *= y / ap;
      sum += term;
      g.iterations = n;
      if (std::fabs(term) < std::fabs(sum) * kGammaTolerance) {
        g.converged = true;
        break;
      }
    }
    g.lower = std::min(1.0, sum * prefactor);
    g.upper = 1.0 - g.lower;
  } else {
    // A&S 6.5.31: Q(a, y) = y^a e^-y / Gamma(a) * 1/(y+1-a- 1(1-a)/(y+3-a- 2(2-a)/(y+5-a- ...))),
    // evaluated by the modified Lentz method.
    double b = y + 1 - a;
    double c = 1.0 / kLentzTiny;
    double d = 1.0 / b;
    double h = d;
    g.converged = false;
    for (int i = 1; i <= limit; ++i) {
      const double an = -i * (i - a);
      b += 2;
      d = an * d + b;
      if (std::fabs(d) < kLentzTiny) d = kLentzTiny;
      c = b + an / c;
      if (std::fabs(c) < kLentzTiny) c = kLentzTiny;
      d = 1.0 / d;
      const double delta = d * c;
      h *= delta;
      g.iterations = i;
      if (std::fabs(delta - 1.0) < kGammaTolerance) {
        g.converged = true;
        break;
      }
    }
    g.upper = std::min(1.0, h * prefactor);
    g.lower = 1.0 - g.upper;
  }
  return g;
}

double normal_quantile(double p) {
  // Wichura (1988), Algorithm AS 241, PPND16.
  static constexpr double a[8] = {3.3871328727963666080e0, 1.3314166789178437745e+2,
                                  1.9715909503065514427e+3, 1.3731693765509461125e+4,
                                  4.5921953931549871457e+4, 6.7265770927008700853e+4,
                                  3.3430575583588128105e+4, 2.5090809287301226727e+3};
  static constexpr double b[8] = {1.0,
                                  4.2313330701600911252e+1, 6.8718700749205790830e+2,
                                  5.3941960214247511077e+3, 2.1213794301586595867e+4,
                                  3.9307895800092710610e+4, 2.8729085735721942674e+4,
                                  5.2264952788528545610e+3};
  static constexpr double c[8] = {1.42343711074968357734e0, 4.63033784615654529590e0,
                                  5.76949722146069140550e0, 3.64784832476320460504e0,
                                  1.27045825245236838258e0, 2.41780725177450611770e-1,
                                  2.27238449892691845833e-2, 7.74545014278341407640e-4};
  static constexpr double d[8] = {1.0,
                                  2.05319162663775882187e0, 1.67638483018380384940e0,
                                  6.89767334985100004550e-1, 1.48103976427480074590e-1,
                                  1.51986665636164571966e-2, 5.47593808499534494600e-4,
                                  1.05075007164441684324e-9};
  static constexpr double e[8] = {6.65790464350110377720e0, 5.46378491116411436990e0,
                                  1.78482653991729133580e0, 2.96560571828504891230e-1,
                                  2.65321895265761230930e-2, 1.24266094738807843860e-3,
                                  2.71155556874348757815e-5, 2.01033439929228813265e-7};
  static constexpr double f[8] = {1.0,
                                  5.99832206555887937690e-1, 1.36929880922735805310e-1,
                                  1.48753612908506148525e-2, 7.86869131145613259100e-4,
                                  1.84631831751005468180e-5, 1.42151175831644588870e-7,
                                  2.04426310338993978564e-15};
  auto poly = [](const double (&k)[8], double x) {
    double s = k[7];
    for (int i = 6; i >= 0; --i) s = s * x + k[i];
    return s;
  };

  if (!(p >= 0 && p <= 1)) return std::numeric_limits<double>::quiet_NaN();
  if (p == 0) return -kInf;
  if (p == 1) return kInf;
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q * poly(a, r) / poly(b, r);
  }
  double r = q < 0 ? p : 1.0 - p;
  r = std::sqrt(-std::log(r));
  double x;
  if (r <= 5.0) {
    r -= 1.6;
    x = poly(c, r) / poly(d, r);
  } else {
    r -= 5.0;
    x = poly(e, r) / poly(f, r);
  }
  return q < 0 ? -x : x;
}

double normal_quantile_tails(double lower, double upper) {
  return lower <= upper ? normal_quantile(lower) : -normal_quantile(upper);
}

// ---- Fitting ------------------------------------------------------------------------------------

double log_excess(std::span<const std::int64_t> positives) {
  const auto np = static_cast<std::int64_t>(positives.size());
  std::int64_t total = 0;
  for (std::int64_t x : positives) total += x;
  const double t = static_cast<double>(total);
  // A = ln(mean) - mean(ln x) = -(1/np) sum ln(np x_i / T) = -(1/np) sum log1p((np x_i - T) / T),
  // whose numerators are exact integers.
  double sum = 0;
  double sum_abs = 0;
  for (std::int64_t x : positives) {
    const double z = static_cast<double>(np * x - total) / t;
    sum += std::log1p(z);
    sum_abs += std::fabs(z);
  }
  const double a = -sum / static_cast<double>(np);
  // The first-order parts of the terms cancel in the sum (their numerators add up to exactly 0), so
  // the rounding left in it is about 1e-16 of sum |z|. Only for a nearly constant sample (spread a
  // few millionths of the mean, shapes far beyond those evaluated by the gamma function) does that
  // reach the result; there the same sum is taken over z - log1p(z), terms that are never negative.
  if (a * static_cast<double>(np) > 1e-6 * sum_abs) return a;
  double excess = 0;
  for (std::int64_t x : positives) excess += log1p_excess(static_cast<double>(np * x - total) / t);
  return excess / static_cast<double>(np);
}

double thom_shape(double a_excess) {
  return (1.0 + std::sqrt(1.0 + 4.0 * a_excess / 3.0)) / (4.0 * a_excess);
}

GammaFit fit_gamma(std::span<const std::int64_t> positives) {
  GammaFit fit;
  std::int64_t total = 0;
  for (std::int64_t x : positives) total += x;
  const double mean = static_cast<double>(total) / static_cast<double>(positives.size());
  fit.log_excess = log_excess(positives);
  // Newton on u = ln(alpha) for R(alpha) = A: R is decreasing and convex in u, so the iteration
  // converges from any start, from Thom's estimate in a few steps.
  double u = std::log(thom_shape(fit.log_excess));
  fit.converged = false;
  for (int step = 1; step <= kNewtonLimit; ++step) {
    const double alpha = std::exp(u);
    const LogDigamma r = log_minus_digamma(alpha);
    const double du = (r.value - fit.log_excess) / (alpha * r.derivative);
    u -= du;
    fit.newton_steps = step;
    if (std::fabs(du) <= kNewtonTolerance) {
      fit.converged = true;
      break;
    }
  }
  fit.shape = std::exp(u);
  fit.scale = mean / fit.shape;
  return fit;
}

MonthFit fit_month(std::span<const std::int64_t> sample) {
  MonthFit fit;
  std::vector<std::int64_t> positives;
  positives.reserve(sample.size());
  for (std::int64_t x : sample) {
    if (x < 0) continue;  // not a total; the caller passes defined ones only
    ++fit.count;
    if (x > 0) {
      positives.push_back(x);
      fit.sum_positive += x;
    }
  }
  fit.count_positive = static_cast<std::int64_t>(positives.size());
  if (fit.count > 0) {
    fit.zero_share = static_cast<double>(fit.count - fit.count_positive) / static_cast<double>(fit.count);
  }
  if (fit.count_positive < kMinPositiveTotals) {
    fit.kind = MonthFit::Kind::none;
    return fit;
  }
  const bool all_equal = std::all_of(positives.begin(), positives.end(),
                                     [&](std::int64_t x) { return x == positives.front(); });
  if (all_equal) {
    fit.kind = MonthFit::Kind::point;
    return fit;
  }
  fit.kind = MonthFit::Kind::gamma;
  fit.gamma = fit_gamma(positives);
  return fit;
}

double index_of(const MonthFit& fit, std::int64_t total) {
  if (fit.kind == MonthFit::Kind::none || total < 0) return kMissingIndex;
  const double q = fit.zero_share;
  const std::int64_t np = fit.count_positive;
  const std::int64_t sum = fit.sum_positive;
  // H(x) = q + (1 - q) G(x), carried as both tails: lower = H, upper = 1 - H = (1 - q)(1 - G).
  double lower = q;
  double upper = 1.0 - q;
  if (total > 0) {
    if (fit.kind == MonthFit::Kind::point) {
      // All positive totals equal c = T / np; the gamma tends to the point mass at c, G(x) = 0, 1/2
      // or 1 for x below, at or above c.
      const std::int64_t scaled = total * np;
      const double g = scaled < sum ? 0.0 : scaled == sum ? 0.5 : 1.0;
      lower = q + (1 - q) * g;
      upper = (1 - q) * (1 - g);
    } else {
      const double alpha = fit.gamma.shape;
      // x / mean = np x / T, with an exact integer numerator.
      if (alpha > kWilsonHilfertyShape) {
        // Wilson-Hilferty: zG = 3 sqrt(alpha) ((x/mean)^(1/3) - 1 + 1/(9 alpha)), the cube root less
        // one taken without cancellation.
        const double rel = static_cast<double>(total * np - sum) / static_cast<double>(sum);
        const double cube_less_one = std::expm1(std::log1p(rel) / 3.0);
        const double zg = 3.0 * std::sqrt(alpha) * (cube_less_one + 1.0 / (9.0 * alpha));
        if (q == 0) return bounded(zg);
        lower = q + (1 - q) * normal_cdf(zg);
        upper = (1 - q) * normal_cdf(-zg);
      } else {
        const double ratio = static_cast<double>(total * np) / static_cast<double>(sum);
        const GammaTails g = incomplete_gamma(alpha, alpha * ratio);
        lower = q + (1 - q) * g.lower;
        upper = (1 - q) * g.upper;
      }
    }
  }
  return bounded(normal_quantile_tails(lower, upper));
}

// ---- Whole series -------------------------------------------------------------------------------

std::vector<double> series_index(std::span<const std::int64_t> tenths, int k, const Calibration& cal) {
  const std::vector<std::int64_t> totals = window_totals(tenths, k);
  const std::size_t n = totals.size();
  std::vector<double> index(n, kMissingIndex);
  std::vector<std::int64_t> sample;
  sample.reserve(n / 12 + 1);
  for (std::size_t m = 0; m < 12 && m < n; ++m) {
    sample.clear();
    for (std::size_t t = m; t < n; t += 12) {
      const std::int64_t year = cal.first_year + static_cast<std::int64_t>(t / 12);
      if (totals[t] != kNoTotal && year >= cal.begin && year <= cal.end) sample.push_back(totals[t]);
    }
    const MonthFit fit = fit_month(sample);
    for (std::size_t t = m; t < n; t += 12) {
      if (totals[t] != kNoTotal) index[t] = index_of(fit, totals[t]);
    }
  }
  return index;
}

// ---- Printing -----------------------------------------------------------------------------------

std::int64_t hundredths(double index) {
  // The decision is made on the exact value |index| * 100 = t + e, with t the rounded product and e
  // its exact error (fma). d = frac(t) - 0.5 is exact; when it is not zero it is at least one ulp of
  // t, more than |e|, so its sign decides; at d = 0 the sign of e decides, and an exact tie goes up,
  // away from zero.
  const double a = std::fabs(index);
  const double t = a * 100.0;
  const double e = std::fma(a, 100.0, -t);
  const double whole = std::floor(t);
  const double d = (t - whole) - 0.5;
  const bool up = d > 0 || (d == 0 && e >= 0);
  const auto h = static_cast<std::int64_t>(whole) + (up ? 1 : 0);
  return index < 0 ? -h : h;  // an integer has no negative zero
}

float printable(double index) {
  // The record writer edits single-precision reals, rounding half away from zero from the exact value
  // the float holds. Handing it the float of the double index could move the second decimal where
  // the double lies within a float's rounding (about 2e-7) of a half-hundredth. So the double is
  // rounded here, and the writer gets the float nearest to h/100: for |h/100| < 128 that float lies
  // within 4e-6 of h/100, so the writer's own rounding gives h back, and h = 0 gives +0.
  return static_cast<float>(static_cast<double>(hundredths(index)) / 100.0);
}

}  // namespace dtk::spi
