// The fuzz targets. Each is a plain function over one input, so the same code runs under libFuzzer
// (fuzz_main.cpp, one executable per target) and in `make test`, where the corpus replay test feeds
// it every file of its seed corpus, the regression cases of earlier findings included. The targets
// are listed once, in fuzz_targets.def.
//
// A target returns 0; it reports a broken invariant through testing::violation (an abort under
// libFuzzer, a test failure in the replay).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dtk::fuzz {

#define DTK_FUZZ_TARGET(name, function) int function(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.def"
#undef DTK_FUZZ_TARGET

using TargetFunction = int (*)(const std::uint8_t*, std::size_t);

// A target by the name of its corpus folder.
struct Target {
  const char* name;
  TargetFunction function;
};

inline constexpr Target kTargets[] = {
#define DTK_FUZZ_TARGET(name, function) {#name, function},
#include "fuzz_targets.def"
#undef DTK_FUZZ_TARGET
};

}  // namespace dtk::fuzz
