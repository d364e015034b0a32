// Names shared by the tests of Vorseld, Feedix and Partix: the index series and group files, and
// the index series files as Vorseld's reset leaves them. (Padding, F7.2 fields, failure messages and
// the older content of output files are the test support's, texts.h.)
#pragma once

#include <map>
#include <string>
#include <vector>

#include "program_test.h"

namespace dtk::testing {

// "spi7.ser", "wor7.ser".
std::string spi_name(int k);
std::string wor_name(int k);

// Every one of "spi1.ser" to "spi24.ser" as Vorseld's reset leaves it: one empty line.
std::map<std::string, std::string> reset_series();

}  // namespace dtk::testing
