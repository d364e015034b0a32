// Partix run location after location in one folder, as the run batch file runs it, with the
// calculator's table "ms.spi" of each location made by hand: 1 location (a group start only),
// 101 (the group files, then the merge at location 101 with the new column) and 201 (a merge at a
// later first location with the new column). Then the runs it refuses before it touches a series
// file, and the units its failures name.
//
// Each table has two rows (January and February 1961) and the run lengths 3 and 1 in this order, so
// column 1 belongs in "spi3.ser" and column 2 in "spi1.ser". Location j is numbered 7000 + j; its
// value in column c and row t is j + c/10 + t/100, negative for even j.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index_run_fixture.h"

namespace dtk::testing {
namespace {

const std::string kName = "precmonthly.ser               ";
constexpr int kRows = 2;

std::string number(int j) { return std::to_string(7000 + j); }
std::string value(int j, int c, int t) { return f72((j * 100 + c * 10 + t) * (j % 2 == 1 ? 1 : -1)); }

// The calculator's table of location j: the values parted by blanks whatever their width.
std::string table(int j) {
  std::vector<std::string> lines{right(number(j), 7), "Calibration period:1961-1990", "Length:      3      1"};
  for (int t = 1; t <= kRows; ++t) lines.push_back("1961 " + right(std::to_string(t), 2) + " " + value(j, 1, t) + " " + value(j, 2, t));
  return crlf(lines);
}

// "spi1.par" for n locations. Its number of months (24) is not what the tables hold: the series
// files take the tables' row count.
std::string parameters(int n, const std::string& counts_tail = "  2419611990 2", const std::string& lengths = " 3 1") {
  return crlf({right(std::to_string(n), 4) + counts_tail, lengths, kName});
}

// A series file of locations `from` to `to` for table column c. Only a group start that no copy has
// rewritten yet leaves the 29-character header.
std::string series(int c, int from, int to) {
  std::string header = "Calibration period: 1961-1990";
  if (to > from) header = left(header, 40);
  std::vector<std::string> lines{header};
  std::string numbers = "      ";
  for (int j = from; j <= to; ++j) numbers += right(number(j), 7);
  lines.push_back(numbers);
  for (int t = 1; t <= kRows; ++t) {
    std::string row = "1961" + right(std::to_string(t), 2);
    for (int j = from; j <= to; ++j) row += value(j, c, t);
    lines.push_back(row);
  }
  return crlf(lines);
}

// The working folder after Vorseld and the copies of the run batch file: every index series file
// reset, the group files and "work.ser" with an older content.
ProgramCase installation(const std::string& spi1_par, const std::string& counter, const std::string& ms_spi) {
  ProgramCase c("partix");
  c.file("spi1.par", spi1_par).file("spi2.par", counter).file("ms.spi", ms_spi).file("enter.txt", "\r\n");
  for (const auto& [name, content] : reset_series()) c.file(name, content);
  for (int k = 1; k <= 24; ++k) c.file(wor_name(k), kOld);
  c.file("work.ser", kOld).stdin_text("\r\n");
  return c;
}

// Partix for locations 1 to n, with Feedix's counter and the calculator's table laid before each.
ProgramCase whole_run(int n) {
  ProgramCase c = installation(parameters(n), " 1\r\n", table(1));
  for (int j = 2; j <= n; ++j) {
    c.then({"partix", {}, "\r\n", "", {{"spi2.par", " " + std::to_string(j) + "\r\n"}, {"ms.spi", table(j)}}});
  }
  return c;
}

// The files a run of n locations leaves changed.
std::map<std::string, std::string> after_run(int n) {
  std::map<std::string, std::string> files{{"spi2.par", " " + std::to_string(n) + "\r\n"},
                                           {"ms.spi", table(n)},
                                           {"spi3.ser", series(1, 1, n)},
                                           {"spi1.ser", series(2, 1, n)}};
  return files;
}

void expect_clean(const RunResult& r) {
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, ""));
  EXPECT_TRUE(same_bytes(r.err, kPause));
  for (std::size_t s = 0; s < r.steps.size(); ++s) {
    SCOPED_TRACE("location " + std::to_string(s + 2));
    EXPECT_EQ(r.steps[s].exit_code, 0);
    EXPECT_TRUE(same_bytes(r.steps[s].out, ""));
    EXPECT_TRUE(same_bytes(r.steps[s].err, kPause));
  }
}

TEST(Partix, OneLocation) {
  RunResult r = whole_run(1).run();
  expect_clean(r);
  // A group start of each chosen file; no group file and no "work.ser" is opened.
  r.expect_files(after_run(1));
}

TEST(Partix, HundredAndOneLocations) {
  RunResult r = whole_run(101).run();
  expect_clean(r);
  // Locations 1 to 100 gathered in the group files, which keep them; location 101 writes each index
  // series file straight from its group file with the new column. "work.ser" last held the group
  // file of run length 1, at location 100.
  std::map<std::string, std::string> files = after_run(101);
  files["wor3.ser"] = series(1, 1, 100);
  files["wor1.ser"] = series(2, 1, 100);
  files["work.ser"] = files["wor1.ser"];
  r.expect_files(files);
}

TEST(Partix, TwoHundredAndOneLocations) {
  RunResult r = whole_run(201).run();
  expect_clean(r);
  // Location 201 merges the 100 columns of the index series file, the 100 of the group file and its
  // own through "work.ser"; no group start follows, so the group files keep locations 101 to 200.
  std::map<std::string, std::string> files = after_run(201);
  files["wor3.ser"] = series(1, 101, 200);
  files["wor1.ser"] = series(2, 101, 200);
  files["work.ser"] = files["spi1.ser"];
  r.expect_files(files);
}

// A second pass of the run batch file after the last location: the counter names no location, and
// the finished index series files stay as they are.
TEST(Partix, RefusesACounterBeyondTheRun) {
  ProgramCase c = whole_run(3);
  c.then({"partix", {}, "\r\n", "", {{"spi2.par", " 4\r\n"}, {"ms.spi", table(4)}}});
  RunResult r = c.run();
  ASSERT_EQ(r.steps.size(), 3u);
  EXPECT_EQ(r.steps[2].exit_code, 16);
  EXPECT_TRUE(same_bytes(r.steps[2].err, failure({"Location counter 4 is outside 1 to 3."})));
  std::map<std::string, std::string> files = after_run(3);
  files["spi2.par"] = " 4\r\n";
  files["ms.spi"] = table(4);
  files["work.ser"] = files["spi1.ser"];
  r.expect_files(files);
}

// Everything a column step cannot do is refused before the first series file is opened: no file
// changes.
TEST(Partix, RefusesBeforeAnySeriesFile) {
  std::string long_table = table(1);
  for (int t = 3; t <= 2001; ++t) long_table += "1961  1 1.00 2.00\r\n";
  struct Refused {
    const char* what;
    std::string spi1_par;
    std::string counter;
    std::string ms_spi;
    std::string message;
  };
  const Refused cases[] = {
      // No Feedix ran before Partix.
      {"counter 0", parameters(3), " 0\r\n", table(1), "Location counter 0 is outside 1 to 3."},
      {"21 run lengths", parameters(3, "  241961199021", " 1 2 3 4 5 6 7 8 9101112131415161718192021"), " 1\r\n",
       table(1), "Number of run lengths 21 exceeds the capacity of 20."},
      {"run length 25", parameters(3, "  2419611990 2", " 325"), " 1\r\n", table(1), "Run length 25 is outside 1 to 24."},
      {"two run lengths announced, one given", parameters(3, "  2419611990 2", " 3"), " 1\r\n", table(1),
       "Run length 0 is outside 1 to 24."},
      {"2001 rows in the table", parameters(3), " 1\r\n", long_table,
       "Number of index table rows 2001 exceeds the capacity of 2000."},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = installation(c.spi1_par, c.counter, c.ms_spi).run();
    EXPECT_EQ(r.exit_code, 16);
    EXPECT_TRUE(same_bytes(r.err, failure({c.message})));
    r.expect_files({});
  }
}

// A location number too wide for its seven columns is written as asterisks into "work.ser", which
// the way back cannot read: the run stops with the invalid-character failure on unit 2, "spi3.ser"
// keeps its older content (the numbers are read before anything is written) and "spi1.ser" is not
// reached.
TEST(Partix, LocationNumberWiderThanItsField) {
  std::string wide_table = table(2);
  wide_table.replace(0, 7, "12345678");
  ProgramCase c = installation(parameters(3), " 2\r\n", wide_table);
  c.file("spi3.ser", series(1, 1, 1)).file("spi1.ser", series(2, 1, 1));
  RunResult r = c.run();
  const std::string numbers = "      " + right(number(1), 7) + "*******";
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(same_bytes(r.err, failure({"Invalid decimal character * was detected (unit= 2).",
                                         "(the relative position causing an error in a record = 13)", numbers,
                                         std::string(13, ' ') + "?"})));
  std::vector<std::string> scratch{left("Calibration period: 1961-1990", 40), numbers};
  for (int t = 1; t <= kRows; ++t) scratch.push_back("1961" + right(std::to_string(t), 2) + value(1, 1, t) + value(2, 1, t));
  r.expect_files({{"work.ser", crlf(scratch)}});
}

// With no run lengths the table is still read, and no series file is opened: none needs to exist.
TEST(Partix, NoRunLengths) {
  struct Case {
    const char* what;
    bool with_table;
    int exit_code;
    std::string err;
  };
  const Case cases[] = {
      {"table present", true, 0, kPause},
      {"table missing", false, 8, missing_file(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramCase p("partix");
    p.file("spi1.par", parameters(3, "  2419611990 0", "")).file("spi2.par", " 2\r\n").stdin_text("\r\n");
    if (c.with_table) p.file("ms.spi", table(2));
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.err, c.err));
    r.expect_files({});
  }
}

// Each run file has its own unit in the failure message.
TEST(Partix, FailuresNameTheirUnits) {
  struct Case {
    const char* what;
    std::string counter;  // empty: no "spi2.par"
    std::string spi1_par;
    int exit_code;
    std::string err;
  };
  const Case cases[] = {
      {"no location counter file", "", parameters(3), 8, missing_file(4)},
      {"run parameter file of one line", " 1\r\n", crlf({"   3  2419611990 2"}), 12, end_of_file(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramCase p("partix");
    p.file("spi1.par", c.spi1_par).file("ms.spi", table(1)).stdin_text("\r\n");
    if (!c.counter.empty()) p.file("spi2.par", c.counter);
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.err, c.err));
    r.expect_files({});
  }
}

}  // namespace
}  // namespace dtk::testing
