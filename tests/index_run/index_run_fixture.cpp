// Names shared by the tests of Vorseld, Feedix and Partix.
#include "index_run_fixture.h"

namespace dtk::testing {

std::string spi_name(int k) { return "spi" + std::to_string(k) + ".ser"; }
std::string wor_name(int k) { return "wor" + std::to_string(k) + ".ser"; }

std::map<std::string, std::string> reset_series() {
  std::map<std::string, std::string> files;
  for (int k = 1; k <= 24; ++k) files[spi_name(k)] = "\r\n";
  return files;
}

}  // namespace dtk::testing
