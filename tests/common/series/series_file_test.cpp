// Series files: the names of the index series and group files, the arithmetic of the location
// groups, and the column steps on old files that do not match the index table.
#include "series_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// The invalid-character failure on `unit` at `position` of `line`, with the pause.
std::string invalid_character(char c, int unit, std::size_t position, const std::string& line) {
  return failure({"Invalid decimal character " + std::string(1, c) + " was detected (unit= " + std::to_string(unit) + ").",
                  "(the relative position causing an error in a record = " + std::to_string(position) + ")", line,
                  std::string(position, ' ') + "?"});
}

// A series file with the header given, the numbers 11, 12, ... and one row per entry of `rows`, in
// January, February, ... 2001, each with the fields given.
std::string series_file(const std::string& header, int columns, const std::vector<std::string>& rows) {
  std::string numbers = "      ";
  for (int j = 0; j < columns; ++j) numbers += right(std::to_string(11 + j), 7);
  std::vector<std::string> lines{header, numbers};
  for (std::size_t t = 0; t < rows.size(); ++t) lines.push_back("2001" + right(std::to_string(t + 1), 2) + rows[t]);
  return crlf(lines);
}

// An index table of location 77 with one column and the values given, from January 2001.
std::unique_ptr<IndexTable> table_of(const std::vector<float>& values) {
  auto t = std::make_unique<IndexTable>();
  t->location = 77;
  t->rows = static_cast<std::int32_t>(values.size());
  for (std::size_t r = 0; r < values.size(); ++r) {
    t->year[r] = 2001;
    t->month[r] = static_cast<std::int32_t>(r + 1);
    t->values[r][0] = values[r];
  }
  return t;
}

// Rows of twenty fields where a field of another form than the writer's stands among the carried
// ones at the edges of the groups that are checked at once, a row a field short, infinities and
// NaNs: each field of another form comes out as reading and writing it gives, and the new column's
// infinities and NaNs in their own forms.
constexpr int kKept = 20;

TEST(SeriesOperations, FieldsOfOtherFormsAmongCarriedOnes) {
  auto row_of = [](const std::map<int, std::string>& odd, int fields = kKept) {
    std::string row;
    for (int k = 0; k < fields; ++k) row += odd.count(k) ? odd.at(k) : f72(100 * k + k - 1000);
    return row;
  };
  const std::vector<std::string> old_rows = {
      row_of({{0, "  1.5  "}, {7, "inf    "}, {8, " -NaN  "}, {9, "  -0.00"}, {15, "    .5 "}, {16, "  01.50"}, {19, "  1.5+1"}}),
      row_of({}, kKept - 1),
      row_of({}),
      row_of({{6, "Inf    "}, {7, "-Inf   "}, {8, "NaN    "}, {9, "-NaN   "}}),
  };
  const std::vector<std::string> new_rows = {
      row_of({{0, "   1.50"}, {7, "Inf    "}, {8, "-NaN   "}, {9, "   0.00"}, {15, "   0.50"}, {16, "   1.50"}, {19, "  15.00"}}) + "-Inf   ",
      row_of({}, kKept - 1) + "   0.00" + "Inf    ",
      row_of({}) + "NaN    ",
      row_of({{6, "Inf    "}, {7, "-Inf   "}, {8, "NaN    "}, {9, "-NaN   "}}) + "-NaN   ",
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto t = table_of({-inf, inf, nan, -nan});
  ScratchFolder folder;
  put_file("ti1.ser", series_file("Calibration period: 1961-1990", kKept, old_rows));
  put_file("work.ser", kOld);
  auto w = std::make_unique<SeriesWork>();
  Outcome r = run_in_process([&] { column_append(Text<12>("ti1.ser"), kKept, *t, 1, *w); });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, kPause));
  std::string expected = series_file(kCopiedHeader, kKept, new_rows);
  expected.replace(expected.find("\r\n", expected.find("\r\n") + 2), 0, "     77");
  EXPECT_TRUE(same_bytes(get_file("ti1.ser"), expected));
  EXPECT_TRUE(same_bytes(get_file("work.ser"), expected));
}

// A field that does not read stops a row's reading at its place, as anywhere else, also at the edge
// of a group: the invalid-character failure on the unit of the file read, and the scratch file
// holds the rows before.
TEST(SeriesOperations, FieldThatDoesNotReadAtAGroupEdge) {
  for (int place : {7, 8, 9, 16}) {
    SCOPED_TRACE("field " + std::to_string(place));
    std::string bad_row;
    for (int k = 0; k < 20; ++k) bad_row += k == place ? "  1,5  " : "   1.00";
    ScratchFolder folder;
    const std::string old = series_file("Calibration period: 1961-1990", 20, {std::string(140, ' '), bad_row});
    put_file("ti1.ser", old);
    put_file("work.ser", kOld);
    auto t = table_of({0.5f, 0.25f});
    auto w = std::make_unique<SeriesWork>();
    Outcome r = run_in_process([&] { column_append(Text<12>("ti1.ser"), 20, *t, 1, *w); });
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(same_bytes(r.err, invalid_character(',', 1, 6 + 7 * place + 3, "2001 2" + bad_row)));
    EXPECT_TRUE(same_bytes(get_file("ti1.ser"), old));
    std::string zeros;
    for (int k = 0; k < 20; ++k) zeros += "   0.00";
    std::string numbers = "      ";
    for (int j = 0; j < 20; ++j) numbers += right(std::to_string(11 + j), 7);
    EXPECT_TRUE(same_bytes(get_file("work.ser"), crlf({kCopiedHeader, numbers + "     77", "2001 1" + zeros + "   0.50"})));
  }
}

// What a first pass writes as asterisks, a location number or a value too wide for its field, does
// not read back: the way back from the scratch file fails on it with the invalid-character failure
// on the scratch file's unit, and the file written back holds the lines written before it.
TEST(SeriesOperations, AsterisksInTheScratchFileFailTheWayBack) {
  const std::string header = "Calibration period: 1961-1990";
  struct Case {
    const char* what;
    bool merge;               // the merge at the last location, else a column append
    std::int32_t location;    // of the index table
    float second_value;       // of the index table's column
    std::string group_row_2;  // the group file's second row (a merge)
    int unit;                 // of the scratch file on the way back
    std::string failing_line;
    std::size_t position;
    int lines_kept;           // of the file written back (0: it keeps its older content)
  } cases[] = {
      // The location numbers are read before anything is written: the file keeps its older content.
      {"a location number of eight digits", false, 12345678, -0.5f, "", 2, "           11*******", 13, 0},
      {"a value of five integer digits", false, 77, 12345.0f, "", 2, "2001 2   4.00*******", 13, 3},
      {"a field that reads as 1.5E9", true, 77, 0.0f, "   2.00  1.5+9", 1, "2001 2   4.00   2.00*******", 20, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string index = series_file(header, 1, {"   3.00", "   4.00"});
    put_file("ti1.ser", index);
    put_file("wor1.ser", series_file(header, 2, {"   1.00   1.00", c.group_row_2}));
    put_file("work.ser", kOld);
    auto t = table_of({1.25f, c.second_value});
    t->location = c.location;
    auto w = std::make_unique<SeriesWork>();
    Outcome r = run_in_process([&] {
      if (c.merge) {
        merge_at_last(Text<12>("wor1.ser"), Text<12>("ti1.ser"), 1, 2, *t, *w);
      } else {
        column_append(Text<12>("ti1.ser"), 1, *t, 1, *w);
      }
    });
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(same_bytes(r.err, invalid_character('*', c.unit, c.position, c.failing_line)));
    const std::string scratch = get_file("work.ser");
    EXPECT_NE(scratch.find(c.failing_line + "\r\n"), std::string::npos) << "the scratch file is not written in full";
    std::size_t kept = 0;
    for (int k = 0; k < c.lines_kept; ++k) kept = scratch.find("\r\n", kept) + 2;
    EXPECT_TRUE(same_bytes(get_file("ti1.ser"), c.lines_kept > 0 ? scratch.substr(0, kept) : index));
  }
}

// Every copy writes the header as 40 characters, padded or cut, and the way back keeps them.
TEST(SeriesOperations, HeaderOfFortyCharacters) {
  const std::string long_header = "Calibration period: 1961-1990, kept by the copy step";
  for (const std::string& header : {std::string("Calibration period: 1961-1990"), std::string(), long_header}) {
    SCOPED_TRACE(header);
    ScratchFolder folder;
    put_file("ti1.ser", series_file(header, 1, {"   3.00"}));
    put_file("work.ser", kOld);
    auto t = table_of({1.25f});
    auto w = std::make_unique<SeriesWork>();
    Outcome r = run_in_process([&] { column_append(Text<12>("ti1.ser"), 1, *t, 1, *w); });
    EXPECT_EQ(r.exit_code, 0);
    const std::string expected = crlf({left(header.substr(0, std::min<std::size_t>(header.size(), 40)), 40),
                                       "           11     77", "2001 1   3.00   1.25"});
    EXPECT_TRUE(same_bytes(get_file("ti1.ser"), expected));
    EXPECT_TRUE(same_bytes(get_file("work.ser"), expected));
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
