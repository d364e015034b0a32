// Run settings: the year count of a series file, the run summary file as Vorseld writes it, and
// the run dialogue within the index run's limits.
#include "run_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "folders.h"
#include "program_test.h"
#include "runners.h"

namespace dtk::testing {
namespace {

TEST(YearCount, FirstAndLastYearAndRecords) {
  struct Case {
    const char* name;
    std::string file;
    std::int32_t first, last, records;
  };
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
    std::int32_t first = 0, last = 77, records = 0;
    Outcome r = run_in_process([&] { count_years(1, "series.ser", first, last, records); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(records, c.records);
  }
}

TEST(YearCount, NoMonthLineIsTheEndOfTheFile) {
  ScratchFolder folder;
  put_file("series.ser", crlf({"ids"}));
  std::int32_t first = 0, last = 0, records = 0;
  Outcome r = run_in_process([&] { count_years(1, "series.ser", first, last, records); });
  EXPECT_EQ(r.exit_code, 12);
  EXPECT_TRUE(same_bytes(r.err, end_of_file(1)));
}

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
  Outcome r = run_in_process([&] {
    write_run_summary(written);
    read_run_summary(read);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(get_file("spi.par"), crlf({"   250  1961  2000", "  1961  1990  3  1  3 12"})));
  EXPECT_EQ(read.locations, 250);
  EXPECT_EQ(read.cal_end, 1990);
  ASSERT_EQ(read.used_run_lengths().size(), 3u);
  EXPECT_EQ(read.used_run_lengths()[2], 12);
}

TEST(RunDialogue, IndexRunLimits) {
  // The index run holds 20 run lengths: the 21st is refused before the first run-length question.
  ScratchFolder folder;
  RunSettings s;
  Outcome r = run_in_process([&] { ask_run_dialogue(s, RunLimits{9999, 20}); }, "5\n1961\n1990\n21\n");
  EXPECT_EQ(r.exit_code, 16);
  EXPECT_TRUE(same_bytes(r.err, crlf({"Number of run lengths 21 exceeds the capacity of 20."}) + kPause));
  EXPECT_EQ(r.out.find("Specify  1."), std::string::npos);
  Outcome many = run_in_process([&] { ask_run_dialogue(s, RunLimits{9999, 20}); }, "10000\n");
  EXPECT_TRUE(same_bytes(many.err, crlf({"Number of locations 10000 exceeds the capacity of 9999."}) + kPause));
}

}  // namespace
}  // namespace dtk::testing
