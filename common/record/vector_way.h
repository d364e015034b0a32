// The ways the record library works through the bytes of a long line: a byte or a word at a time on
// any machine, 16 bytes at a time (SSE2, or SSE4.1 where a scan needs its byte shuffles) and 32 bytes
// at a time (AVX2). Each scan of many values has its ways alike:
//
//   bool SCAN_way_available(VectorWay)   whether the scan has that way and the processor can run it
//   VectorWay SCAN_best_way()            the widest of them, which the scan takes from its first run on
//   ... SCAN_by(VectorWay, ...)          the scan the given way; a way not available is a logic_error
//
// SCAN is plain_run (pass_plain_run_by, read_plain_run_by: the plain runs of the monthly lines),
// read_f72 and edit_f72 (read_f72_by, edit_f72_by: the F7.2 rows read and edited) and
// canonical_reals (copy_canonical_reals_by: the F7.2 rows carried as they stand). What runs a way
// without that check stays inside the library. Every way gives the same result; the unit tests run
// each way the machine has, and check that each scan has every way of its own the processor has,
// and the differential fuzz target holds each to the portable one. Internal to the record library.
#pragma once

#include <cstdint>

// The wider ways are built where the compiler builds functions for a processor feature of their own
// and can ask the processor what it has: x86-64 with GCC or clang. Elsewhere every scan has its
// portable way alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DTK_VECTOR_WAYS 1
#endif

namespace dtk::detail {

enum class VectorWay : std::uint8_t { portable, vector16, vector32 };

inline constexpr VectorWay kVectorWays[] = {VectorWay::portable, VectorWay::vector16, VectorWay::vector32};

// "portable", "vector16" or "vector32": the way's name in test names, benchmarks and messages.
const char* vector_way_name(VectorWay way);

// What the processor offers for the wider ways, asked once per run (false where DTK_VECTOR_WAYS is
// not defined). AVX2 comes with the POPCNT, BMI1 and BMI2 that every AVX2 processor has and the
// 32-byte scans use. SSE2 needs no asking: every x86-64 processor has it.
bool processor_has_avx2();
bool processor_has_sse41();

// The ways of a scan written for SSE2 and AVX2 (the plain runs, the canonical F7.2 copy): the
// portable way, vector16 wherever the wider ways are built, vector32 where the processor has AVX2.
bool sse2_avx2_way_available(VectorWay way);

// The widest way for which `available` holds; the portable way always does.
template <class Available>
VectorWay widest_way(Available available) {
  if (available(VectorWay::vector32)) return VectorWay::vector32;
  if (available(VectorWay::vector16)) return VectorWay::vector16;
  return VectorWay::portable;
}

}  // namespace dtk::detail
