// Runs of Calorix that end early: a missing or short file at each step, the empty last line of the
// monthly series file, an index value too wide for the index table, and input beyond the tables,
// which is refused before any file is written. Each case states the message, the exit code and
// exactly which files the run leaves changed.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "monthly_fixture.h"

namespace dtk::testing {
namespace {

const std::string kMissing = "The value of the STATUS specifier in an OPEN statement does not match the file status";
const std::string kEnd = "An endfile record was detected in a READ statement";

std::string message(const std::string& text, int unit) {
  return crlf({text + " (unit=" + right(std::to_string(unit), 2) + ")."}) + kPause;
}

// What the run has written when it fails at each step of the one-location run of example 1.
std::map<std::string, std::string> written(const std::vector<std::string>& names) {
  const std::map<std::string, std::string> full = one_location_files(kCalorixFiles, example1());
  std::map<std::string, std::string> files;
  for (const std::string& name : names) {
    if (name == "reset") {
      for (const auto& [n, content] : reset_files(kCalorixFiles)) files[n] = content;
    } else {
      files[name] = full.at(name);
    }
  }
  return files;
}

TEST(MonthlyIndexFailures, MissingAndShortFiles) {
  const OneLocation loc = example1();
  const std::string summary = run_summary(loc);
  struct Case {
    const char* name;
    std::set<std::string> omit;
    std::map<std::string, std::string> replace;
    int exit_code;
    std::string err;
    bool before_wait;
    std::vector<std::string> written;  // files as the full run writes them; "reset": the 24 index series files
  };
  const Case cases[] = {
      {"no spi.par", {"spi.par"}, {}, 8, message(kMissing, 1), true, {}},
      {"spi.par of one line", {}, {{"spi.par", crlf({"     1  2001  2003"})}}, 12, message(kEnd, 1), true, {}},
      {"no monthly series file", {"tempmonthly.ser"}, {}, 8, message(kMissing, 1), false, {}},
      {"monthly series file of its first line only", {}, {{"tempmonthly.ser", crlf({"4711"})}}, 12, message(kEnd, 1), false, {}},
      {"no ti.par", {"ti.par"}, {}, 8, message(kMissing, 1), false, {}},
      {"no tab_char.txt", {"tab_char.txt"}, {}, 8, message(kMissing, 10), false, {"ti.par", "reset"}},
      {"empty tab_char.txt", {}, {{"tab_char.txt", ""}}, 12, message(kEnd, 10), false, {"ti.par", "reset"}},
      {"no ms_temp.txt", {"ms_temp.txt"}, {}, 8, message(kMissing, 2), false, {"ti.par", "reset"}},
      {"no ms.ti", {"ms.ti"}, {}, 8, message(kMissing, 2), false, {"ti.par", "reset", "ms_temp.txt"}},
      {"no copycalcselect.bat", {"copycalcselect.bat"}, {}, 8, message(kMissing, 1), false,
       {"ti.par", "reset", "ms_temp.txt", "ms.ti", "ti1.ser", "ti3.ser"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramCase p = installation(kCalorixFiles, monthly_series(loc), c.omit);
    if (!c.omit.count("spi.par")) p.file("spi.par", summary);
    for (const auto& [name, content] : c.replace) p.file(name, content);
    p.stdin_text("y\n");
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.out, c.before_wait ? console_before_wait(kCalorixFiles) : console_with_summary(kCalorixFiles)));
    EXPECT_TRUE(same_bytes(r.err, c.err));
    r.expect_files(written(c.written));
  }
}

TEST(MonthlyIndexFailures, ConsoleEndsBeforeAnAnswer) {
  // Standard input ends at the yes/no question, or in the middle of the dialogue: the end of file on
  // unit 5, before any file is written.
  const OneLocation loc = example1();
  const std::string dialogue_cut = crlf({"", "", "", kCalorixFiles.banner, "", "",
                                         "May be used the SPI parametrization? (y(es),n(o))", "", "Number of locations?", "",
                                         "Beginning of calibration period?", "", "End of calibration period?", ""});
  struct Case {
    const char* input;
    std::string out;
  };
  const Case cases[] = {{"", console_before_wait(kCalorixFiles)}, {"n\n1\n2002\n\n", dialogue_cut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ProgramCase p = installation(kCalorixFiles, monthly_series(loc));
    p.file("spi.par", run_summary(loc)).stdin_text(c.input);
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 12);
    EXPECT_TRUE(same_bytes(r.out, c.out));
    EXPECT_TRUE(same_bytes(r.err, message(kEnd, 5)));
    r.expect_files({});
  }
}

TEST(MonthlyIndexFailures, MissingIndexSeriesFileInTheReset) {
  // The files before it in the order 1 to 24 are already reset.
  const OneLocation loc = example1();
  ProgramCase p = installation(kCalorixFiles, monthly_series(loc), {"ti7.ser"});
  p.file("spi.par", run_summary(loc)).stdin_text("y\n");
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 8);
  EXPECT_TRUE(same_bytes(r.err, message(kMissing, 1)));
  std::map<std::string, std::string> files = written({"ti.par"});
  for (int k = 1; k <= 6; ++k) files[series_name("ti", k)] = "\r\n";
  r.expect_files(files);
}

TEST(MonthlyIndexFailures, MissingScratchFileAtTheSecondLocation) {
  // Location 1 is complete in every file; location 2 has its column file and index table, and its
  // column append stops at the open of "work.ser".
  const OneLocation loc = example1();
  std::vector<std::string> two{"4711 4712"};
  for (std::size_t m = 0; m < loc.monthly.size(); ++m) {
    two.push_back(std::to_string(2001 + m / 12) + " " + std::to_string(m % 12 + 1) + " " + loc.monthly[m] + " " +
                  loc.monthly[m]);
  }
  ProgramCase p = installation(kCalorixFiles, crlf(two), {"work.ser"});
  p.file("spi.par", crlf({"     2  2001  2003", "  2002  2003  2  1  3"})).stdin_text("y\n");
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 8);
  EXPECT_TRUE(same_bytes(r.err, message(kMissing, 2)));
  OneLocation second = loc;
  second.number = "4712";
  const std::map<std::string, std::string> of_second = one_location_files(kCalorixFiles, second);
  std::map<std::string, std::string> files =
      written({"reset", "ti1.ser", "ti3.ser", "copycalcselect.bat"});
  files["ti.par"] = crlf({"     2  2001  2003"});
  files["ms_temp.txt"] = of_second.at("ms_temp.txt");
  files["ms.ti"] = of_second.at("ms.ti");
  r.expect_files(files);
}

TEST(MonthlyIndexFailures, EmptyLastLineOfTheMonthlySeries) {
  // The year count takes the empty line for one more month of year 0; the location extraction passes
  // over it and runs past the end of the file at the first location, after the reset.
  const OneLocation loc = example1();
  ProgramCase p = installation(kCalorixFiles, monthly_series(loc) + "\r\n");
  p.file("spi.par", run_summary(loc)).stdin_text("y\n");
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 12);
  EXPECT_TRUE(same_bytes(r.out, console_with_summary(kCalorixFiles)));
  EXPECT_TRUE(same_bytes(r.err, message(kEnd, 1)));
  std::map<std::string, std::string> files = written({"reset", "ms_temp.txt"});
  files["ti.par"] = crlf({"     1  2001     0"});
  r.expect_files(files);
}

TEST(MonthlyIndexFailures, IndexValueTooWideForTheIndexTable) {
  // 1500.00 fills its seven columns and runs into the month before it: the index table cannot be
  // read back, and the run stops before any series file is opened.
  OneLocation loc = example1();
  loc.monthly.assign(36, "0.0");
  loc.monthly[12] = "1500.0";
  loc.monthly[24] = "-1500.0";
  loc.run_lengths = {1};
  ProgramCase p = installation(kCalorixFiles, monthly_series(loc));
  p.file("spi.par", run_summary(loc)).stdin_text("y\n");
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(same_bytes(r.err, crlf({"Invalid decimal character . was detected (unit= 3).",
                                      "(the relative position causing an error in a record = 11)", "2002  11500.00",
                                      "           ?"}) +
                                    kPause));
  std::map<std::string, std::string> files = written({"reset"});
  files["ti.par"] = crlf({"     1  2001  2003"});
  files["ms_temp.txt"] = one_location_files(kCalorixFiles, loc).at("ms_temp.txt");
  files["ms.ti"] = r.file("ms.ti");
  r.expect_files(files);
  EXPECT_NE(r.file("ms.ti").find("\r\n2002  11500.00\r\n"), std::string::npos);
}

std::string limit(const std::string& text) { return crlf({text}) + kPause; }

std::string summary_line2(int count, const std::string& each) {
  std::string line = "  2002  2003" + right(std::to_string(count), 3);
  for (int i = 0; i < count; ++i) line += each;
  return line;
}

TEST(MonthlyIndexFailures, InputBeyondTheTablesIsRefusedBeforeAnyFileIsWritten) {
  const OneLocation loc = example1();
  std::vector<std::string> dialogue_head{"", "", "", kCalorixFiles.banner, "", "",
                                         "May be used the SPI parametrization? (y(es),n(o))", "", "Number of locations?", ""};
  std::vector<std::string> up_to_run_lengths = dialogue_head;
  for (const char* q : {"Beginning of calibration period?", "", "End of calibration period?", "",
                        "Specify number of run lengths:", ""}) {
    up_to_run_lengths.emplace_back(q);
  }
  std::vector<std::string> up_to_second = up_to_run_lengths;
  up_to_second.emplace_back("   Specify  1. run length:");
  up_to_second.emplace_back("   Specify  2. run length:");

  std::vector<std::string> records_2001{"4711"};
  for (int r = 0; r < 2001; ++r) records_2001.push_back(std::to_string(2001 + r / 12) + " " + std::to_string(r % 12 + 1) + " 1.0");

  struct Case {
    const char* name;
    std::string summary;  // empty: no "spi.par"
    std::string input;
    std::string monthly;  // empty: example 1
    std::string out;
    std::string err;
  };
  const std::string before_wait = console_before_wait(kCalorixFiles);
  const std::string after_wait = console_with_summary(kCalorixFiles);
  const Case cases[] = {
      {"10001 locations", crlf({" 10001  2001  2003", "  2002  2003  1  1"}), "y\n", "", before_wait,
       limit("Number of locations 10001 exceeds the capacity of 10000.")},
      {"25 run lengths", crlf({"     1  2001  2003", summary_line2(25, "  1")}), "y\n", "", before_wait,
       limit("Number of run lengths 25 exceeds the capacity of 24.")},
      // More than the 30 entries of the run-length list: refused before the list is filled.
      {"31 run lengths", crlf({"     1  2001  2003", summary_line2(31, "  1")}), "y\n", "", before_wait,
       limit("Number of run lengths 31 exceeds the capacity of 24.")},
      // Three announced, two given: the third reads 0.
      {"short line 2", crlf({"     1  2001  2003", "  2002  2003  3  1  3"}), "y\n", "", before_wait,
       limit("Run length 0 is outside 1 to 24.")},
      {"run length 25 in spi.par", crlf({"     1  2001  2003", "  2002  2003  2  1 25"}), "y\n", "", before_wait,
       limit("Run length 25 is outside 1 to 24.")},
      {"10001 locations at the console", "", "n\n10001\n", "", crlf(dialogue_head),
       limit("Number of locations 10001 exceeds the capacity of 10000.")},
      {"25 run lengths at the console", "", "n\n1\n2002\n2003\n25\n", "", crlf(up_to_run_lengths),
       limit("Number of run lengths 25 exceeds the capacity of 24.")},
      {"run length 25 at the console", "", "n\n1\n2002\n2003\n2\n1\n25\n", "", crlf(up_to_second),
       limit("Run length 25 is outside 1 to 24.")},
      {"2001 records", run_summary(loc), "y\n", crlf(records_2001), after_wait,
       limit("Number of records 2001 exceeds the capacity of 2000.")},
      {"calibration before the series", crlf({"     1  2001  2003", "  1950  1990  1  1"}), "y\n", "", after_wait,
       limit("Calibration period 1950-1990 is not within the whole years 2001-2003 of the series.")},
      {"calibration after the last whole year", crlf({"     1  2001  2003", "  2002  2004  1  1"}), "y\n", "", after_wait,
       limit("Calibration period 2002-2004 is not within the whole years 2001-2003 of the series.")},
      {"calibration ending before it begins", crlf({"     1  2001  2003", "  2003  2002  1  1"}), "y\n", "", after_wait,
       limit("Calibration period 2003-2002 ends before it begins.")},
      {"no whole year", crlf({"     1  2001  2003", "  2001  2001  1  1"}), "y\n",
       crlf({"4711", "2001 1 1.0", "2001 2 1.0"}), after_wait,
       limit("Calibration period 2001-2001 is not within the whole years of the series, which has none.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramCase p = installation(kCalorixFiles, c.monthly.empty() ? monthly_series(loc) : c.monthly);
    if (!c.summary.empty()) p.file("spi.par", c.summary);
    p.stdin_text(c.input);
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 16);
    EXPECT_TRUE(same_bytes(r.out, c.out));
    EXPECT_TRUE(same_bytes(r.err, c.err));
    r.expect_files({});
  }
}

TEST(MonthlyIndexFailures, NoLocationsLeaveTheCalibrationUnchecked) {
  // With no location to compute, the run goes on: the one-line file and the reset, nothing more.
  ProgramCase p = installation(kCalorixFiles, monthly_series(example1()));
  p.file("spi.par", crlf({"     0  2001  2003", "  1950  1990  1  1"})).stdin_text("y\n");
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, console_with_summary(kCalorixFiles)));
  EXPECT_TRUE(same_bytes(r.err, kPause));
  std::map<std::string, std::string> files = reset_files(kCalorixFiles);
  files["ti.par"] = crlf({"     0  2001  2003"});
  r.expect_files(files);
}

}  // namespace
}  // namespace dtk::testing
