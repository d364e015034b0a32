// The processor's wider vector ways, asked once.
#include "vector_way.h"

namespace dtk::detail {

const char* vector_way_name(VectorWay way) {
  switch (way) {
    case VectorWay::portable: return "portable";
    case VectorWay::vector16: return "vector16";
    case VectorWay::vector32: return "vector32";
  }
  // Reached only by a value outside the three enumerators, as a cast from a number can give.
  return "unknown";
}

bool processor_has_avx2() {
#ifdef DTK_VECTOR_WAYS
  // The static is set on the first call alone, so the processor is asked once per run; all four
  // features must be present.
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return have;
#else
  return false;
#endif
}

bool sse2_avx2_way_available(VectorWay way) {
  switch (way) {
    case VectorWay::portable: return true;
#ifdef DTK_VECTOR_WAYS
    // Needs no asking: this way is SSE2, which every x86-64 processor has.
    case VectorWay::vector16: return true;
    case VectorWay::vector32: return processor_has_avx2();
#endif
    default: return false;
  }
}

bool processor_has_sse41() {
#ifdef DTK_VECTOR_WAYS
  static const bool have = __builtin_cpu_supports("sse4.1");
  return have;
#else
  return false;
#endif
}

}  // namespace dtk::detail
