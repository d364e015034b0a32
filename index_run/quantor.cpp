// Quantor: the SPI calculator of the index run. Reads a location column file on standard input,
// takes the calibration period (-bc, -ec) and the run lengths from the command line, and writes the
// location's index table on standard output.
#include <string_view>
#include <vector>

#include "frame.h"
#include "quantor_run.h"

int main(int argc, char** argv) {
  dtk::start_process();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return dtk::quantor::run(args);
}
