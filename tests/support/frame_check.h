// What the end-of-run frame must always do, whatever the input, checked on the outcome of a run:
// the fuzz targets and the robustness tests hold every run to it. Nothing here uses GoogleTest, so
// the fuzz targets (built with clang and libFuzzer) use it as the tests of `make test` do.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runners.h"

namespace dtk::testing {

// An exit code of 0, 4, 8, 12 or 16; standard error that ends with the pause and holds nothing
// else after a normal end; after a failure, one message of a known form with the lines that follow
// it, and the exit code that belongs to it. A message of the frame's internal failure (a program
// fault, or no memory) breaks the invariants too: no input may cause one. Returns what is wrong, or
// an empty text.
std::string frame_violation(const Outcome& o);

// The lines of standard error before the pause (empty when the error stream breaks its form).
std::vector<std::string> message_lines(const std::string& err);

// Aborts with a report on standard error (a finding for libFuzzer), or, when a test has installed a
// handler, hands the report to it.
[[noreturn]] void violation(const std::string& what);
void set_violation_handler(std::function<void(const std::string&)> handler);

}  // namespace dtk::testing
