// Texts the tests build their expected files and console output from: lines with CR LF, the
// end-of-run pause and failure messages of the frame, fixed-width fields, and the older content that
// output files hold before a run, so that a rewritten file shows the cut at its close.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace dtk::testing {

// The lines joined, each followed by CR LF.
std::string crlf(std::initializer_list<std::string_view> lines);
std::string crlf(const std::vector<std::string>& lines);

// The lines of a text whose lines end with CR LF (the last one may lack it).
std::vector<std::string_view> lines_of(std::string_view text);

// What the end-of-run frame writes to standard error after every run.
extern const std::string kPause;

// Standard error after a failure: its message lines, then the pause.
std::string failure(const std::vector<std::string>& lines);
// The missing-file and end-of-file failures on a unit, with the pause.
std::string missing_file(int unit);
std::string end_of_file(int unit);

// Right-aligned in `width` columns / padded with blanks to `width` characters; a longer text as it is.
std::string right(const std::string& s, std::size_t width);
std::string left(const std::string& s, std::size_t width);

// A value of `hundredths` hundredths as an F7.2 field shows it ("  12.34", "  -0.05").
std::string f72(std::int64_t hundredths);

// Older content of an output file: more lines, and more bytes, than any of the small runs writes.
extern const std::string kOld;

}  // namespace dtk::testing
