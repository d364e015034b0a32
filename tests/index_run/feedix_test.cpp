// Feedix run in a folder that holds "tab_char.txt", the run files and a monthly series file of
// eight locations: the location counter it advances, the location it takes, the precipitation floor,
// and the runs that fail after the counter has moved on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index_run_fixture.h"

namespace dtk::testing {
namespace {

const std::string kNumbers = "101 205 1005 77 5 6 7 8888";
const std::string kName = "precmonthly.ser               ";

// Location 1 holds the values the floor has to decide on, in months 1 to 12 of 1961; location 8
// holds 80 + month; the others 0.0.
const std::vector<std::string> kFloorValues{"12.34", "0.5", "0.3", "0.0",  "-99.0", "NaN",
                                            "0.54",  "0.55", "Inf", "0.51", "1234.56", "100000.0"};
// As written with F7.1: not above 0.5 (a NaN included) is 0.5; 0.54 passes and rounds to 0.5, 0.55
// to 0.6; an infinity passes; a value too wide for the field is asterisks.
const std::vector<std::string> kFloorWritten{"   12.3", "    0.5", "    0.5", "    0.5", "    0.5", "    0.5",
                                             "    0.5", "    0.6", "Inf    ", "    0.5", " 1234.6", "*******"};

std::string monthly(bool empty_last_line = false) {
  std::vector<std::string> lines{kNumbers};
  for (int m = 1; m <= 12; ++m) {
    std::string line = "1961 " + std::to_string(m) + " " + kFloorValues[static_cast<std::size_t>(m - 1)];
    for (int j = 2; j <= 7; ++j) line += " 0.0";
    line += " " + std::to_string(80 + m) + ".0";
    lines.push_back(line);
  }
  if (empty_last_line) lines.emplace_back("");
  return crlf(lines);
}

// "ms_precip.txt" for location 1 or 8, with the first `months` month lines.
std::string column(int location, int months) {
  std::vector<std::string> lines{right(location == 1 ? "101" : "8888", 7)};
  for (int m = 1; m <= months; ++m) {
    const std::string value = location == 1 ? kFloorWritten[static_cast<std::size_t>(m - 1)]
                                            : right(std::to_string(80 + m) + ".0", 7);
    lines.push_back("1961\t" + right(std::to_string(m), 2) + "\t" + value);
  }
  return crlf(lines);
}

ProgramCase installation(const std::string& parameters, const std::string& counter,
                         const std::string& series = monthly()) {
  ProgramCase c("feedix");
  c.file("tab_char.txt", "\t\r\n")
      .file("enter.txt", "\r\n")
      .file("spi1.par", parameters)
      .file("spi2.par", counter)
      .file("precmonthly.ser", series)
      .file("ms_precip.txt", kOld)
      .stdin_text("\r\n");
  return c;
}

const std::string kParameters = crlf({"   8  1219611990 2", " 1 3", kName});

TEST(Feedix, FeedsTheNextLocation) {
  struct Feed {
    const char* what;
    std::string parameters;
    std::string counter;
    std::string advanced;
    std::string column;
  };
  const Feed cases[] = {
      {"after Vorseld: location 1, every value through the floor", kParameters, " 0\r\n", " 1", column(1, 12)},
      // The calibration years, the number of run lengths and line 2 play no part.
      {"a counter without its blank, run lengths unreadable",
       crlf({"   8  1219501951xx", "anything at all", kName}), "7\r\n", " 8", column(8, 12)},
      {"no records: the location number only", crlf({"   8   019611990 2", " 1 3", kName}), " 3\r\n", " 4",
       crlf({"     77"})},
  };
  for (const Feed& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = installation(c.parameters, c.counter).run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, kPause));
    r.expect_files({{"spi2.par", crlf({c.advanced})}, {"ms_precip.txt", c.column}});
  }
}

// The counter is written back before the monthly series file is opened, so a run that fails still
// moves it on: the next pass of the run batch file feeds the next location.
TEST(Feedix, FailingRunStillAdvancesTheCounter) {
  struct Failing {
    const char* what;
    std::string parameters;
    std::string counter;
    std::string series;
    int exit_code;
    std::string err;
    std::string advanced;
    std::string column;  // "ms_precip.txt" afterwards
  };
  const Failing cases[] = {
      // The batch file run a second time without Vorseld.
      {"counter beyond the locations", kParameters, " 8\r\n", monthly(), 16,
       failure({"Location counter 9 is outside 1 to 8."}), " 9", kOld},
      {"counter at the largest integer", kParameters, "2147483647\r\n", monthly(), 16,
       failure({"Location counter -2147483648 is outside 1 to 8."}), " -2147483648", kOld},
      {"no monthly series file", crlf({"   8  1219611990 2", " 1 3", "precother.ser"}), " 4\r\n", monthly(), 8,
       missing_file(1), " 5", kOld},
      // The year count took the empty last line for a month: every month is written, then the
      // read of the thirteenth runs past the end of the file.
      {"an empty last line counted as a month", crlf({"   8  1319611990 2", " 1 3", kName}), " 0\r\n",
       monthly(true), 12, end_of_file(1), " 1", column(1, 12)},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = installation(c.parameters, c.counter, c.series).run();
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.err, c.err));
    r.expect_files({{"spi2.par", crlf({c.advanced})}, {"ms_precip.txt", c.column}});
  }
}

// A blank file name on line 3 asks for a name at each of the two openings of the series file.
TEST(Feedix, BlankFileNameAsksForOne) {
  ProgramCase c = installation(crlf({"   8  1219611990 2", " 1 3", "   "}), " 0\r\n");
  c.stdin_text("\nprecmonthly.ser\nPrecMonthly.ser\n");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  const std::string prompt = "Please enter file name\r\n UNIT 1:";
  EXPECT_TRUE(same_bytes(r.out, prompt + prompt + prompt));
  EXPECT_TRUE(same_bytes(r.err, kPause));
  r.expect_files({{"spi2.par", crlf({" 1"})}, {"ms_precip.txt", column(1, 12)}});
}

}  // namespace
}  // namespace dtk::testing
