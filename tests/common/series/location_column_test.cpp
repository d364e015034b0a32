// The location column file: its lines, the separator and the precipitation floor, and the month
// lines whose other columns hold a malformed value.
#include "location_column.h"

#include <gtest/gtest.h>

#include <string>

#include "folders.h"
#include "program_test.h"
#include "runners.h"

namespace dtk::testing {
namespace {

TEST(LocationColumn, Lines) {
  struct Case {
    const char* name;
    std::string tab_char;
    std::string series;
    std::int32_t location, locations, records;
    ValueTransform transform;
    std::string expected;
  };
  const Case cases[] = {
      {"tab separators, rounding half away from zero", "\t\r\n",
       crlf({"7", "1961 1 12.34", "1961 2 -0.05", "1961 3 0.04"}), 1, 1, 3, nullptr,
       crlf({"      7", "1961\t 1\t   12.3", "1961\t 2\t   -0.1", "1961\t 3\t    0.0"})},
      {"empty separator line gives blanks", "\r\n", crlf({"7", "1961 1 12.34"}), 1, 1, 1, nullptr,
       crlf({"      7", "1961  1    12.3"})},
      {"third of four locations, values beyond them ignored", "\t",
       crlf({"101 205 1005 77", "1961,1,1.0,2.0,3.0,4.0,5.0,x"}), 3, 4, 1, nullptr,
       crlf({"   1005", "1961\t 1\t    3.0"})},
      // Location numbers that run on to a second line are all read, but only line 1 is passed
      // before the month lines: the second line is taken for the first month, continued from the next.
      {"location numbers over two lines", "\t", crlf({"101 205", "1005 77", "1961 1 1 2 3 4"}), 4, 4, 1, nullptr,
       crlf({"     77", "1005\t77\t    2.0"})},
      {"too wide for the fields", "\t", crlf({"12345678", "12345 123 100000.0"}), 1, 1, 1, nullptr,
       crlf({"*******", "****\t**\t*******"})},
      {"precipitation floor", "\t",
       crlf({"1", "1 1 0.5", "1 2 0.3", "1 3 0.0", "1 4 -99.0", "1 5 NaN", "1 6 0.54", "1 7 0.55", "1 8 Inf"}), 1, 1, 8,
       precipitation_floor,
       crlf({"      1", "   1\t 1\t    0.5", "   1\t 2\t    0.5", "   1\t 3\t    0.5", "   1\t 4\t    0.5",
             "   1\t 5\t    0.5", "   1\t 6\t    0.5", "   1\t 7\t    0.6", "   1\t 8\tInf    "})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    put_file("tab_char.txt", c.tab_char);
    put_file("monthly.ser", c.series);
    put_file("column.txt", crlf({"an older", "and longer", "content", "than", "the", "new", "one", "x", "y", "z", "w"}));
    Outcome r = run_in_process([&] {
      write_location_column(c.location, c.locations, c.records, "monthly.ser", "column.txt", read_separator(), c.transform);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(get_file("column.txt"), c.expected));
  }
}

// Of a month line only the location's own value is kept, but a malformed value in any other
// location's column ends the run as it would if every value were kept; the lines before it stay in
// the location column file.
TEST(LocationColumn, MalformedValueInAnotherColumnEndsTheRun) {
  struct Case {
    const char* name;
    std::int32_t location;
    std::string month_line;  // the second month line; the first is "1961 1 1.0 2.0 3.0"
    std::string err;
    int exit_code;
  };
  const std::string bad_x = "Invalid decimal character x was detected (unit= 1).";
  const Case cases[] = {
      {"letter after a value before the location's own", 3, "1961 2 2.5x 2.0 3.0",
       crlf({bad_x, "(the relative position causing an error in a record = 10)", "1961 2 2.5x 2.0 3.0", "          ?"}), 4},
      {"letter after a value behind it", 1, "1961 2 1.0 2.0 -3.25x",
       crlf({bad_x, "(the relative position causing an error in a record = 20)", "1961 2 1.0 2.0 -3.25x",
             "                    ?"}), 4},
      {"a value beyond single precision behind it", 1, "1961 2 1.0 1E39 3.0",
       crlf({"Real number (1e39)is out of range (unit= 1)."}), 8},
      {"a second point", 2, "1961 2 1.5.0 2.0 3.0",
       crlf({"Invalid decimal character . was detected (unit= 1).",
             "(the relative position causing an error in a record = 10)", "1961 2 1.5.0 2.0 3.0", "          ?"}), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    put_file("tab_char.txt", "\t\r\n");
    put_file("monthly.ser", crlf({"11 12 13", "1961 1 1.0 2.0 3.0", c.month_line}));
    put_file("column.txt", crlf({"an older", "and longer", "content"}));
    Outcome r = run_in_process([&] {
      write_location_column(c.location, 3, 2, "monthly.ser", "column.txt", read_separator());
    });
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.err, c.err + kPause));
    const std::string number = "     1" + std::to_string(c.location);
    const std::string value = std::to_string(c.location) + ".0";
    EXPECT_TRUE(same_bytes(get_file("column.txt"), crlf({number, "1961\t 1\t    " + value})));
  }
}

}  // namespace
}  // namespace dtk::testing
