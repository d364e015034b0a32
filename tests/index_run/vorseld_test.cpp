// Vorseld run in a folder that holds "precmonthly.ser" and an older, longer content in every file it
// writes: the run summary, run parameter and location counter files, the run batch file, the 24
// index series files and the copy batch file, each compared byte for byte; then the settings it
// refuses before it writes anything.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index_run_fixture.h"

namespace dtk::testing {
namespace {

const std::string kCalculatorTail = "  <MS_precip.txt >MS.spi";
const std::string kSeriesName = "precmonthly.ser               ";  // 30 characters

// A monthly series file of `months` month lines from January of `first_year`, with two locations;
// the year count looks only at the years.
std::string monthly(int first_year, int months, bool empty_last_line = false) {
  std::vector<std::string> lines{"101 102"};
  for (int r = 0; r < months; ++r) {
    lines.push_back(std::to_string(first_year + r / 12) + " " + std::to_string(r % 12 + 1) + " 12.5 0.0");
  }
  if (empty_last_line) lines.emplace_back("");
  return crlf(lines);
}

std::vector<std::string> output_files() {
  std::vector<std::string> names{"spi.par", "spi1.par", "spi2.par", "cyclix.bat", "copycalcselect.bat"};
  for (int k = 1; k <= 24; ++k) names.push_back(spi_name(k));
  return names;
}

ProgramCase installation(const std::string& series) {
  ProgramCase c("vorseld");
  c.file("precmonthly.ser", series);
  for (const std::string& name : output_files()) c.file(name, kOld);
  return c;
}

// The dialogue answers: locations, calibration, then the run lengths.
std::string answers(int locations, int cal_begin, int cal_end, const std::vector<int>& lengths) {
  std::string s = std::to_string(locations) + "\n" + std::to_string(cal_begin) + "\n" + std::to_string(cal_end) + "\n" +
                  std::to_string(lengths.size()) + "\n";
  for (int k : lengths) s += std::to_string(k) + "\n";
  return s;
}

// The console up to and including the question for run length `asked`; with `all_questions` false
// it stops after the question for the number of locations.
std::vector<std::string> console_lines(int asked, bool all_questions = true) {
  std::vector<std::string> lines{"", "", "", "INPUT file: PrecMonthly.ser", "", ""};
  const std::vector<std::string> questions{"Number of locations?", "Beginning of calibration period?",
                                           "End of calibration period?", "Specify number of run lengths:"};
  for (std::size_t q = 0; q < (all_questions ? questions.size() : 1); ++q) {
    lines.push_back(questions[q]);
    lines.emplace_back("");
  }
  for (int i = 1; i <= asked; ++i) lines.push_back("   Specify " + right(std::to_string(i), 2) + ". run length:");
  return lines;
}

std::string console(int run_lengths) {
  std::vector<std::string> lines = console_lines(run_lengths);
  for (const char* l : {"", "", "Next step: Cyclix.bat", "", ""}) lines.emplace_back(l);
  return crlf(lines);
}

std::string run_batch(int locations, const std::string& calculator) {
  std::vector<std::string> lines{"copy sub\\*.exe", "copy work\\wor*.ser"};
  for (int i = 1; i <= locations; ++i) {
    lines.emplace_back("feedix.exe  <enter.txt");
    lines.push_back(calculator);
    lines.emplace_back("partix.exe  <enter.txt");
  }
  for (const char* l : {"del wor*.ser", "del *.exe", ":end"}) lines.emplace_back(l);
  return crlf(lines);
}

std::string copy_batch(const std::vector<int>& lengths) {
  std::vector<std::string> lines{"cd.."};
  for (int k : lengths) lines.push_back("copy kobrast\\" + left(spi_name(k), 12) + "kobramund");
  lines.emplace_back(":end");
  return crlf(lines);
}

struct PreparedRun {
  const char* what;
  std::string series;
  int locations;
  int cal_begin;
  int cal_end;
  std::vector<int> lengths;
  std::vector<std::string> summary;     // "spi.par"
  std::vector<std::string> parameters;  // lines 1 and 2 of "spi1.par"; line 3 is always the same
  std::string calculator;
};

TEST(Vorseld, WritesTheRunFiles) {
  const PreparedRun cases[] = {
      {"250 locations, 600 months, run lengths 1, 3 and 12",
       monthly(1961, 600),
       250, 1961, 1990,
       {1, 3, 12},
       {"   250  1961  2010", "  1961  1990  3  1  3 12"},
       {" 250 60019611990 3", " 1 312"},
       " Quantor.exe -bc  1961  -ec  1990 1 3 12" + kCalculatorTail},
      {"two locations, run lengths 1 and 3",
       monthly(1961, 480),
       2, 1961, 1990,
       {1, 3},
       {"     2  1961  2000", "  1961  1990  2  1  3"},
       {"   2 48019611990 2", " 1 3"},
       " Quantor.exe -bc  1961  -ec  1990 1 3" + kCalculatorTail},
      // The batch file has no location lines; two-digit run lengths touch in "spi1.par". An empty
      // last line of the monthly series file is one more record, with year 0.
      {"no locations, run lengths 12 and 24, an empty last line",
       monthly(2001, 24, true),
       0, 2001, 2002,
       {12, 24},
       {"     0  2001     0", "  2001  2002  2 12 24"},
       {"   0  2520012002 2", "1224"},
       ""},
      // A single month line leaves the last year as it was before the count: 0.
      {"one location, no run lengths, one month line",
       monthly(1961, 1),
       1, 1961, 1990,
       {},
       {"     1  1961     0", "  1961  1990  0"},
       {"   1   119611990 0", ""},
       " Quantor.exe -bc  1961  -ec  1990" + kCalculatorTail},
  };
  for (const PreparedRun& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramCase p = installation(c.series);
    p.stdin_text(answers(c.locations, c.cal_begin, c.cal_end, c.lengths));
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, console(static_cast<int>(c.lengths.size()))));
    EXPECT_TRUE(same_bytes(r.err, kPause));
    std::map<std::string, std::string> files = reset_series();
    files["spi.par"] = crlf(c.summary);
    files["spi1.par"] = crlf({c.parameters[0], c.parameters[1], kSeriesName});
    files["spi2.par"] = crlf({" 0"});
    files["cyclix.bat"] = run_batch(c.locations, c.calculator);
    files["copycalcselect.bat"] = copy_batch(c.lengths);
    r.expect_files(files);
  }
}

// The largest run "spi1.par" can hold: 9999 locations, 20 run lengths, 2000 month lines.
TEST(Vorseld, LargestRun) {
  std::vector<int> lengths;
  for (int k = 1; k <= 20; ++k) lengths.push_back(k);
  ProgramCase p = installation(monthly(1850, 2000));
  p.stdin_text(answers(9999, 1961, 1990, lengths));
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, kPause));
  EXPECT_TRUE(same_bytes(r.file("spi1.par"),
                         crlf({"999920001961199020", " 1 2 3 4 5 6 7 8 91011121314151617181920", kSeriesName})));
  EXPECT_TRUE(same_bytes(r.file("cyclix.bat"),
                         run_batch(9999, " Quantor.exe -bc  1961  -ec  1990 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 "
                                         "17 18 19 20" + kCalculatorTail)));
}

// What would not fit "spi1.par" or the tables of Feedix and Partix is refused as soon as it is
// known, and before any file is written: every output file keeps its older content.
TEST(Vorseld, RefusesWhatTheRunCannotHold) {
  struct Refused {
    const char* what;
    std::string series;
    std::string answers;
    std::vector<std::string> console;
    std::string message;
  };
  const Refused cases[] = {
      {"10000 locations", monthly(1961, 12), "10000\n", console_lines(0, false),
       "Number of locations 10000 exceeds the capacity of 9999."},
      {"21 run lengths", monthly(1961, 12), "3\n1961\n1990\n21\n", console_lines(0),
       "Number of run lengths 21 exceeds the capacity of 20."},
      {"run length 25", monthly(1961, 12), "3\n1961\n1990\n3\n1\n25\n", console_lines(2),
       "Run length 25 is outside 1 to 24."},
      {"run length 0", monthly(1961, 12), "3\n1961\n1990\n1\n0\n", console_lines(1),
       "Run length 0 is outside 1 to 24."},
      {"2001 month lines", monthly(1850, 2001), answers(3, 1961, 1990, {1}), console_lines(1),
       "Number of records 2001 exceeds the capacity of 2000."},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramCase p = installation(c.series);
    p.stdin_text(c.answers);
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 16);
    EXPECT_TRUE(same_bytes(r.out, crlf(c.console)));
    EXPECT_TRUE(same_bytes(r.err, failure({c.message})));
    r.expect_files({});
  }
}

// Output files are opened as existing files, in a fixed order: one that is missing stops the run
// with the unit it was to be written on, and the files before it are already written.
TEST(Vorseld, MissingOutputFile) {
  ProgramCase p("vorseld");
  p.file("precmonthly.ser", monthly(1961, 480));
  for (const std::string& name : output_files()) {
    if (name != "spi2.par") p.file(name, kOld);
  }
  p.stdin_text(answers(2, 1961, 1990, {1, 3}));
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 8);
  EXPECT_TRUE(same_bytes(r.err, missing_file(2)));
  r.expect_files({{"spi.par", crlf({"     2  1961  2000", "  1961  1990  2  1  3"})},
                  {"spi1.par", crlf({"   2 48019611990 2", " 1 3", kSeriesName})}});
}

}  // namespace
}  // namespace dtk::testing
