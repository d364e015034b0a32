// The ways the record library works through the bytes of a long line: a byte or a word at a time on
// any machine, 16 bytes at a time (SSE2, or SSE4.1 where a scan needs its byte shuffles) and 32 bytes
// at a time (AVX2). Each scan takes the widest way the processor has, chosen when it first runs;
// every way gives the same result, and a test can ask for any way the machine has.
// Internal to the record library.
#pragma once

#include <cstdint>

namespace dtk::detail {

enum class VectorWay : std::uint8_t { portable, vector16, vector32 };

// What the processor offers for the wider ways, asked once per run (x86-64 with GCC or clang; false
// elsewhere). AVX2 comes with the POPCNT, BMI1 and BMI2 that every AVX2 processor has and the
// 32-byte scans use.
bool processor_has_avx2();
bool processor_has_sse41();

}  // namespace dtk::detail
