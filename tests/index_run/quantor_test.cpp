// Quantor run end to end: a location column file on standard input, the command line of the run
// batch file, the index table on standard output, byte for byte; and the refusals, each a one-line
// message with its exit code and no table.
//
// The expected index values were worked out independently at 40 significant digits (mpmath: maximum
// likelihood shape by root finding, regularized incomplete gamma, inverse error function) and none of
// them lies within 1e-6 of a rounding boundary.

#include "quantor_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "number_scan.h"
#include "program_test.h"
#include "spi.h"

namespace {

using dtk::testing::crlf;
using dtk::testing::ProgramCase;
using dtk::testing::RunResult;
using dtk::testing::same_bytes;

// Precipitation of January 2001 to February 2007 in tenths, from a fixed rule.
int made_tenths(int year, int month) { return 5 + (year * 7919 + month * 104729 + year * month * 31) % 1500; }

// The location column file as Feedix writes it: (I7), then (I4,A,I2,A,F7.1) with tabs. May 2003 is a
// field of asterisks (a value too wide for F7.1), May 2005 negative and February 2007 NaN: all three
// are missing months. August 2004 had no rain.
std::vector<std::string> column_lines(char sep = '\t') {
  std::vector<std::string> lines = {"   4711"};
  for (int y = 2001; y <= 2007; ++y) {
    for (int m = 1; m <= 12 && !(y == 2007 && m > 2); ++m) {
      char value[16];
      const int t = made_tenths(y, m);
      std::snprintf(value, sizeof value, "%5d.%d", t / 10, t % 10);
      std::string v = value;
      if (y == 2003 && m == 5) v = "*******";
      if (y == 2005 && m == 5) v = "   -1.0";
      if (y == 2004 && m == 8) v = "    0.0";
      if (y == 2007 && m == 2) v = "    NaN";
      char line[40];
      std::snprintf(line, sizeof line, "%4d%c%2d%c%s", y, sep, m, sep, v.c_str());
      lines.push_back(line);
    }
  }
  return lines;
}

// Run lengths 1 and 3, calibrated on 2001 to 2006.
//  - May 2003 and May 2005 are missing: May keeps four positive totals for run length 1, and May to
//    July four for run length 3, too few for a distribution, so those months are -99.00 in every year.
//  - January and February 2001 have no complete 3-month window.
//  - August 2004 is the one zero among six Augusts: Phi^-1(1/6) = -0.97.
//  - January 2007 lies after the calibration years and is indexed by their fits; February 2007 is
//    missing.
const std::vector<std::string> kRows = {
      "2001  1  -0.72 -99.00",
      "2001  2  -1.18 -99.00",
      "2001  3   0.14  -1.23",
      "2001  4   0.87  -1.47",
      "2001  5 -99.00 -99.00",
      "2001  6   1.06 -99.00",
      "2001  7  -0.41 -99.00",
      "2001  8   0.15   0.69",
      "2001  9  -0.60  -0.69",
      "2001 10   1.06   0.48",
      "2001 11   0.96   1.24",
      "2001 12  -1.50   0.84",
      "2002  1   0.44  -0.20",
      "2002  2   0.22  -0.24",
      "2002  3   1.10   0.84",
      "2002  4  -1.91  -0.88",
      "2002  5 -99.00 -99.00",
      "2002  6   0.17 -99.00",
      "2002  7   0.77 -99.00",
      "2002  8   1.48   1.21",
      "2002  9   1.20   1.62",
      "2002 10  -0.80   1.67",
      "2002 11  -1.07  -0.64",
      "2002 12   0.84  -1.18",
      "2003  1   1.11   1.03",
      "2003  2   1.19   1.14",
      "2003  3  -1.39   0.77",
      "2003  4   0.35  -0.28",
      "2003  5 -99.00 -99.00",
      "2003  6   0.82 -99.00",
      "2003  7  -1.92 -99.00",
      "2003  8  -0.29  -0.35",
      "2003  9  -0.95  -1.59",
      "2003 10   0.99  -0.24",
      "2003 11   1.00   0.97",
      "2003 12  -0.86   0.99",
      "2004  1  -1.81  -1.67",
      "2004  2  -1.40  -1.79",
      "2004  3   0.22  -1.57",
      "2004  4   1.01   0.30",
      "2004  5 -99.00 -99.00",
      "2004  6  -0.34 -99.00",
      "2004  7   0.45 -99.00",
      "2004  8  -0.97  -1.56",
      "2004  9   0.97   0.02",
      "2004 10  -0.98  -1.30",
      "2004 11  -1.00  -0.96",
      "2004 12   0.96  -0.99",
      "2005  1   0.15  -0.20",
      "2005  2   0.09   0.37",
      "2005  3   1.16   0.64",
      "2005  4  -0.63   0.88",
      "2005  5 -99.00 -99.00",
      "2005  6   0.54 -99.00",
      "2005  7   1.22 -99.00",
      "2005  8  -0.74   0.87",
      "2005  9  -1.35   0.02",
      "2005 10   0.92  -1.03",
      "2005 11   1.04   0.70",
      "2005 12  -0.50   1.14",
      "2006  1   0.91   1.04",
      "2006  2   1.09   0.55",
      "2006  3  -1.21   0.57",
      "2006  4   0.53   1.45",
      "2006  5 -99.00 -99.00",
      "2006  6  -2.01 -99.00",
      "2006  7   0.04 -99.00",
      "2006  8   0.89  -0.86",
      "2006  9   0.73   0.62",
      "2006 10  -1.20   0.41",
      "2006 11  -0.93  -1.31",
      "2006 12   1.07  -0.80",
      "2007  1   1.46   2.12",
      "2007  2 -99.00 -99.00",
};

std::string table(const std::vector<std::string>& head, const std::vector<std::string>& rows) {
  std::vector<std::string> lines = head;
  lines.insert(lines.end(), rows.begin(), rows.end());
  return crlf(lines);
}

RunResult run_quantor(const std::vector<std::string>& args, const std::string& input) {
  ProgramCase c("quantor");
  c.args(args).stdin_text(input);
  return c.run();
}

TEST(Quantor, IndexTable) {
  const RunResult r = run_quantor({"-bc", "2001", "-ec", "2006", "1", "3"}, crlf(column_lines()));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, ""));
  EXPECT_TRUE(same_bytes(r.out, table({"   4711", "Calibration period:2001-2006", "Length:      1      3"}, kRows)));
  r.expect_files({});
}

TEST(Quantor, RunLengthsInCommandLineOrder) {
  // The columns follow the command line, not the size of the run lengths.
  const RunResult r = run_quantor({"-ec", "2006", "3", "-bc", "2001", "1"}, crlf(column_lines()));
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> swapped;
  for (const std::string& row : kRows) swapped.push_back(row.substr(0, 7) + row.substr(14, 7) + row.substr(7, 7));
  EXPECT_TRUE(same_bytes(r.out, table({"   4711", "Calibration period:2001-2006", "Length:      3      1"}, swapped)));
}

TEST(Quantor, ReadsAnyFreeFormatLayout) {
  // Blanks or commas between the fields, LF line ends, empty lines anywhere, the number on a later
  // line: the same series gives the same table.
  const RunResult tabs = run_quantor({"-bc", "2001", "-ec", "2006", "1", "3"}, crlf(column_lines()));
  std::string loose = "\n  \n";
  for (const std::string& l : column_lines(',')) loose += l + "\n\n";
  const RunResult other = run_quantor({"-bc", "2001", "-ec", "2006", "1", "3"}, loose);
  EXPECT_EQ(other.exit_code, 0);
  EXPECT_TRUE(same_bytes(other.out, tabs.out));
  std::string blanks;
  for (const std::string& l : column_lines(' ')) blanks += l + "\n";
  blanks.pop_back();  // no line end after the last line
  EXPECT_TRUE(same_bytes(run_quantor({"-bc", "2001", "-ec", "2006", "1", "3"}, blanks).out, tabs.out));
}

TEST(Quantor, YearAndMonthAsRead) {
  // Months are counted by position from a January: a series whose first line says April is still
  // indexed as if it began in January, and every row carries its own line's year and month.
  std::vector<std::string> lines = column_lines();
  std::vector<std::string> renamed = {lines[0]};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "%4d\t%2d", 1961 + static_cast<int>(i - 1) / 12, 1 + static_cast<int>(i + 2) % 12);
    renamed.push_back(head + lines[i].substr(7));
  }
  const RunResult r = run_quantor({"-bc", "1961", "-ec", "1966", "1", "3"}, crlf(renamed));
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "%4d%3d", 1961 + static_cast<int>(i) / 12, 1 + static_cast<int>(i + 3) % 12);
    rows.push_back(head + kRows[i].substr(7));
  }
  EXPECT_TRUE(same_bytes(r.out, table({"   4711", "Calibration period:1961-1966", "Length:      1      3"}, rows)));
}

TEST(Quantor, RunLengthCounts) {
  // No run length: the length line alone and rows of year and month.
  std::vector<std::string> input = {"  -5"};
  std::vector<std::string> expected = {"     -5", "Calibration period:2001-2001", "Length:"};
  for (int m = 1; m <= 12; ++m) {
    char line[40];
    std::snprintf(line, sizeof line, "2001\t%2d\t%7.1f", m, 12.3 * m);
    input.push_back(line);
    std::snprintf(line, sizeof line, "2001%3d", m);
    expected.push_back(line);
  }
  const RunResult none = run_quantor({"-bc", "2001", "-ec", "2001"}, crlf(input));
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_TRUE(same_bytes(none.out, crlf(expected)));
  // Twenty-four, the most a length line holds.
  std::vector<std::string> args = {"-bc", "2001", "-ec", "2006"};
  std::string lengths = "Length:";
  for (int k = 1; k <= 24; ++k) {
    args.push_back(std::to_string(k));
    char field[8];
    std::snprintf(field, sizeof field, "%7d", k);
    lengths += field;
  }
  const RunResult all = run_quantor(args, crlf(column_lines()));
  EXPECT_EQ(all.exit_code, 0);
  EXPECT_TRUE(same_bytes(all.err, ""));
  const std::string out = all.out;
  const std::size_t third = out.find("\r\n", out.find("\r\n") + 2) + 2;
  EXPECT_EQ(out.substr(third, out.find("\r\n", third) - third), lengths);
  // Row for January 2001: run length 1, then 23 missing windows.
  std::string january = "\r\n2001  1  -0.72";
  for (int k = 2; k <= 24; ++k) january += " -99.00";
  EXPECT_NE(out.find(january + "\r\n"), std::string::npos);
}

// Month values are taken as doubles in tenths. Six calibration years give every calendar month one
// positive total six times, a point mass: the same total again is 0.00, a larger +3.09 and a smaller
// -3.09. In 2007, "0.35" is 4 tenths like January's "0.4", "0.45" 5 tenths, more than February's 4,
// and "4194304.3" less than March's "4194304.5" (a single-precision value would hold it as
// 4194304.5: beyond 2^22 it has no tenths).
TEST(Quantor, MonthValuesInTenthsOfTheirDecimalValue) {
  std::vector<std::string> lines = {"     12"};
  std::vector<std::string> rows;
  for (int y = 2001; y <= 2007; ++y) {
    for (int m = 1; m <= 12; ++m) {
      std::string v = m <= 2 ? "0.4" : m == 3 ? "4194304.5" : "1.0";
      std::string index = "   0.00";
      if (y == 2007 && m == 1) v = "0.35";
      if (y == 2007 && m == 2) v = "0.45", index = "   3.09";
      if (y == 2007 && m == 3) v = "4194304.3", index = "  -3.09";
      char line[40];
      std::snprintf(line, sizeof line, "%4d\t%2d\t%s", y, m, v.c_str());
      lines.push_back(line);
      std::snprintf(line, sizeof line, "%4d%3d%s", y, m, index.c_str());
      rows.push_back(line);
    }
  }
  const RunResult r = run_quantor({"-bc", "2001", "-ec", "2006", "1"}, crlf(lines));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, ""));
  EXPECT_TRUE(same_bytes(r.out, table({"     12", "Calibration period:2001-2006", "Length:      1"}, rows)));
}

// Every value Feedix writes (F7.1, 0.0 to 99999.9) comes to the same tenths as a double and as the
// single-precision value the calculator took before: its tables are what they were.
TEST(Quantor, OneDecimalValuesTakeTheSameTenthsAsBefore) {
  for (std::int64_t k = 0; k <= 999999; ++k) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%lld.%lld", static_cast<long long>(k / 10), static_cast<long long>(k % 10));
    const std::string_view field(text, static_cast<std::size_t>(n));
    const dtk::RealShape shape = dtk::scan_real(field, 0, field.size(), 0);
    float single = 0.0f;
    ASSERT_TRUE(shape.ok() && dtk::to_single(shape, single)) << field;
    ASSERT_EQ(dtk::spi::to_tenths(dtk::to_double(shape, field)), k) << field;
    ASSERT_EQ(dtk::spi::to_tenths(single), k) << field;
  }
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int exit_code;
  std::string message;
};

TEST(Quantor, Refusals) {
  const std::string good = crlf({"   4711", "2001\t 1\t   12.3"});
  std::vector<std::string> too_many = {"-bc", "1961", "-ec", "1990"};
  for (int i = 0; i < 25; ++i) too_many.push_back("1");
  const std::string series = crlf(column_lines());
  std::vector<std::string> lines = {"   4711"};
  for (int t = 6; t < 30; ++t) lines.push_back(std::to_string(2001 + t / 12) + "\t" + std::to_string(t % 12 + 1) + "\t12.3");
  const std::string from_july = crlf(lines);
  lines.resize(12);
  const std::string eleven_months = crlf(lines);
  const Refusal cases[] = {
      {"no -bc", {"-ec", "1990", "1"}, good, 2, "Calibration begin -bc is missing."},
      {"no -ec", {"-bc", "1961", "1"}, good, 2, "Calibration end -ec is missing."},
      {"no year after -bc", {"-ec", "1990", "1", "-bc"}, good, 2, "Calibration begin -bc has no year."},
      {"-bc twice", {"-bc", "1961", "-bc", "1962", "-ec", "1990"}, good, 2, "Calibration begin -bc is given twice."},
      {"year not a number", {"-bc", "19x1", "-ec", "1990", "1"}, good, 2, "Calibration begin \"19x1\" is not a year."},
      {"end before begin", {"-bc", "1990", "-ec", "1961", "1"}, good, 2,
       "Calibration period 1990-1961 ends before it begins."},
      {"run length 0", {"-bc", "1961", "-ec", "1990", "1", "0"}, good, 2, "Run length 0 is outside 1 to 24."},
      {"run length 25", {"-bc", "1961", "-ec", "1990", "25"}, good, 2, "Run length 25 is outside 1 to 24."},
      {"run length not a number", {"-bc", "1961", "-ec", "1990", "3m"}, good, 2,
       "Run length \"3m\" is not a number."},
      {"unknown option", {"-bc", "1961", "-ec", "1990", "-x"}, good, 2, "Run length \"-x\" is not a number."},
      {"25 run lengths", too_many, good, 2, "Number of run lengths 25 exceeds the capacity of 24."},
      // The command line is judged before standard input is read.
      {"both wrong", {"-bc", "1961"}, "", 2, "Calibration end -ec is missing."},
      {"empty input", {"-bc", "1961", "-ec", "1990", "1"}, "\r\n\r\n", 3, "Standard input holds no location number."},
      {"location number too wide", {"-bc", "1961", "-ec", "1990", "1"}, crlf({"*******", "2001\t 1\t   12.3"}), 3,
       "Location number \"*******\" on line 1 of standard input is not an integer."},
      {"year too wide", {"-bc", "1961", "-ec", "1990", "1"}, crlf({"   4711", "2001\t 1\t   12.3", "****\t 2\t    1.0"}), 3,
       "Year \"****\" on line 3 of standard input is not an integer."},
      {"no month", {"-bc", "1961", "-ec", "1990", "1"}, crlf({"   4711", "", "2001"}), 3,
       "No month on line 3 of standard input."},
      {"month not a number", {"-bc", "1961", "-ec", "1990", "1"}, crlf({"   4711", "2001\t1.5\t   12.3"}), 3,
       "Month \"1.5\" on line 2 of standard input is not an integer."},
      // The calibration period must lie within the whole years of the input, January 2001 to
      // February 2007 here: 2007 has two months.
      {"calibration into the last, partial year", {"-bc", "2001", "-ec", "2007", "1"}, series, 3,
       "Calibration period 2001-2007 is not within the whole years 2001-2006 of standard input."},
      {"calibration from before the first year", {"-bc", "2000", "-ec", "2006", "1"}, series, 3,
       "Calibration period 2000-2006 is not within the whole years 2001-2006 of standard input."},
      {"calibration before the input", {"-bc", "1961", "-ec", "1990", "1", "3"}, series, 3,
       "Calibration period 1961-1990 is not within the whole years 2001-2006 of standard input."},
      {"calibration after the input", {"-bc", "2031", "-ec", "2040"}, series, 3,
       "Calibration period 2031-2040 is not within the whole years 2001-2006 of standard input."},
      // Years are counted by position from the first line's year, as the index counts them: the
      // 24 months from July 2001 are the whole years 2001 and 2002.
      {"input from mid-year", {"-bc", "2002", "-ec", "2003", "1"}, from_july, 3,
       "Calibration period 2002-2003 is not within the whole years 2001-2002 of standard input."},
      {"eleven months", {"-bc", "2001", "-ec", "2001", "1"}, eleven_months, 3,
       "Calibration period 2001-2001 is not within the whole years of standard input, which holds none."},
      {"no month", {"-bc", "2001", "-ec", "2001", "1"}, crlf({"   4711"}), 3,
       "Calibration period 2001-2001 is not within the whole years of standard input, which holds none."},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_quantor(c.args, c.input);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.err, crlf({c.message})));
    EXPECT_TRUE(same_bytes(r.out, ""));
  }
}

// In-process runs for what a program test cannot set up: streams that fail.
TEST(Quantor, UnreadableInputAndUnwritableOutput) {
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  const int folder = open(".", O_RDONLY | O_DIRECTORY);  // reading it fails with EISDIR
  ASSERT_GE(folder, 0);
  const std::vector<std::string_view> args = {"-bc", "2001", "-ec", "2006", "1"};
  EXPECT_EQ(dtk::quantor::run(args, dtk::RunStreams{folder, 1, err_pipe[1]}), dtk::quantor::kExitInput);
  close(folder);

  // Standard output open for reading only: the table cannot be written.
  int in_pipe[2];
  ASSERT_EQ(pipe(in_pipe), 0);
  const std::string input = crlf(column_lines());
  ASSERT_EQ(write(in_pipe[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in_pipe[1]);
  const int read_only = open("/dev/null", O_RDONLY);
  EXPECT_EQ(dtk::quantor::run(args, dtk::RunStreams{in_pipe[0], read_only, err_pipe[1]}), dtk::quantor::kExitOutput);
  close(read_only);
  close(in_pipe[0]);

  close(err_pipe[1]);
  std::string err;
  char buf[512];
  for (ssize_t n; (n = read(err_pipe[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
  close(err_pipe[0]);
  EXPECT_TRUE(same_bytes(err, crlf({"An I/O error was detected (system call=read, errno=21, system message=\"is a directory\", unit= 5).",
                                    "An I/O error was detected (system call=write, errno=9, system message=\"bad file descriptor\", unit= 1)."})));
}

}  // namespace
