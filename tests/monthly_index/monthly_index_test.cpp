// Calorix and Pluvix's location extraction, in-process.
#include "monthly_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "folders.h"
#include "program_test.h"
#include "runners.h"
#include "text.h"

namespace dtk::testing {
namespace {

TEST(LocationColumn, InputWritesOnlyTheLastLocation) {
  ScratchFolder folder;
  put_file("tab_char.txt", "\t\r\n");
  put_file("tempmonthly.ser", crlf({"11 12", "2001 1 1.0 2.0", "2001 2 3.0 4.0"}));
  put_file("ms_temp.txt", "");
  Outcome r = run_in_process([&] {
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
    MonthlyValues kept;
    for (std::int32_t k = 1; k <= c.locations; ++k) {
      SCOPED_TRACE("location " + std::to_string(k));
      put_file("ms_temp.txt", "");
      EXPECT_EQ(run_in_process([&] { input(k, c.locations, c.records, name, &kept); }).exit_code, 0);
      EXPECT_TRUE(same_bytes(get_file("ms_temp.txt"), read_alone[static_cast<std::size_t>(k - 1)]));
    }
  }
}

TEST(LocationColumn, LaterLocationsDoNotReadTheMonthlySeriesFileAgain) {
  // Gone after the first location, the file is not missed; a number of records other than the one
  // kept reads it anew.
  ScratchFolder folder;
  put_file("tab_char.txt", "\t\r\n");
  put_file("tempmonthly.ser", crlf({"11 12", "2001 1 1.0 2.0", "2001 2 3.0 4.0"}));
  put_file("ms_temp.txt", "");
  const Text<30> name("tempmonthly.ser");
  MonthlyValues kept;
  Outcome r = run_in_process([&] {
    input(1, 2, 2, name, &kept);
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

}  // namespace
}  // namespace dtk::testing
