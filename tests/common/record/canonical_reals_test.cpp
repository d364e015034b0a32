// Runs of F7.2 fields carried as they stand: the check of many fields at once accepts exactly the
// fields canonical_real accepts, at every place of a run, and copies the run.
#include "canonical_reals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "number_edit.h"

namespace dtk {
namespace {

constexpr std::size_t kWidth = kCanonicalWidth;

// `n` canonical fields of assorted shapes.
std::string canonical_run(std::size_t n) {
  static const char* const kFields[] = {"   0.00", "  -1.25", "9999.99", "-999.99", "  12.50", "   0.05",
                                        " -10.00", " 100.01", "  -0.07", "   7.00", "1000.00"};
  std::string run;
  for (std::size_t k = 0; k < n; ++k) run += kFields[k % std::size(kFields)];
  return run;
}

// Each way of the check, where the machine has it.
class CanonicalReals : public ::testing::TestWithParam<detail::VectorWay> {
 protected:
  void SetUp() override {
    if (!detail::canonical_reals_way_available(GetParam())) GTEST_SKIP() << "not on this machine";
  }
  std::size_t copy(const char* from, char* to, std::size_t n) {
    return detail::copy_canonical_reals_by(GetParam(), from, to, n);
  }
};
INSTANTIATE_TEST_SUITE_P(Ways, CanonicalReals, ::testing::ValuesIn(detail::kVectorWays),
                         [](const ::testing::TestParamInfo<detail::VectorWay>& info) {
                           return std::string(detail::vector_way_name(info.param));
                         });

// How many fields from the first on canonical_real accepts.
std::size_t accepted_singly(const std::string& run) {
  std::size_t k = 0;
  while (k * kWidth < run.size() && canonical_real(run.data() + k * kWidth, static_cast<int>(kWidth), 2)) ++k;
  return k;
}

// Every field of seven characters drawn from blanks, signs, points, digits and the bytes on either
// side of the digits (and one with its high bit set), at each place of a run of 25 fields: three
// groups of eight (on the vector32 way the first two by AVX2, which loads 64 bytes from a group's
// start, and the third by SSE2), then the last eight fields together and, when one of them is of
// another form, the last on its own.
TEST_P(CanonicalReals, AcceptsWhatCanonicalRealAcceptsAtEveryPlace) {
  const char alphabet[] = {' ', '-', '.', '0', '9', '/', ':', static_cast<char>('0' | 0x80)};
  constexpr std::size_t kSymbols = sizeof alphabet;
  constexpr std::size_t kFields = 25;
  const std::string base = canonical_run(kFields);
  std::string run = base;
  std::string out(run.size(), '\0');
  std::int64_t accepted = 0;
  for (std::size_t code = 0; code < kSymbols * kSymbols * kSymbols * kSymbols * kSymbols * kSymbols * kSymbols;
       ++code) {
    const std::size_t place = code % kFields;
    char* field = run.data() + place * kWidth;
    std::size_t c = code;
    for (std::size_t k = 0; k < kWidth; ++k, c /= kSymbols) field[k] = alphabet[c % kSymbols];
    const bool canonical = canonical_real(field, static_cast<int>(kWidth), 2);
    accepted += canonical ? 1 : 0;
    ASSERT_EQ(copy(run.data(), out.data(), kFields), canonical ? kFields : place)
        << "\"" << std::string(field, kWidth) << "\" as field " << place;
    std::memcpy(field, base.data() + place * kWidth, kWidth);
  }
  EXPECT_GT(accepted, 50);
}

// Runs of every length up to a few groups, with a field of another form at every place: all are
// copied when all are canonical, nothing is written outside the copy, and the count stops at the
// first field of another form.
TEST_P(CanonicalReals, CountsAndCopiesRunsOfEveryLength) {
  const char* const others[] = {"  1.5  ", "  -0.00", "   .50", "  01.50", "Inf    ", "  1,50 ", "*******", " - 1.00"};
  for (std::size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(std::to_string(n) + " fields");
    const std::string run = canonical_run(n);
    std::string out(64 + run.size() + 64, '#');
    ASSERT_EQ(copy(run.data(), out.data() + 64, n), n);
    EXPECT_EQ(out.substr(64, run.size()), run);
    EXPECT_EQ(out.substr(0, 64) + out.substr(64 + run.size()), std::string(128, '#')) << "written outside the copy";
    for (std::size_t place = 0; place < n; ++place) {
      std::string odd = run;
      odd.replace(place * kWidth, kWidth, others[(n + place) % std::size(others)]);
      EXPECT_EQ(copy(odd.data(), out.data(), n), place) << "field " << place;
    }
  }
}

// Random bytes anywhere in long runs, as a row of a damaged file might hold them.
TEST_P(CanonicalReals, RandomBytesInLongRuns) {
  std::mt19937 rng(2024);
  constexpr std::size_t kFields = 200;
  const std::string base = canonical_run(kFields);
  std::string out(base.size(), '\0');
  for (int trial = 0; trial < 200000; ++trial) {
    std::string run = base;
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < changes; ++k) {
      const std::size_t at = rng() % run.size();
      run[at] = static_cast<char>(rng() % 4 == 0 ? " -.0123456789"[rng() % 13] : static_cast<char>(rng()));
    }
    ASSERT_EQ(copy(run.data(), out.data(), kFields), accepted_singly(run)) << run;
  }
}

}  // namespace
}  // namespace dtk
