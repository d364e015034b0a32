// The processor's wider vector ways, asked once.
#include "vector_way.h"

namespace dtk::detail {

bool processor_has_avx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return have;
#else
  return false;
#endif
}

bool processor_has_sse41() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool have = __builtin_cpu_supports("sse4.1");
  return have;
#else
  return false;
#endif
}

}  // namespace dtk::detail
