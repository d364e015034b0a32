// The ways of each scan against what the processor has, asked of the processor here and not through
// the library: a way the processor has and a scan does not report available would turn that way's
// tests to skipped and send the programs the portable way, with every test still passing.
#include "vector_way.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "canonical_reals.h"
#include "number_edit.h"
#include "number_scan.h"

namespace dtk {
namespace {

using detail::VectorWay;

// What a way of a scan asks of the processor.
enum class Needs { nothing, sse2, sse41, avx2, no_such_way };

bool processor_gives(Needs needs) {
  switch (needs) {
    case Needs::nothing: return true;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    case Needs::sse2: return __builtin_cpu_supports("sse2");
    case Needs::sse41: return __builtin_cpu_supports("sse4.1");
    // The 32-byte scans use POPCNT, BMI1 and BMI2 beside AVX2.
    case Needs::avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2");
#endif
    default: return false;
  }
}

// A line of four F7.2 fields, and their reals.
constexpr char kRow[] = "   1.25  -0.50  12.00   0.00";
constexpr float kReals[] = {1.25f, -0.5f, 12.0f, 0.0f};

struct Scan {
  const char* name;
  bool (*available)(VectorWay);
  VectorWay (*best)();
  void (*run)(VectorWay);  // the scan's `_by` on a few values
  Needs needs[3];          // of its portable, vector16 and vector32 ways
};

const Scan kScans[] = {
    {"plain_run", detail::plain_run_way_available, detail::plain_run_best_way,
     [](VectorWay way) {
       std::size_t p = 0;
       detail::pass_plain_run_by(way, kRow, p, 4);
     },
     {Needs::nothing, Needs::sse2, Needs::avx2}},
    {"read_f72", detail::read_f72_way_available, detail::read_f72_best_way,
     [](VectorWay way) {
       float out[4];
       ParseResult failure;
       detail::read_f72_by(way, kRow, 0, reinterpret_cast<char*>(out), sizeof(float), 4, failure);
     },
     {Needs::nothing, Needs::sse41, Needs::avx2}},
    {"edit_f72", detail::edit_f72_way_available, detail::edit_f72_best_way,
     [](VectorWay way) {
       std::string out;
       detail::edit_f72_by(way, out, reinterpret_cast<const char*>(kReals), sizeof(float), 4);
     },
     {Needs::nothing, Needs::no_such_way, Needs::avx2}},
    {"canonical_reals", detail::canonical_reals_way_available, detail::canonical_reals_best_way,
     [](VectorWay way) {
       char out[sizeof kRow];
       detail::copy_canonical_reals_by(way, kRow, out, 4);
     },
     {Needs::nothing, Needs::sse2, Needs::avx2}},
};

// Each scan has every way of its own that the processor has and no other, runs it, refuses the
// others, and takes the widest of them.
TEST(VectorWays, EachScanHasTheWaysTheProcessorHas) {
  for (const Scan& scan : kScans) {
    VectorWay widest = VectorWay::portable;
    for (const VectorWay way : detail::kVectorWays) {
      const bool has = processor_gives(scan.needs[static_cast<int>(way)]);
      const std::string at = std::string(scan.name) + ", " + detail::vector_way_name(way) + " way";
      EXPECT_EQ(scan.available(way), has) << at;
      if (has) {
        widest = way;
        EXPECT_NO_THROW(scan.run(way)) << at;
      } else {
        EXPECT_THROW(scan.run(way), std::logic_error) << at;
      }
    }
    EXPECT_STREQ(detail::vector_way_name(scan.best()), detail::vector_way_name(widest)) << scan.name;
  }
}

}  // namespace
}  // namespace dtk
