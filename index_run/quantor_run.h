// Quantor, the SPI calculator of the index run: reads one location's monthly precipitation (a
// location column file) on standard input, and writes its standardized precipitation index for each
// run length of the command line, against the calibration period of the command line, as an index
// table on standard output.
//
//   quantor -bc 1961 -ec 1990 1 3 <ms_precip.txt >ms.spi
//
// A wrong command line, unreadable input, or input whose whole years do not hold the calibration
// period writes no table: a one-line message goes to standard error and the exit code tells which
// (kExitCommandLine, kExitInput). A normal run writes nothing to standard error, does not pause, and
// exits with 0.
#pragma once

#include <span>
#include <string_view>

#include "frame.h"

namespace dtk::quantor {

inline constexpr int kExitCommandLine = 2;
inline constexpr int kExitInput = 3;  // unreadable, or not holding the calibration period
inline constexpr int kExitOutput = 4;  // the table could not be written to standard output

// The whole run, with the arguments after the program name, on the given streams; returns the exit
// code. Holds no state between calls.
int run(std::span<const std::string_view> args, const RunStreams& streams = {});

}  // namespace dtk::quantor
