// Mensix run end to end: an index series file and "spi.par" in, "lastspi.txt" and "spi.ser" out,
// byte for byte, with the console dialogue and every way the run can fail. The output files are
// seeded with older content so that a file the run must not touch shows it, and a file the run
// writes shows the cut at close.

#include "program_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using dtk::testing::crlf;
using dtk::testing::f72;
using dtk::testing::kPause;
using dtk::testing::ProgramCase;
using dtk::testing::RunResult;
using dtk::testing::same_bytes;

const std::string kOldNote = crlf({"old note"});
const std::string kOldSeries = crlf({"old series 1", "old series 2", "old series 3", "old series 4"});

// Both questions with their empty lines, as the console shows them.
const std::string kDialogue = crlf({"Input file with SPI data?", "", "Month?", ""});

// The calibration header as a column append leaves it: padded with blanks to 40 characters.
const std::string kCalibration = "Calibration period: 1961-1990           ";

std::string pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string i7(int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%7d", v);
  return buf;
}

std::string i4i2(int year, int month) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4d%2d", year, month);
  return buf;
}

// An index series file of run length k as Calorix writes it from a monthly series that starts in
// January 1961: -99.00 in every column where the k-month window reaches before January 1961, then
// location j's value (hundredths) of year y and month m is +-(100 (y - 1960) + 5 m + j), the sign
// alternating from location to location. The file ends with month `last_month` of `last_year`.
struct IndexFile {
  int run_length = 1;
  int last_year = 1965;
  int last_month = 12;
  int locations = 2;

  bool missing(int year, int month) const { return 12 * (year - 1961) + month < run_length; }
  int value(int year, int month, int j) const {
    int v = 100 * (year - 1960) + 5 * month + j;
    return j % 2 == 1 ? -v : v;
  }
  int location_number(int j) const { return 101 * (j + 1); }

  std::vector<std::string> lines() const {
    std::vector<std::string> out{kCalibration, "      "};
    for (int j = 0; j < locations; ++j) out[1] += i7(location_number(j));
    for (int y = 1961; y <= last_year; ++y) {
      for (int m = 1; m <= 12 && (y < last_year || m <= last_month); ++m) {
        std::string line = i4i2(y, m);
        for (int j = 0; j < locations; ++j) line += missing(y, m) ? " -99.00" : f72(value(y, m, j));
        out.push_back(line);
      }
    }
    return out;
  }
  std::string text() const { return crlf(lines()); }

  // The yearly series file that month `month` of years first to last gives, for n locations read.
  std::vector<std::string> yearly(const std::string& name, int month, int first, int last, int n) const {
    std::vector<std::string> out{
        kCalibration.substr(0, 32) + "Month:" + (month < 10 ? " " : "") + std::to_string(month) + "    " + pad(name, 15),
        ""};
    // Four blanks only in front of a number: with none the record is an empty line.
    for (int j = 0; j < n; ++j) out[1] += (j == 0 ? "    " : "") + i7(j < locations ? location_number(j) : 0);
    for (int y = first; y <= last; ++y) {
      std::string line = std::to_string(y);
      for (int j = 0; j < n; ++j) line += j >= locations ? "   0.00" : missing(y, month) ? " -99.00" : f72(value(y, month, j));
      out.push_back(line);
    }
    return out;
  }
};

std::string note(int month, const std::string& name) {
  return crlf({std::string("Month:") + (month < 10 ? " " : "") + std::to_string(month) + "    " + pad(name, 15)});
}

std::string spi_par(int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%6d  1961  1990", n);
  return crlf({buf, "  1961  1990  2  3 24"});
}

// The chosen file, "spi.par" and both output files with older content, less the files in `omit`.
ProgramCase mensix_case(const std::string& name, const std::string& index_text, int n, const std::string& answers,
                        const std::vector<std::string>& omit = {}) {
  ProgramCase c("mensix");
  auto add = [&](const std::string& file, const std::string& content) {
    if (std::find(omit.begin(), omit.end(), file) == omit.end()) c.file(file, content);
  };
  add(name, index_text);
  add("spi.par", spi_par(n));
  add("lastspi.txt", kOldNote);
  add("spi.ser", kOldSeries);
  c.stdin_text(answers);
  return c;
}

std::string answers(const std::string& name, int month) { return name + "\n" + std::to_string(month) + "\n"; }

void expect_normal_end(const RunResult& r) {
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, kDialogue));
  EXPECT_TRUE(same_bytes(r.err, kPause));
}

void expect_failure(const RunResult& r, int exit_code, const std::vector<std::string>& message) {
  EXPECT_EQ(r.exit_code, exit_code);
  EXPECT_TRUE(same_bytes(r.err, crlf(message) + kPause));
}

const char* const kEndOfFile1 = "An endfile record was detected in a READ statement (unit= 1).";

TEST(Mensix, HeaderLineAndNoteLayout) {
  // Spelled out once in full: the header is cut to 32 characters, the name keeps its trailing blanks.
  IndexFile f;
  f.run_length = 3;
  f.last_year = 1962;
  RunResult r = mensix_case("ti3.ser", f.text(), 2, answers("ti3.ser", 3)).run();
  expect_normal_end(r);
  r.expect_files({{"lastspi.txt", crlf({"Month: 3    ti3.ser        "})},
                  {"spi.ser", crlf({"Calibration period: 1961-1990   Month: 3    ti3.ser        ",
                                    "        101    202",
                                    "1961   1.15  -1.16",
                                    "1962   2.15  -2.16"})}});
}

TEST(Mensix, FirstYearFollowsTheRunLength) {
  // From January 1961, month m of year y is missing exactly when 12 (y - 1961) + m < k.
  struct Case {
    int run_length;
    int month;
    int first_year;
  };
  const Case cases[] = {
      {3, 1, 1962},  {3, 2, 1962},  {3, 3, 1961},  {3, 7, 1961}, {3, 12, 1961},
      {24, 6, 1963}, {24, 11, 1963}, {24, 12, 1962}, {24, 1, 1963},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("run length " + std::to_string(c.run_length) + ", month " + std::to_string(c.month));
    IndexFile f;
    f.run_length = c.run_length;
    const std::string name = "ti" + std::to_string(c.run_length) + ".ser";
    RunResult r = mensix_case(name, f.text(), 2, answers(name, c.month)).run();
    expect_normal_end(r);
    r.expect_files({{"lastspi.txt", note(c.month, name)},
                    {"spi.ser", crlf(f.yearly(name, c.month, c.first_year, 1965, 2))}});
  }
}

TEST(Mensix, MissingValueBound) {
  // Only the first location decides; -98.00 counts as present, anything below it and a NaN do not.
  // Later values of the month in the years before are copied as they are.
  const std::string loc = "            1      2";
  struct Case {
    const char* name;
    std::string first_1961;
    int first_year;
  };
  const Case cases[] = {
      {"exactly -98.00 present", " -98.00", 1961},
      {"-98.01 missing", " -98.01", 1962},
      {"-99.00 missing", " -99.00", 1962},
      {"NaN missing", "NaN    ", 1962},
      {"-Inf missing", "-Inf   ", 1962},
      {"Inf present", "Inf    ", 1961},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines{kCalibration, loc};
    for (int y = 1961; y <= 1962; ++y) {
      for (int m = 1; m <= 12; ++m) {
        std::string first = (y == 1961 && m == 2) ? c.first_1961 : f72(m * 10 + y - 1961);
        lines.push_back(i4i2(y, m) + first + "  -1.00");
      }
    }
    RunResult r = mensix_case("ti.ser", crlf(lines), 2, answers("ti.ser", 2)).run();
    expect_normal_end(r);
    std::vector<std::string> expected{"Calibration period: 1961-1990   Month: 2    ti.ser         ",
                                      "          1      2"};
    if (c.first_year == 1961) expected.push_back("1961" + c.first_1961 + "  -1.00");
    expected.push_back("1962   0.21  -1.00");
    r.expect_files({{"lastspi.txt", note(2, "ti.ser")}, {"spi.ser", crlf(expected)}});
  }
}

TEST(Mensix, FileEndingInJune) {
  IndexFile f;
  f.run_length = 1;
  f.last_year = 1964;
  f.last_month = 6;
  {
    SCOPED_TRACE("month 6: every year, the last one included");
    RunResult r = mensix_case("spi1.ser", f.text(), 2, answers("spi1.ser", 6)).run();
    expect_normal_end(r);
    r.expect_files({{"lastspi.txt", note(6, "spi1.ser")}, {"spi.ser", crlf(f.yearly("spi1.ser", 6, 1961, 1964, 2))}});
  }
  {
    // The copy runs out of lines in the 11-line pass after 1963: the years before are kept.
    SCOPED_TRACE("month 9: every year but the last, then the end of the file");
    RunResult r = mensix_case("spi1.ser", f.text(), 2, answers("spi1.ser", 9)).run();
    EXPECT_TRUE(same_bytes(r.out, kDialogue));
    expect_failure(r, 12, {kEndOfFile1});
    r.expect_files({{"lastspi.txt", note(9, "spi1.ser")}, {"spi.ser", crlf(f.yearly("spi1.ser", 9, 1961, 1963, 2))}});
  }
}

TEST(Mensix, LastYearEndsBeforeTheMonth) {
  // The read of the last year's line runs past the end: month 9 of a file whose last line is August.
  IndexFile f;
  f.last_year = 1963;
  f.last_month = 8;
  RunResult r = mensix_case("ti1.ser", f.text(), 2, answers("ti1.ser", 9)).run();
  expect_failure(r, 12, {kEndOfFile1});
  r.expect_files({{"lastspi.txt", note(9, "ti1.ser")}, {"spi.ser", crlf(f.yearly("ti1.ser", 9, 1961, 1962, 2))}});
}

TEST(Mensix, MonthWithoutAValueTouchesNoOutputFile) {
  IndexFile f;
  for (int month : {13, 0, -1}) {
    SCOPED_TRACE("month " + std::to_string(month));
    RunResult r = mensix_case("ti1.ser", f.text(), 2, answers("ti1.ser", month)).run();
    EXPECT_TRUE(same_bytes(r.out, kDialogue));
    expect_failure(r, 12, {kEndOfFile1});
    r.expect_files({});
  }
}

TEST(Mensix, NumberOfLocationsFromSpiPar) {
  // Three locations in the file. Fewer: only the first n are copied. More: the short lines read as
  // blanks, so the missing location numbers and values come out as 0 and 0.00. None: an empty
  // location-number record and the year alone.
  IndexFile f;
  f.last_year = 1962;
  f.locations = 3;
  for (int n : {1, 3, 5, 0, -2}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    RunResult r = mensix_case("ti1.ser", f.text(), n, answers("ti1.ser", 4)).run();
    expect_normal_end(r);
    r.expect_files({{"lastspi.txt", note(4, "ti1.ser")}, {"spi.ser", crlf(f.yearly("ti1.ser", 4, 1961, 1962, n))}});
  }
  // The exact lines for n = 0, so that the builder above is not the only witness.
  RunResult r = mensix_case("ti1.ser", f.text(), 0, answers("ti1.ser", 4)).run();
  r.expect_files({{"lastspi.txt", note(4, "ti1.ser")},
                  {"spi.ser", crlf({"Calibration period: 1961-1990   Month: 4    ti1.ser        ", "", "1961", "1962"})}});
}

TEST(Mensix, FileNameAnswers) {
  IndexFile f;
  f.last_year = 1962;
  struct Case {
    const char* label;
    std::string answer;  // the whole answer line
    std::string opened;  // the file the run opens
    std::string kept;    // the 15 characters the output files carry
  };
  const Case cases[] = {
      {"short name padded", "spi3.ser", "spi3.ser", "spi3.ser       "},
      // Only the first 15 characters are kept, and the file is opened by them.
      {"long name cut", "abcdefghijk.ser.old", "abcdefghijk.ser", "abcdefghijk.ser"},
      // The name is matched without regard to case, but carried as typed.
      {"case kept as typed", "SPI3.SER", "spi3.ser", "SPI3.SER       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunResult r = mensix_case(c.opened, f.text(), 2, c.answer + "\n5\n").run();
    expect_normal_end(r);
    std::vector<std::string> yearly = f.yearly(c.kept, 5, 1961, 1962, 2);
    r.expect_files({{"lastspi.txt", crlf({"Month: 5    " + c.kept})}, {"spi.ser", crlf(yearly)}});
  }
}

TEST(Mensix, BlankFileNameAsksAtEachOpening) {
  // A blank answer keeps 15 blanks as the name; each of the three openings of the chosen file asks
  // for a name, without carriage control, after the held-back line feed of the month question.
  IndexFile f;
  f.last_year = 1962;
  RunResult r = mensix_case("ti1.ser", f.text(), 2, "\n7\nti1.ser\n\nti1.ser\nti1.ser\n").run();
  EXPECT_EQ(r.exit_code, 0);
  const std::string prompt = "Please enter file name\r\n UNIT 1:";
  EXPECT_TRUE(same_bytes(r.out, "Input file with SPI data?\r\n\r\nMonth?\r\n" + prompt + prompt + prompt + prompt + "\r\n"));
  EXPECT_TRUE(same_bytes(r.err, kPause));
  r.expect_files({{"lastspi.txt", crlf({"Month: 7" + std::string(19, ' ')})},
                  {"spi.ser", crlf(f.yearly("", 7, 1961, 1962, 2))}});
}

TEST(Mensix, FewLinesAfterTheFirstSelectedLine) {
  // Nothing after the first selected line: the last year is taken to be the first year.
  IndexFile f;
  f.last_year = 1961;
  f.last_month = 3;
  {
    SCOPED_TRACE("first selected line is the last line");
    RunResult r = mensix_case("ti1.ser", f.text(), 2, answers("ti1.ser", 3)).run();
    expect_normal_end(r);
    r.expect_files({{"lastspi.txt", note(3, "ti1.ser")}, {"spi.ser", crlf(f.yearly("ti1.ser", 3, 1961, 1961, 2))}});
  }
  {
    // An empty last line reads as year 0: the number of years is below 1, no year line.
    SCOPED_TRACE("empty last line");
    RunResult r = mensix_case("ti1.ser", f.text() + "\r\n", 2, answers("ti1.ser", 1)).run();
    expect_normal_end(r);
    std::vector<std::string> head = f.yearly("ti1.ser", 1, 1961, 1960, 2);
    r.expect_files({{"lastspi.txt", note(1, "ti1.ser")}, {"spi.ser", crlf(head)}});
  }
}

TEST(Mensix, LastLineWithoutLineEnd) {
  IndexFile f;
  f.last_year = 1963;
  std::string text = f.text();
  text.resize(text.size() - 2);
  RunResult r = mensix_case("ti1.ser", text, 2, answers("ti1.ser", 12)).run();
  expect_normal_end(r);
  r.expect_files({{"lastspi.txt", note(12, "ti1.ser")}, {"spi.ser", crlf(f.yearly("ti1.ser", 12, 1961, 1963, 2))}});
}

TEST(Mensix, FortyYearsOfMarch) {
  IndexFile f;
  f.last_year = 2000;
  RunResult r = mensix_case("ti1.ser", f.text(), 2, answers("ti1.ser", 3)).run();
  expect_normal_end(r);
  std::vector<std::string> yearly = f.yearly("ti1.ser", 3, 1961, 2000, 2);
  EXPECT_EQ(yearly.size(), 42u);
  r.expect_files({{"lastspi.txt", note(3, "ti1.ser")}, {"spi.ser", crlf(yearly)}});
}

TEST(Mensix, FullWidthLines) {
  // 10000 locations: the widest lines the tables hold, 70006 characters in the index series file.
  IndexFile f;
  f.last_year = 1962;
  f.locations = 10000;
  RunResult r = mensix_case("ti1.ser", f.text(), 10000, answers("ti1.ser", 8)).run();
  expect_normal_end(r);
  r.expect_files({{"lastspi.txt", note(8, "ti1.ser")}, {"spi.ser", crlf(f.yearly("ti1.ser", 8, 1961, 1962, 10000))}});
}

// ---- failures ----------------------------------------------------------------------------------

struct FailureCase {
  const char* label;
  std::vector<std::string> omit;           // files of the standard case left out
  std::function<void(ProgramCase&)> setup;  // changes to the standard case
  std::string out;
  int exit_code;
  std::vector<std::string> message;
  std::map<std::string, std::string> changed;  // output files that the run rewrote
};

TEST(Mensix, Failures) {
  IndexFile f;
  f.last_year = 1962;
  const std::string good = f.text();
  const std::string first_question = crlf({"Input file with SPI data?", ""});

  // A copied line with a field of asterisks (a value too wide for F7.2): June 1962, location 2.
  std::vector<std::string> starred = f.lines();
  starred[2 + 12 + 5].replace(13, 7, "*******");
  // A malformed value on a line that the search passes: January 1961.
  std::vector<std::string> bad_search = f.lines();
  bad_search[2].replace(6, 7, "  1.x0 ");
  // A malformed location number.
  std::vector<std::string> bad_location = f.lines();
  bad_location[1].replace(12, 1, "z");

  const FailureCase cases[] = {
      {"spi.par missing",
       {"spi.par"},
       [](ProgramCase&) {},
       first_question,
       8,
       {"The value of the STATUS specifier in an OPEN statement does not match the file status (unit= 1)."},
       {}},
      {"spi.par empty", {}, [](ProgramCase& c) { c.file("spi.par", ""); }, first_question, 12, {kEndOfFile1}, {}},
      {"spi.par malformed", {},
       [](ProgramCase& c) { c.file("spi.par", crlf({"    1a  1961  1990"})); },
       first_question,
       4,
       {"Invalid decimal character a was detected (unit= 1).", "(the relative position causing an error in a record = 5)",
        "    1a  1961  1990", "     ?"},
       {}},
      {"more locations than the tables hold", {},
       [](ProgramCase& c) { c.file("spi.par", spi_par(10001)); },
       first_question,
       16,
       {"Number of locations 10001 exceeds the capacity of 10000."},
       {}},
      {"chosen file missing", {},
       [](ProgramCase& c) { c.stdin_text(answers("ti2.ser", 6)); },
       kDialogue,
       8,
       {"The value of the STATUS specifier in an OPEN statement does not match the file status (unit= 1)."},
       {}},
      {"chosen file only reset to one empty line", {},
       [](ProgramCase& c) { c.file("ti1.ser", "\r\n"); },
       kDialogue,
       12,
       {kEndOfFile1},
       {}},
      {"standard input ends before the month", {},
       [](ProgramCase& c) { c.stdin_text("ti1.ser\n"); },
       kDialogue,
       12,
       {"An endfile record was detected in a READ statement (unit= 5)."},
       {}},
      {"standard input empty", {},
       [](ProgramCase& c) { c.stdin_text(""); },
       first_question,
       12,
       {"An endfile record was detected in a READ statement (unit= 5)."},
       {}},
      {"blank name and standard input ends at the file-name prompt", {},
       [](ProgramCase& c) { c.stdin_text("\n6\n"); },
       kDialogue.substr(0, kDialogue.size() - 2) + "Please enter file name\r\n UNIT 1:\r\n",
       12,
       {"An endfile record was detected in a READ statement (unit= 5)."},
       {}},
      {"month not a number", {},
       [](ProgramCase& c) { c.stdin_text("ti1.ser\nmay\n"); },
       kDialogue,
       4,
       {"Invalid decimal character m was detected (unit= 5).", "(the relative position causing an error in a record = 0)",
        "may", "?"},
       {}},
      {"malformed value on a searched line", {},
       [&](ProgramCase& c) { c.file("ti1.ser", crlf(bad_search)); },
       kDialogue,
       4,
       {"Invalid decimal character x was detected (unit= 1).", "(the relative position causing an error in a record = 10)",
        bad_search[2], "          ?"},
       {}},
      {"malformed location number", {},
       [&](ProgramCase& c) { c.file("ti1.ser", crlf(bad_location)); },
       kDialogue,
       4,
       {"Invalid decimal character z was detected (unit= 1).", "(the relative position causing an error in a record = 12)",
        bad_location[1], "            ?"},
       {}},
      {"field of asterisks on a copied line", {},
       [&](ProgramCase& c) { c.file("ti1.ser", crlf(starred)); },
       kDialogue,
       4,
       {"Invalid decimal character * was detected (unit= 1).", "(the relative position causing an error in a record = 13)",
        starred[2 + 12 + 5], "             ?"},
       {{"lastspi.txt", note(6, "ti1.ser")}, {"spi.ser", crlf(f.yearly("ti1.ser", 6, 1961, 1961, 2))}}},
      {"lastspi.txt missing",
       {"lastspi.txt"},
       [](ProgramCase&) {},
       kDialogue,
       8,
       {"The value of the STATUS specifier in an OPEN statement does not match the file status (unit= 2)."},
       {}},
      {"spi.ser missing",
       {"spi.ser"},
       [](ProgramCase&) {},
       kDialogue,
       8,
       {"The value of the STATUS specifier in an OPEN statement does not match the file status (unit= 3)."},
       {{"lastspi.txt", note(6, "ti1.ser")}}},
  };
  for (const FailureCase& fc : cases) {
    SCOPED_TRACE(fc.label);
    ProgramCase c = mensix_case("ti1.ser", good, 2, answers("ti1.ser", 6), fc.omit);
    fc.setup(c);
    RunResult r = c.run();
    EXPECT_TRUE(same_bytes(r.out, fc.out));
    expect_failure(r, fc.exit_code, fc.message);
    r.expect_files(fc.changed);
  }
}

}  // namespace
