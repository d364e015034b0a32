// Texts shared by the tests of Vorseld, Feedix and Partix: padding, the run files' names, the
// failure lines of the end-of-run frame, and the older content that every output file holds before
// a run, so that a rewritten file shows the cut at its close.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "program_test.h"

namespace dtk::testing {

// Older content of an output file: more lines than any small run writes into it.
extern const std::string kOld;

// Right-aligned in `width` columns / padded with blanks to `width` characters.
std::string right(const std::string& s, std::size_t width);
std::string left(const std::string& s, std::size_t width);

// "spi7.ser", "wor7.ser".
std::string spi_name(int k);
std::string wor_name(int k);

// Every one of "spi1.ser" to "spi24.ser" as Vorseld's reset leaves it: one empty line.
std::map<std::string, std::string> reset_series();

// A value in hundredths as an F7.2 field would show it ("  12.34", "  -0.05").
std::string hundredths(int value);

// What standard error holds after a failure: its message lines, then the end-of-run pause.
std::string failure(const std::vector<std::string>& lines);
std::string missing_file(int unit);
std::string end_of_file(int unit);

}  // namespace dtk::testing
