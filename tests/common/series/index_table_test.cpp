// Reading the current index table: its rows to the end of the file, the location number, its
// failures and its capacity.
#include "index_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "folders.h"
#include "program_test.h"
#include "runners.h"

namespace dtk::testing {
namespace {

class IndexTableTest : public ::testing::Test {
 protected:
  std::unique_ptr<IndexTable> table = std::make_unique<IndexTable>();
  ScratchFolder folder;

  Outcome read(const std::string& content, std::int32_t run_count) {
    put_file("ms.ti", content);
    return run_in_process([&] { read_index_table("ms.ti", run_count, *table); });
  }
};

TEST_F(IndexTableTest, RowsToTheEndOfTheFile) {
  Outcome r = read(crlf({"   4711", "Calibration period:2002-2003", "Length:      1      3", "2001  1  -1.50 -99.00",
                                 "", "2001  2  -1.50 -99.00", ""}),
                           2);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(table->location, 4711);
  EXPECT_EQ(table->rows, 2);  // empty lines are passed over and not counted
  EXPECT_EQ(table->month[1], 2);
  EXPECT_EQ(table->values[1][1], -99.0f);
}

TEST_F(IndexTableTest, LocationNumberFromTheFirstLineThatHoldsOne) {
  // The two lines after the location number are passed whatever they hold; a row cut short by the
  // end of the file is not counted.
  Outcome r = read(crlf({"", "  815 x", "2001 1 9.0 9.0", "2001 2 9.0 9.0", "2001 3 1.0 2.0"}) + "2001 4 1.0", 2);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(table->location, 815);
  EXPECT_EQ(table->rows, 1);
  EXPECT_EQ(table->month[0], 3);
}

TEST_F(IndexTableTest, NoRunLengthsReadsYearAndMonth) {
  Outcome r = read(crlf({"   1", "c", "Length:", "2001  1", "2001  2"}), 0);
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
    Outcome r = read(c.content, 1);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err.substr(0, r.err.find("\r\n")), c.first_line);
  }
}

TEST_F(IndexTableTest, MoreThan2000RowsIsALimitFailure) {
  std::vector<std::string> lines{"   1", "c", "l"};
  for (int i = 0; i < 2000; ++i) lines.push_back("2001 1 0.5");
  EXPECT_EQ(read(crlf(lines), 1).exit_code, 0);
  EXPECT_EQ(table->rows, 2000);
  lines.push_back("2001 1 0.5");
  Outcome r = read(crlf(lines), 1);
  EXPECT_EQ(r.exit_code, 16);
  EXPECT_TRUE(same_bytes(r.err, crlf({"Number of index table rows 2001 exceeds the capacity of 2000."}) + kPause));
}

}  // namespace
}  // namespace dtk::testing
