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

// Closed forms in long double, against a loose bound that grows with a and y; the table of
// high-precision values further down holds every shape to 1e-12.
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

// P(a, y) and the index Phi^-1(P(a, y)) at shapes from 1 to the last one evaluated by the gamma
// function, 1e6: at y = a, at y = a + 1 (the series gives way to the continued fraction there) and at
// the positive y whose index is about -6, -3, -1.7, -0.4, 0.9, 2.2, 3.05 and 6. Worked out once at 80
// significant digits by gamma_reference.py beside this file (Python's decimal module: the series of P
// with all terms positive, ln Gamma by Stirling's series at a + N >= 200, Phi by its series and Phi^-1
// by Newton's method), quoted to 20 digits. Each a and y is a double written as the shortest decimal
// that reads back as it.
struct GammaReference {
  double a;
  double y;
  bool lower_smaller;  // P <= Q: the tail quoted is P, else Q
  double tail;
  double index;
};
const GammaReference kGammaReferences[] = {
    {1.0, 0.0334554183813, true, 3.2901974934247489514e-2, -1.8397568034933994965},
    {1.0, 0.431319615912, true, 3.5034876128427395096e-1, -3.8437905436351711537e-1},
    {1.0, 1.0, false, 3.6787944117144232160e-1, 3.3747496376420245528e-1},
    {1.0, 1.6804430727, false, 1.8629141710979100954e-1, 8.9164576072411737072e-1},
    {1.0, 2.0, false, 1.3533528323661269189e-1, 1.1015196284987502661},
    {1.0, 4.26904801097, false, 1.3995099995258097725e-2, 2.1974237028645111617},
    {1.0, 6.91934276406, false, 9.8847939126855991613e-4, 3.0936720626698951674},
    {1.0, 24.109739369, false, 3.3827759314926234527e-11, 6.5257645712002984771},
    {2.75, 0.124674905252, true, 6.7314664166415932645e-4, -3.2059244548149952251},
    {2.75, 0.6487115782, true, 4.3123726616786329055e-2, -1.7155335308768864937},
    {2.75, 1.86889654653, true, 3.4690262296796809973e-1, -3.9369633717898299913e-1},
    {2.75, 2.75, false, 4.1978276412320512833e-1, 2.0244925158139002756e-1},
    {2.75, 3.75, false, 2.2979369630684896605e-1, 7.3952643689851378096e-1},
    {2.75, 4.07963888758, false, 1.8521859874514760777e-1, 8.9565472618464888063e-1},
    {2.75, 7.57534767872, false, 1.3825138835015289806e-2, 2.2022128375169145778},
    {2.75, 10.6965738685, false, 1.0454620657139777682e-3, 3.0770041167699165251},
    {2.75, 27.9313734754, false, 1.6630674156930370764e-10, 6.2827604017994193998},
    {9.5, 0.371475166192, true, 5.1791637621413639850e-11, -6.4616268443996567882},
    {9.5, 2.77942888057, true, 1.2172052282381264264e-3, -3.0313770454802360710},
    {9.5, 4.94567842433, true, 4.4424971171732769862e-2, -1.7014957119575135399},
    {9.5, 8.01827851666, true, 3.4516251896392816700e-1, -3.9841400252784757567e-1},
    {9.5, 9.5, false, 4.5683612559196238344e-1, 1.0840775324444288526e-1},
    {9.5, 10.5, false, 3.3680090192753357925e-1, 4.2120991640021201256e-1},
    {9.5, 12.155629363, false, 1.8448253443704255318e-1, 8.9841363699440979482e-1},
    {9.5, 17.5161311688, false, 1.3842403170432622828e-2, 2.2017240568508819733},
    {9.5, 21.7581704067, false, 1.1012473612492246971e-3, 3.0614748796812778786},
    {9.5, 41.688923285, false, 4.8328870172744481459e-10, 6.1148336453274997508},
    {31.25, 8.14117050528, true, 5.7305342906033122835e-10, -6.0876071298196719240},
    {31.25, 17.0768334575, true, 1.3181521965811534718e-3, -3.0072412635539762462},
    {31.25, 22.4093779696, true, 4.4549002409845807750e-2, -1.7001750447581732736},
    {31.25, 28.7503748082, true, 3.4473369233900961009e-1, -3.9957797057711838178e-1},
    {31.25, 31.25, false, 4.7620775294371079099e-1, 5.9673716156305780747e-2},
    {31.25, 32.25, false, 4.0651110595952158028e-1, 2.3652899345095187483e-1},
    {31.25, 36.1871598195, false, 1.8420177568583862049e-1, 8.9946777800240333760e-1},
    {31.25, 44.8070688496, false, 1.3875973135501910304e-2, 2.2007751410621373605},
    {31.25, 51.1246275044, false, 1.1278822363633552241e-3, 3.0543131979210450918},
    {31.25, 77.6091970558, false, 7.5594616962639342694e-10, 6.0430910941325810777},
    {480.3, 360.165278853, true, 9.6150031464394389714e-10, -6.0041810206259260801},
    {480.3, 417.203593192, true, 1.3482409694158294637e-3, -3.0003741085331512171},
    {480.3, 443.682015952, true, 4.4565499832586320610e-2, -1.6999996058012274783},
    {480.3, 471.257712973, true, 3.4458686566193349117e-1, -3.9997662793943196909e-1},
    {480.3, 480.3, false, 4.9393211253430660905e-1, 1.5210524786430849841e-2},
    {480.3, 481.3, false, 4.7575703556371044421e-1, 6.0805548887906553655e-2},
    {480.3, 499.952961487, false, 1.8407003201976099456e-1, 8.9996276942433119285e-1},
    {480.3, 529.790038728, false, 1.3900963586901409212e-2, 2.2000700252698122558},
    {480.3, 549.926916494, false, 1.1428951994314414808e-3, 3.0503444626492040326},
    {480.3, 623.762656607, false, 9.6551528276092221198e-10, 6.0035047985374354803},
    {7654.321, 7140.97743843, true, 9.8510073614618370246e-10, -6.0002449029475742136},
    {7654.321, 7394.51688855, true, 1.3497997154260735856e-3, -3.0000221847560223300},
    {7654.321, 7506.22196903, true, 4.4565479493899904127e-2, -1.6999998220572194841},
    {7654.321, 7619.04640239, true, 3.4457877306629477838e-1, -3.9999860244853230845e-1},
    {7654.321, 7654.321, false, 4.9848002729004048168e-1, 3.8100157892700621666e-3},
    {7654.321, 7655.321, false, 4.9392055921822545362e-1, 1.5239488011841810396e-2},
    {7654.321, 7732.99576901, false, 1.8406075669355446499e-1, 8.9999762727877207390e-1},
    {7654.321, 7848.0756493, false, 1.3903278428697463877e-2, 2.2000047663883951555},
    {7654.321, 7923.93410213, false, 1.1441198653257627889e-3, 3.0500228278622730471},
    {7654.321, 8190.99755619, false, 9.8516487285421908956e-10, 6.0002343318112648668},
    {98765.4321, 96891.4594572, true, 9.8647417227582367952e-10, -6.0000186769762993965},
    {98765.4321, 97825.2886614, true, 1.3498905137473464501e-3, -3.0000016963355193113},
    {98765.4321, 98231.8042655, true, 4.4565464319459330909e-2, -1.6999999834031729716},
    {98765.4321, 98639.4445034, true, 3.4457829779196166534e-1, -3.9999989300711440663e-1},
    {98765.4321, 98765.4321, false, 4.9957685778854061731e-1, 1.0606604303078724705e-3},
    {98765.4321, 98766.4321, false, 4.9830744086519263742e-1, 4.2426293115784351611e-3},
    {98765.4321, 99048.2109287, false, 1.8406017447544515821e-1, 8.9999981536488171948e-1},
    {98765.4321, 99458.105095, false, 1.3903434148100839036e-2, 2.2000003767598790665},
    {98765.4321, 99726.7233096, false, 1.1442000003192601123e-3, 3.0500017929524047968},
    {98765.4321, 100662.73805, false, 9.8647555514811149745e-10, 6.0000184493507256775},
    {123456.789, 121360.251585, true, 9.8649691880891169982e-10, -6.0000149328575778422},
    {123456.789, 122405.362167, true, 1.3498920209513458756e-3, -3.0000013562492255913},
    {123456.789, 122860.100446, true, 4.4565464045345868666e-2, -1.6999999863177518578},
    {123456.789, 123315.963573, true, 3.4457828954013866372e-1, -3.9999991541409716838e-1},
    {123456.789, 123456.789, false, 4.9962153010294410121e-1, 9.4868348735956063448e-4},
    {123456.789, 123457.789, false, 4.9848612736043593128e-1, 3.7947250698030685682e-3},
    {123456.789, 123772.952939, false, 1.8406016458472804380e-1, 8.9999985253611026393e-1},
    {123456.789, 124231.069932, false, 1.3903436830141982853e-2, 2.2000003011552581633},
    {123456.789, 124531.218317, false, 1.1442013636948185094e-3, 3.0500014350869436903},
    {123456.789, 125576.659727, false, 9.8649791575718744681e-10, 6.0000147687600898906},
    {555555.5, 551095.021989, true, 9.8656754550883452488e-10, -6.0000033081165051835},
    {555555.5, 553322.098353, true, 1.3498966978341239583e-3, -3.0000003009571737830},
    {555555.5, 554289.025139, true, 4.4565463083274913132e-2, -1.6999999965472083114},
    {555555.5, 555257.077734, true, 3.4457826535646015374e-1, -3.9999998108240790746e-1},
    {555555.5, 555555.5, false, 4.9982158757767998442e-1, 4.4721363723988162552e-4},
    {555555.5, 555556.5, false, 4.9928635103864157971e-1, 1.7888536187560538680e-3},
    {555555.5, 556226.256794, false, 1.8406013418416210326e-1, 8.9999996678732667073e-1},
    {555555.5, 557196.562974, false, 1.3903445148835620495e-2, 2.2000000666579366747},
    {555555.5, 557831.603663, false, 1.1442056152383386444e-3, 3.0500003191235884612},
    {555555.5, 560039.31134, false, 9.8656764660919177214e-10, 6.0000032914765597747},
    {1000000.0, 994011.659999, true, 9.8657648625450968994e-10, -6.0000018365799582339},
    {1000000.0, 997002.666333, true, 1.3498972916193318500e-3, -3.0000001669756903302},
    {1000000.0, 998300.630196, true, 4.4565462942412618967e-2, -1.6999999980449613723},
    {1000000.0, 999599.720087, true, 3.4457826243501436056e-1, -3.9999998901529590459e-1},
    {1000000.0, 1000000.0, false, 4.9986701923912740876e-1, 3.3333334135802090069e-4},
    {1000000.0, 1000001.0, false, 4.9946807725793243676e-1, 1.3333329802471159366e-3},
    {1000000.0, 1000899.93649, false, 1.8406013117771083399e-1, 8.9999997808615362875e-1},
    {1000000.0, 1002201.27991, false, 1.3903446021893462930e-2, 2.2000000420471412636},
    {1000000.0, 1003052.76787, false, 1.1442061644967768072e-3, 3.0500001749521578444},
    {1000000.0, 1006011.67333, false, 9.8657653976998190647e-10, 6.0000018277720101807},
};

TEST(IncompleteGamma, HighPrecisionReferencesAtEveryShape) {
  // Near a = 1e6, ln Gamma(a) is about 1.3e7: taken as it is, its rounding alone would move the index
  // by up to 2e-9.
  for (const GammaReference& r : kGammaReferences) {
    SCOPED_TRACE(testing::Message() << "a=" << r.a << " y=" << r.y);
    const GammaTails g = incomplete_gamma(r.a, r.y);
    EXPECT_TRUE(g.converged);
    EXPECT_LT(relative(r.lower_smaller ? g.lower : g.upper, r.tail), 1e-12);
    EXPECT_LE(std::fabs(normal_quantile_tails(g.lower, g.upper) - r.index), 1e-12);
  }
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
