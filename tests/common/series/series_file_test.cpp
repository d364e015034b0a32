// Series files: the names of the index series and group files, the arithmetic of the location
// groups, and the column steps on old files that do not match the index table.
#include "series_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "folders.h"
#include "index_table.h"
#include "program_test.h"
#include "record_io.h"
#include "runners.h"

namespace dtk::testing {
namespace {

TEST(SeriesNames, TwelveCharactersPaddedWithBlanks) {
  EXPECT_EQ(series_names("ti")[0].view(), "ti1.ser     ");
  EXPECT_EQ(series_names("pi")[11].view(), "pi12.ser    ");
  EXPECT_EQ(series_names("spi")[23].view(), "spi24.ser   ");
  EXPECT_EQ(series_names("wor")[2].trimmed(), "wor3.ser");
}

TEST(GroupArithmetic, ColumnCases) {
  struct Case {
    std::int32_t i, n;
    ColumnCase expected;
  };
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

// A calibration header after its first copy: 29 characters and 11 blanks.
const std::string kCopiedHeader = "Calibration period: 1961-1990" + std::string(11, ' ');

// An index table of location 77 with two rows (January and February 2001) and one column.
std::unique_ptr<IndexTable> two_row_table() {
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

TEST(SeriesOperations, ColumnAppendToAnOldFileOfOneRowFewer) {
  // The old file and the index series file stay as they were; "work.ser" keeps what was written.
  ScratchFolder folder;
  const std::string old = crlf({"Calibration period: 1961-1990", "           11", "2001 1   3.00"});
  put_file("ti1.ser", old);
  put_file("work.ser", "x\r\n");
  auto t = two_row_table();
  auto w = std::make_unique<SeriesWork>();
  Outcome r = run_in_process([&] { column_append(Text<12>("ti1.ser"), 1, *t, 1, *w); });
  EXPECT_EQ(r.exit_code, 12);
  EXPECT_TRUE(same_bytes(r.err, end_of_file(1)));
  EXPECT_TRUE(same_bytes(get_file("ti1.ser"), old));
  EXPECT_TRUE(same_bytes(get_file("work.ser"), crlf({kCopiedHeader, "           11     77",
                                                     "2001 1   3.00   1.25"})));
}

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
    Outcome r = run_in_process([&] { column_append(Text<12>("ti1.ser"), 1, *t, 1, *w); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(get_file("ti1.ser"), c.expected));
    EXPECT_TRUE(same_bytes(get_file("work.ser"), c.expected));
  }
}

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
  Outcome r = run_in_process([&] { column_step(step, *t, series_names("spi"), series_names("wor"), *w); });
  EXPECT_EQ(r.exit_code, 8);
  EXPECT_NE(r.err.find("(unit= 1)."), std::string::npos);
  put_file("wor1.ser", "");
  r = run_in_process([&] { column_step(step, *t, series_names("spi"), series_names("wor"), *w); });
  EXPECT_NE(r.err.find("(unit= 2)."), std::string::npos);
}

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
    Outcome r = run_in_process([&] { column_step(step, *t, series_names("ti"), series_names("wor"), *w); });
    EXPECT_EQ(r.exit_code, 16);
    EXPECT_TRUE(same_bytes(r.err, crlf({c.message}) + kPause));
  }
}

}  // namespace
}  // namespace dtk::testing
