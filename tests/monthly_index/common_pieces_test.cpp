// In-process tests of the pieces that Calorix and Pluvix share with the index run: the group
// arithmetic of the column step, the year count, the run summary file, the location column file,
// the reading of an index table, the series-file operations on old files that do not match, the copy
// batch file with the index run's texts, and the precision of the index computation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "copy_batch.h"
#include "index_computation.h"
#include "index_table.h"
#include "location_column.h"
#include "monthly_index.h"
#include "program_test.h"
#include "record_io.h"
#include "run_settings.h"
#include "scratch.h"
#include "series_file.h"

namespace dtk::testing {
namespace {

// Builds the expected error output of a read that meets the end of the file: a unit below 10 gets
// a blank after the equals sign, so unit 3 gives "(unit= 3)." and unit 12 gives "(unit=12).", and
// the pause text follows the message line.
std::string end_message(int unit) {
  return crlf({"An endfile record was detected in a READ statement (unit=" + std::string(unit < 10 ? " " : "") +
               std::to_string(unit) + ")."}) +
         kPause;
}

// Each name is padded with blanks to 12 characters, and entry k-1 holds the name for k:
// "spi24.ser" is 9 characters, so three blanks follow it. trimmed() drops the padding again.
TEST(SeriesNames, TwelveCharactersPaddedWithBlanks) {
  EXPECT_EQ(series_names("ti")[0].view(), "ti1.ser     ");
  EXPECT_EQ(series_names("pi")[11].view(), "pi12.ser    ");
  EXPECT_EQ(series_names("spi")[23].view(), "spi24.ser   ");
  EXPECT_EQ(series_names("wor")[2].trimmed(), "wor3.ser");
}

// The expected cases show how a location's place is split. With n at most 100, the first location
// starts the index series and the rest append to it. With more, locations are gathered in groups
// of 100. The one right after a full group (101, 201, 301, 9901) merges that group, and also
// starts a new group unless it is the last one. A last location that does not open a group appends
// and merges.
TEST(GroupArithmetic, ColumnCases) {
  struct Case {
    std::int32_t i, n;
    ColumnCase expected;
  };
  // 200 of 200 and 10000 of 10000 show that a last group of exactly 100 is handled like a partial
  // one (150 of 150), not like a location that opens a group.
  const Case cases[] = {
      {1, 1, ColumnCase::start_index},
      {1, 100, ColumnCase::start_index},
      {2, 2, ColumnCase::append_index},
      {100, 100, ColumnCase::append_index},
      {1, 101, ColumnCase::start_group},
      {100, 101, ColumnCase::append_group},
      {101, 101, ColumnCase::merge_101_with_column},
      {101, 102, ColumnCase::merge_101_then_start},
      {150, 150, ColumnCase::append_group_merge_last},
      {200, 200, ColumnCase::append_group_merge_last},  // a full last group
      {200, 250, ColumnCase::append_group},
      {201, 201, ColumnCase::merge_with_column},
      {201, 250, ColumnCase::merge_then_start},
      {301, 301, ColumnCase::merge_with_column},
      {9901, 10000, ColumnCase::merge_then_start},
      {10000, 10000, ColumnCase::append_group_merge_last},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.i) + " of " + std::to_string(c.n));
    EXPECT_EQ(column_case(c.i, c.n), c.expected);
  }
}

// The worked numbers: 250 of 250 gives q1 = 2 and r1 = 50, since 250 = 2·100 + 50. A full last
// group, 200 of 200, gives q1 = 1 and r1 = 100 rather than 2 and 0. 201 of 250 gives q2 = 2 and r2
// = 1, since 201 = 2·100 + 1.
TEST(GroupArithmetic, Places) {
  const GroupPlace full_last = group_place(200, 200);
  EXPECT_EQ(full_last.q1, 1);
  EXPECT_EQ(full_last.r1, 100);
  EXPECT_EQ(full_last.r2, 100);
  const GroupPlace partial_last = group_place(250, 250);
  EXPECT_EQ(partial_last.q1, 2);
  EXPECT_EQ(partial_last.r1, 50);
  EXPECT_EQ(partial_last.r2, 50);
  const GroupPlace first_of_third = group_place(201, 250);
  EXPECT_EQ(first_of_third.q2, 2);
  EXPECT_EQ(first_of_third.r2, 1);
  EXPECT_EQ(first_of_third.p, 100);
}

TEST(YearCount, FirstAndLastYearAndRecords) {
  struct Case {
    const char* name;
    std::string file;
    std::int32_t first, last, records;
  };
  // The first line of the file, the location numbers, is passed over without being parsed, which
  // is why the "x,y 'z'" line does no harm. Every month line after it counts as a record, an empty
  // last line included.
  const Case cases[] = {
      // The last year is assigned from the second month line on: with one, it keeps its value.
      {"one month line", crlf({"ids", "1961 1 5.0"}), 1961, 77, 1},
      {"two years", crlf({"ids", "1961 1", "1961 12", "1962 1"}), 1961, 1962, 3},
      {"empty last line counts as year 0", crlf({"ids", "1961 1", "1961 2", ""}), 1961, 0, 3},
      {"no line end after the last line", crlf({"ids", "1961 1"}) + "1962 1", 1961, 1962, 2},
      {"first line not read", crlf({"x,y 'z'", "2001"}), 2001, 77, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    put_file("series.ser", c.file);
    // last starts at 77 so that a case where count_years never assigns it shows up as 77 rather
    // than as 0.
    std::int32_t first = 0, last = 77, records = 0;
    InProcessResult r = run_in_process([&] { count_years(1, "series.ser", first, last, records); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(records, c.records);
  }
}

// A file that holds only the location-number line is an end-of-file failure on the unit passed in,
// with exit code 12. An empty count is not treated as zero years.
TEST(YearCount, NoMonthLineIsTheEndOfTheFile) {
  ScratchFolder folder;
  put_file("series.ser", crlf({"ids"}));
  std::int32_t first = 0, last = 0, records = 0;
  InProcessResult r = run_in_process([&] { count_years(1, "series.ser", first, last, records); });
  EXPECT_EQ(r.exit_code, 12);
  EXPECT_TRUE(same_bytes(r.err, end_message(1)));
}

// The summary is two lines. The first holds locations, first year and last year, each
// right-aligned in 6 characters. The second holds calibration begin and end in 6 characters, then
// the run count and each run length in 3. The round trip checks that read_run_summary takes back
// that same layout.
TEST(RunSummary, ReadsTheLayoutVorseldWrites) {
  ScratchFolder folder;
  put_file("spi.par", "");
  RunSettings written;
  written.locations = 250;
  written.first_year = 1961;
  written.last_year = 2000;
  written.cal_begin = 1961;
  written.cal_end = 1990;
  written.run_count = 3;
  written.run_lengths[0] = 1;
  written.run_lengths[1] = 3;
  written.run_lengths[2] = 12;
  RunSettings read;
  InProcessResult r = run_in_process([&] {
    write_run_summary(written);
    read_run_summary(read);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(get_file("spi.par"), crlf({"   250  1961  2000", "  1961  1990  3  1  3 12"})));
  EXPECT_EQ(read.locations, 250);
  EXPECT_EQ(read.cal_end, 1990);
  // used_run_lengths() yields the first run_count entries of run_lengths, here 1, 3 and 12.
  ASSERT_EQ(read.used_run_lengths().size(), 3u);
  EXPECT_EQ(read.used_run_lengths()[2], 12);
}

// RunLimits{9999, 20} are the index run's capacities for locations and run lengths. Both refusals
// end with exit code 16 and the pause text.
TEST(RunDialogue, IndexRunLimits) {
  // The index run holds 20 run lengths: the 21st is refused before the first run-length question.
  ScratchFolder folder;
  RunSettings s;
  InProcessResult r = run_in_process([&] { ask_run_dialogue(s, RunLimits{9999, 20}); }, "5\n1961\n1990\n21\n");
  EXPECT_EQ(r.exit_code, 16);
  EXPECT_TRUE(same_bytes(r.err, crlf({"Number of run lengths 21 exceeds the capacity of 20."}) + kPause));
  // The absence of the first run-length question in the console proves that the count is checked
  // before any length is asked.
  EXPECT_EQ(r.out.find("Specify  1."), std::string::npos);
  // A location count over the limit is refused right after the first answer, so this input stops
  // before the calibration questions.
  InProcessResult many = run_in_process([&] { ask_run_dialogue(s, RunLimits{9999, 20}); }, "10000\n");
  EXPECT_TRUE(same_bytes(many.err, crlf({"Number of locations 10000 exceeds the capacity of 9999."}) + kPause));
}

// The expected column layout is the location number right-aligned in 7 characters. Then comes one
// line per record: year in 4, separator, month in 2, separator, value in 7 with one decimal. The
// separator is the first line of "tab_char.txt", so an empty line there leaves nothing between the
// fields, only their padding. Rounding is half away from zero: 12.34 gives 12.3 and -0.05 gives
// -0.1. Fields too narrow for their value are filled with asterisks. The precipitation floor lifts
// anything below 0.5, NaN included, to 0.5, and lets Inf through, printed as "Inf" left-aligned.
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
    // The old content is longer than any expected result, so each comparison also proves that the
    // column file is truncated to the new lines, not overwritten in place.
    put_file("column.txt", crlf({"an older", "and longer", "content", "than", "the", "new", "one", "x", "y", "z", "w"}));
    InProcessResult r = run_in_process([&] {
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
  // Invalid-character failures end with exit code 4, with the record echoed and a "?" under the
  // position. A value beyond single precision is reported as out of range with exit code 8.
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
    // The first month line is well formed, so the failure always comes on the second month line.
    // The column file must then hold exactly the number line and one month line.
    put_file("monthly.ser", crlf({"11 12 13", "1961 1 1.0 2.0 3.0", c.month_line}));
    put_file("column.txt", crlf({"an older", "and longer", "content"}));
    InProcessResult r = run_in_process([&] {
      write_location_column(c.location, 3, 2, "monthly.ser", "column.txt", read_separator());
    });
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.err, c.err + kPause));
    // Location k has the number 10 + k, right-aligned in 7 characters ("     13" for k = 3). Its
    // first-month value is k.0, since that line holds 1.0, 2.0 and 3.0 in order.
    const std::string number = "     1" + std::to_string(c.location);
    const std::string value = std::to_string(c.location) + ".0";
    EXPECT_TRUE(same_bytes(get_file("column.txt"), crlf({number, "1961\t 1\t    " + value})));
  }
}

// input() writes its column to "ms_temp.txt" and replaces what is there. After locations 1 and 2,
// only location 2's column (number 12, values 2.0 and 4.0) remains.
TEST(LocationColumn, InputWritesOnlyTheLastLocation) {
  ScratchFolder folder;
  put_file("tab_char.txt", "\t\r\n");
  put_file("tempmonthly.ser", crlf({"11 12", "2001 1 1.0 2.0", "2001 2 3.0 4.0"}));
  put_file("ms_temp.txt", "");
  InProcessResult r = run_in_process([&] {
    input(1, 2, 2, Text<30>("tempmonthly.ser"));
    input(2, 2, 2, Text<30>("tempmonthly.ser"));
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(get_file("ms_temp.txt"), crlf({"     12", "2001\t 1\t    2.0", "2001\t 2\t    4.0"})));
}

// Calorix and Pluvix read the monthly series file once per run: the first location's extraction
// keeps every value, the others write from what it kept. Each location's column file must be the one
// that reading the file for that location alone gives, whatever the shape of the lines.
TEST(LocationColumn, KeptValuesGiveEachLocationTheColumnOfItsOwnReading) {
  // Each case first records what reading the file alone gives each location, with no kept values.
  // It then runs all locations in order with one shared MonthlyValues. The first call fills it and
  // later calls write from it, and each column must be identical to the reading alone.
  struct Case {
    const char* name;
    std::string series;
    std::int32_t locations, records;
  };
  const Case cases[] = {
      {"null values, slashes and repeats leave a value as the line before left it",
       crlf({"11 12 13 14", "1961 1 1.0 2.0 3.0 4.0", "1961 2 1.1,,3.1 4.1", "1961 3 1.2 2.2 / 9.9", "1961 4 2* 3.3 4.3",
             "1961 5 , 2.4 ,, /", "1961 6 3*7.5 4.5", "1961 7 1.6 2*, 4.6", ",, 1.7 2.7 3.7 4.7"}),
       4, 8},
      // The numbers take the second line too, which is also read as the first month line.
      {"location numbers over two lines", crlf({"101 205", "1005 77", "1961 1 1 2 3 4", "1961 2 5 6 7 8"}), 4, 2},
      {"month lines continued on the next, empty lines passed, values beyond the locations ignored",
       crlf({"7 8 9", "1961 1 1.5", "", "2.5 3.5", "1961 2 -1.5 -2.5 -3.5 -4.5 x", "   ",
             "1961\t3\t0.04\t0.05\t-0.05"}),
       3, 3},
  };
  const Text<30> name("tempmonthly.ser");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    put_file("tab_char.txt", "\t\r\n");
    put_file("tempmonthly.ser", c.series);
    put_file("ms_temp.txt", "");
    std::vector<std::string> read_alone;
    for (std::int32_t k = 1; k <= c.locations; ++k) {
      ASSERT_EQ(run_in_process([&] { input(k, c.locations, c.records, name); }).exit_code, 0);
      read_alone.push_back(get_file("ms_temp.txt"));
    }
    // A fresh MonthlyValues per case, so values kept from one series file never reach the next
    // case.
    MonthlyValues kept;
    for (std::int32_t k = 1; k <= c.locations; ++k) {
      SCOPED_TRACE("location " + std::to_string(k));
      put_file("ms_temp.txt", "");
      EXPECT_EQ(run_in_process([&] { input(k, c.locations, c.records, name, &kept); }).exit_code, 0);
      EXPECT_TRUE(same_bytes(get_file("ms_temp.txt"), read_alone[static_cast<std::size_t>(k - 1)]));
    }
  }
}

// Kept values are reused only when the record count matches the one kept. Passing 1 instead of 2
// makes input() open the file again. Since the file has been removed, that open fails with exit
// code 8 on unit 1.
TEST(LocationColumn, LaterLocationsDoNotReadTheMonthlySeriesFileAgain) {
  // Gone after the first location, the file is not missed; a number of records other than the one
  // kept reads it anew.
  ScratchFolder folder;
  put_file("tab_char.txt", "\t\r\n");
  put_file("tempmonthly.ser", crlf({"11 12", "2001 1 1.0 2.0", "2001 2 3.0 4.0"}));
  put_file("ms_temp.txt", "");
  const Text<30> name("tempmonthly.ser");
  MonthlyValues kept;
  InProcessResult r = run_in_process([&] {
    input(1, 2, 2, name, &kept);
    // Removing the file between the calls proves that the second location is served entirely from
    // kept.
    std::remove("tempmonthly.ser");
    input(2, 2, 2, name, &kept);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(get_file("ms_temp.txt"), crlf({"     12", "2001\t 1\t    2.0", "2001\t 2\t    4.0"})));
  r = run_in_process([&] { input(2, 2, 1, name, &kept); });
  EXPECT_EQ(r.exit_code, 8);
  const std::string missing = "The value of the STATUS specifier in an OPEN statement does not match the file status";
  EXPECT_TRUE(same_bytes(r.err, crlf({missing + " (unit= 1)."}) + kPause));
}

class IndexTableTest : public ::testing::Test {
 protected:
  std::unique_ptr<IndexTable> table = std::make_unique<IndexTable>();
  ScratchFolder folder;

  // Writes the content as "ms.ti" and reads it into the fixture's table, so each test can inspect
  // every field afterwards.
  InProcessResult read(const std::string& content, std::int32_t run_count) {
    put_file("ms.ti", content);
    return run_in_process([&] { read_index_table("ms.ti", run_count, *table); });
  }
};

// The layout read is the location number line, two lines passed unread, then rows of year, month
// and one value per run length. values[row][column] holds, for example, -99.0 as the second value
// of the second row.
TEST_F(IndexTableTest, RowsToTheEndOfTheFile) {
  InProcessResult r = read(crlf({"   4711", "Calibration period:2002-2003", "Length:      1      3", "2001  1  -1.50 -99.00",
                                 "", "2001  2  -1.50 -99.00", ""}),
                           2);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(table->location, 4711);
  EXPECT_EQ(table->rows, 2);  // empty lines are passed over and not counted
  EXPECT_EQ(table->month[1], 2);
  EXPECT_EQ(table->values[1][1], -99.0f);
}

// " 815 x" yields 815, with the rest of that line ignored. month[0] == 3 shows that the two
// well-formed lines after it were passed over, not counted as rows.
TEST_F(IndexTableTest, LocationNumberFromTheFirstLineThatHoldsOne) {
  // The two lines after the location number are passed whatever they hold; a row cut short by the
  // end of the file is not counted.
  InProcessResult r = read(crlf({"", "  815 x", "2001 1 9.0 9.0", "2001 2 9.0 9.0", "2001 3 1.0 2.0"}) + "2001 4 1.0", 2);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(table->location, 815);
  EXPECT_EQ(table->rows, 1);
  EXPECT_EQ(table->month[0], 3);
}

// With a run count of 0, a row is just year and month, and the "Length:" line is passed over like
// any other.
TEST_F(IndexTableTest, NoRunLengthsReadsYearAndMonth) {
  InProcessResult r = read(crlf({"   1", "c", "Length:", "2001  1", "2001  2"}), 0);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(table->rows, 2);
}

TEST_F(IndexTableTest, Failures) {
  struct Case {
    const char* name;
    std::string content;
    int exit_code;
    std::string first_line;
  };
  const Case cases[] = {
      {"no value", crlf({"", ""}), 12, "An endfile record was detected in a READ statement (unit= 3)."},
      {"one line after the number", crlf({"   1", "c"}), 12, "An endfile record was detected in a READ statement (unit= 3)."},
      // A value of -100.00 fills its columns and joins the month before it.
      {"value of -100.00", crlf({"   1", "c", "l", "2001  1-100.00"}), 4,
       "Invalid decimal character - was detected (unit= 3)."},
      {"infinite value", crlf({"   1", "c", "l", "2001  1Inf    "}), 4, "Invalid decimal character I was detected (unit= 3)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessResult r = read(c.content, 1);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // Only the first line of the error output is compared. The lines after it, such as the echoed
    // record and the pause, are left out of this check.
    EXPECT_EQ(r.err.substr(0, r.err.find("\r\n")), c.first_line);
  }
}

// 2000 rows fill the table exactly. One more row is a capacity failure with exit code 16, not a
// silent truncation.
TEST_F(IndexTableTest, MoreThan2000RowsIsALimitFailure) {
  std::vector<std::string> lines{"   1", "c", "l"};
  for (int i = 0; i < 2000; ++i) lines.push_back("2001 1 0.5");
  EXPECT_EQ(read(crlf(lines), 1).exit_code, 0);
  EXPECT_EQ(table->rows, 2000);
  lines.push_back("2001 1 0.5");
  InProcessResult r = read(crlf(lines), 1);
  EXPECT_EQ(r.exit_code, 16);
  EXPECT_TRUE(same_bytes(r.err, crlf({"Number of index table rows 2001 exceeds the capacity of 2000."}) + kPause));
}

// A calibration header after its first copy: 29 characters and 11 blanks.
const std::string kCopiedHeader = "Calibration period: 1961-1990" + std::string(11, ' ');

// An index table of location 77 with two rows (January and February 2001) and one column.
std::unique_ptr<IndexTable> two_row_table() {
  // One value per row in column 0. The rows match the two months that the old series files below
  // hold.
  auto t = std::make_unique<IndexTable>();
  t->location = 77;
  t->rows = 2;
  t->year[0] = t->year[1] = 2001;
  t->month[0] = 1;
  t->month[1] = 2;
  t->values[0][0] = 1.25f;
  t->values[1][0] = -0.5f;
  return t;
}

// The old file has one row while the table has two, so reading the second old row meets the end of
// file (exit code 12, unit 1). "work.ser" then holds the header padded to 40 characters, the
// number line with 77 appended in 7 characters, and the one merged row. "ti1.ser" is never
// rewritten.
TEST(SeriesOperations, ColumnAppendToAnOldFileOfOneRowFewer) {
  // The old file and the index series file stay as they were; "work.ser" keeps what was written.
  ScratchFolder folder;
  const std::string old = crlf({"Calibration period: 1961-1990", "           11", "2001 1   3.00"});
  put_file("ti1.ser", old);
  put_file("work.ser", "x\r\n");
  auto t = two_row_table();
  auto w = std::make_unique<SeriesWork>();
  InProcessResult r = run_in_process([&] { column_append(Text<12>("ti1.ser"), 1, *t, 1, *w); });
  EXPECT_EQ(r.exit_code, 12);
  EXPECT_TRUE(same_bytes(r.err, end_message(1)));
  EXPECT_TRUE(same_bytes(get_file("ti1.ser"), old));
  EXPECT_TRUE(same_bytes(get_file("work.ser"), crlf({kCopiedHeader, "           11     77",
                                                     "2001 1   3.00   1.25"})));
}

// Success copies the merged result back over the old file, so "ti1.ser" and "work.ser" must match.
// Only as many old rows as the table has are read. A missing field reads as zero, which gives a
// location number of 0 and a value of 0.00.
TEST(SeriesOperations, OldFilesThatDoNotMatchTheTable) {
  struct Case {
    const char* name;
    std::string old;
    std::string expected;
  };
  const Case cases[] = {
      // Rows after the R-th are not read, and the rewritten file ends after R rows.
      {"more rows than the table", crlf({"Calibration period: 1961-1990", "           11", "2001 1   3.00", "2001 2   4.00", "2001 3   5.00"}),
       crlf({kCopiedHeader, "           11     77", "2001 1   3.00   1.25", "2001 2   4.00  -0.50"})},
      // Fields that a short line lacks read as zero.
      {"short lines", crlf({"Calibration period: 1961-1990", "", "2001 1", "2001 2   4.00"}),
       crlf({kCopiedHeader, "            0     77", "2001 1   0.00   1.25", "2001 2   4.00  -0.50"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    put_file("ti1.ser", c.old);
    put_file("work.ser", "");
    auto t = two_row_table();
    auto w = std::make_unique<SeriesWork>();
    InProcessResult r = run_in_process([&] { column_append(Text<12>("ti1.ser"), 1, *t, 1, *w); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(get_file("ti1.ser"), c.expected));
    EXPECT_TRUE(same_bytes(get_file("work.ser"), c.expected));
  }
}

// Location 201 of 250 is a merge-then-start step. The group file "wor1.ser" is opened first on
// unit 1, and a failure there has exit code 8. Only when that file exists does the run reach an
// open on unit 2.
TEST(SeriesOperations, MergeMeetsAMissingGroupFileFirst) {
  ScratchFolder folder;
  put_file("work.ser", "");
  auto t = two_row_table();
  auto w = std::make_unique<SeriesWork>();
  ColumnStep step;
  step.location = 201;
  step.locations = 250;
  step.run_length = 1;
  step.column = 1;
  InProcessResult r = run_in_process([&] { column_step(step, *t, series_names("spi"), series_names("wor"), *w); });
  EXPECT_EQ(r.exit_code, 8);
  EXPECT_NE(r.err.find("(unit= 1)."), std::string::npos);
  put_file("wor1.ser", "");
  r = run_in_process([&] { column_step(step, *t, series_names("spi"), series_names("wor"), *w); });
  EXPECT_NE(r.err.find("(unit= 2)."), std::string::npos);
}

// Each refusal has exit code 16, and the message names the allowed range. The limit on locations
// here is 10000, one more than the dialogue's 9999.
TEST(SeriesOperations, StepOutsideTheTablesIsRefused) {
  ScratchFolder folder;
  auto t = two_row_table();
  auto w = std::make_unique<SeriesWork>();
  struct Case {
    std::int32_t location, locations, run_length;
    const char* message;
  };
  const Case cases[] = {
      {13, 12, 1, "Location 13 is outside 1 to 12."},
      {0, 12, 1, "Location 0 is outside 1 to 12."},
      {1, 10001, 1, "Number of locations 10001 exceeds the capacity of 10000."},
      {1, 1, 25, "Run length 25 is outside 1 to 24."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ColumnStep step;
    step.location = c.location;
    step.locations = c.locations;
    step.run_length = c.run_length;
    step.column = 1;
    InProcessResult r = run_in_process([&] { column_step(step, *t, series_names("ti"), series_names("wor"), *w); });
    EXPECT_EQ(r.exit_code, 16);
    EXPECT_TRUE(same_bytes(r.err, crlf({c.message}) + kPause));
  }
}

// Each line is the prefix, the 12-character padded name of the run length's series, then the
// destination. Lines follow the order of the lengths as given (12 before 1), between "cd.." and
// ":end".
TEST(CopyBatch, IndexRunTexts) {
  ScratchFolder folder;
  put_file("copycalcselect.bat", "");
  const std::int32_t lengths[] = {12, 1};
  InProcessResult r = run_in_process([&] { write_copy_batch("copy kobrast\\", "kobramund", series_names("spi"), lengths); });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(get_file("copycalcselect.bat"),
                         crlf({"cd..", "copy kobrast\\spi12.ser   kobramund", "copy kobrast\\spi1.ser    kobramund", ":end"})));
}

TEST(IndexComputation, SinglePrecisionMeansAgainstADoubleCalibrationMean) {
  // February of the second worked example: means 0.40000001, 0.89999998 and 2.3499999, calibration
  // mean 1.6249999404 kept in double.
  auto w = std::make_unique<IndexWork>();
  const float january[] = {0.0f, 0.5f, 2.0f};
  const float february[] = {0.8f, 1.3f, 2.7f};
  for (int y = 0; y < 3; ++y) {
    w->monthly[static_cast<std::size_t>(12 * y)] = january[y];
    w->monthly[static_cast<std::size_t>(12 * y + 1)] = february[y];
  }
  const std::int32_t lengths[] = {2};
  index_values(36, 2, 3, lengths, false, *w);
  EXPECT_EQ(w->values[1][0], -1.2249999f);
  EXPECT_EQ(w->values[13][0], -0.72499996f);
  EXPECT_EQ(w->values[25][0], 0.72499996f);
  EXPECT_EQ(w->values[12][0], -0.375f);
  EXPECT_EQ(w->values[0][0], kMissingValue);
}

TEST(IndexComputation, LogarithmStepOfPrecipitation) {
  // A mean of 1.0 or less, a NaN included, enters as 0; above 1.0 its natural logarithm.
  auto w = std::make_unique<IndexWork>();
  const float january[] = {5.0f, 0.6f, 1.0f, 20.0f, std::numeric_limits<float>::quiet_NaN()};
  for (int y = 0; y < 5; ++y) w->monthly[static_cast<std::size_t>(12 * y)] = january[y];
  const std::int32_t lengths[] = {1};
  index_values(60, 1, 1, lengths, true, *w);
  const float ln5 = static_cast<float>(std::log(5.0));
  EXPECT_EQ(w->values[0][0], 0.0f);
  EXPECT_EQ(w->values[12][0], static_cast<float>(0.0 - static_cast<double>(ln5)));
  EXPECT_EQ(w->values[24][0], static_cast<float>(0.0 - static_cast<double>(ln5)));
  EXPECT_EQ(w->values[36][0], static_cast<float>(static_cast<double>(static_cast<float>(std::log(20.0))) - static_cast<double>(ln5)));
  EXPECT_EQ(w->values[48][0], static_cast<float>(0.0 - static_cast<double>(ln5)));
}

}  // namespace
}  // namespace dtk::testing
