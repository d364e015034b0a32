// libFuzzer's entry for one target; DTK_FUZZ_FUNCTION names it (tests/robustness/fuzz/CMakeLists.txt).
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dtk::fuzz::DTK_FUZZ_FUNCTION(data, size);
}
