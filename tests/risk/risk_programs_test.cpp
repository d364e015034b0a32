// Tolvring, Perilos and Agrolos run end to end: a yield series file and a drought-flag file in,
// the risk report out, byte for byte. The tally cases run through both PD programs (Perilos and
// Agrolos share the location lines); Tolvring's own cases cover the one-probability report.

#include "program_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using dtk::testing::crlf;
using dtk::testing::kPause;
using dtk::testing::ProgramCase;
using dtk::testing::RunResult;
using dtk::testing::same_bytes;

using Lines = std::vector<std::string>;

// Longer than the 45 characters the reports copy.
const std::string kHeader = "Yields in percent of the 1961-1990 mean, by station and year";
// The reports copy only the first 45 characters of the header line, so every expected head starts
// with this cut and not with kHeader. If the header were ever 45 characters or shorter, substr
// would return all of it and the cut would go untested.
const std::string kHeaderCopy = kHeader.substr(0, 45);
// An older report, longer than any head, so that a rewritten report shows the cut at close.
const std::string kOldReport = crlf({"old 1", "old 2", "old 3", "old 4", "old 5", "old 6", "old 7", "old 8", "old 9"});

// Both messages are shared by every program and file; unit_message appends the unit number that
// tells which file failed.
const std::string kMissingFile = "The value of the STATUS specifier in an OPEN statement does not match the file status";
const std::string kEndOfFile = "An endfile record was detected in a READ statement";

// Builds the message's tail, such as " (unit= 1).": %2d pads one-digit units with a blank, as the
// programs print them, and 16 characters hold that tail for any two-digit unit.
std::string unit_message(const std::string& text, int unit) {
  char tail[16];
  std::snprintf(tail, sizeof tail, " (unit=%2d).", unit);
  return text + tail;
}

// A year line of a yield series file: (I4,10000F8.2).
std::string yields(int year, std::initializer_list<double> values) {
  // The year goes into an I4 field, then each value into an F8.2 field. For example, yields(1961,
  // {100, 10}) gives "1961  100.00   10.00".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4d", year);
  std::string s = buf;
  for (double v : values) {
    std::snprintf(buf, sizeof buf, "%8.2f", v);
    s += buf;
  }
  return s;
}

// Flags are separated by single blanks, so flags(1962, {1, 0, 7, 7}) gives "1962 1 0 7 7". Their
// columns carry no meaning, unlike the yield lines.
std::string flags(int year, std::initializer_list<int> values) {
  std::string s = std::to_string(year);
  for (int v : values) s += " " + std::to_string(v);
  return s;
}

// Location numbers 101, 102, ... in (4X,10000I8).
std::string location_record(int n) {
  std::string s = "    ";
  char buf[16];
  for (int j = 1; j <= n; ++j) {
    std::snprintf(buf, sizeof buf, "%8d", 100 + j);
    s += buf;
  }
  return s;
}

// Puts n, the first year and the last year in three I6 fields; tail fills columns 19 on. An empty
// tail gives the three-field form of "risk.par". With tail "  0.30", risk_par(4, 1961, 1990) gives
// "     4  1961  1990  0.30".
std::string risk_par(int n, int first, int last, const std::string& tail = "") {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6d%6d%6d", n, first, last);
  return buf + tail;
}

// %5d leaves a blank before a four-digit first year ("Time Interval: 1961-1990"). A last year of 0
// shows as "   0", as in Agrolos's empty-last-line case.
std::string interval_line(int first, int last) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Time Interval:%5d-%4d", first, last);
  return buf;
}

// a is taken by value, so the caller's vector stays as it was while the result is built.
Lines joined(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What one run reads: n, the year window and the year lines of the two files.
struct Inputs {
  // Defaults give one location and the 30-year window 1961-1990. Empty line vectors give files
  // that hold only their head lines.
  int n = 1;
  int first = 1961;
  int last = 1990;
  Lines yield_lines;
  Lines flag_lines;
};

using Files = std::map<std::string, std::string>;

// aridex.ser has two head lines before its flag lines, while drought.ser has one. The report
// starts as kOldReport, so a rewritten report and an untouched one can be told apart.
Files tolvring_files(const Inputs& in, const std::string& probability = "  0.30") {
  return {{"risk.par", crlf({risk_par(in.n, in.first, in.last, probability)})},
          {"yieldpercent.ser", crlf(joined({kHeader, location_record(in.n)}, in.yield_lines))},
          {"aridex.ser", crlf(joined({"aridex header line", "    location numbers"}, in.flag_lines))},
          {"risk.res", kOldReport}};
}

// Perilos gets the same "risk.par", probability included, although it never reads that field; see
// PerilosNeverReadsPastTheLastYearOfRiskPar.
Files perilos_files(const Inputs& in) {
  return {{"risk.par", crlf({risk_par(in.n, in.first, in.last, "  0.30")})},
          {"yieldpercent.ser", crlf(joined({kHeader, location_record(in.n)}, in.yield_lines))},
          {"drought.ser", crlf(joined({"drought flags of the stations"}, in.flag_lines))},
          {"perilos.res", kOldReport}};
}

// Agrolos has no "risk.par", and its "yield.ser" has no header line: the location record comes
// first.
Files agrolos_files(const Inputs& in) {
  return {{"yield.ser", crlf(joined({location_record(in.n)}, in.yield_lines))},
          {"drought.ser", crlf(joined({"drought flags of the stations"}, in.flag_lines))},
          {"agrolos.res", kOldReport}};
}

// Agrolos is told the window at the console, so that its year count of "yield.ser" does not matter.
std::string agrolos_answers(const Inputs& in) {
  // Answers n, declines the proposed interval with "n", then gives the first and last year. For
  // the worked data this is "4\nn\n1961\n1990\n".
  return std::to_string(in.n) + "\nn\n" + std::to_string(in.first) + "\n" + std::to_string(in.last) + "\n";
}

// Each file of the map is written into the case under its name. The console input is always set,
// and stays empty for the programs that never read it.
ProgramCase program_case(const std::string& program, const Files& files, const std::string& input = "") {
  ProgramCase c(program);
  for (const auto& [name, content] : files) c.file(name, content);
  c.stdin_text(input);
  return c;
}

ProgramCase tolvring_case(const Inputs& in, const std::string& probability = "  0.30") {
  return program_case("tolvring", tolvring_files(in, probability));
}
ProgramCase perilos_case(const Inputs& in) { return program_case("perilos", perilos_files(in)); }
ProgramCase agrolos_case(const Inputs& in) { return program_case("agrolos", agrolos_files(in), agrolos_answers(in)); }

// Seven lines precede Tolvring's locations. probability is given as the report shows it, which is
// not always as "risk.par" holds it.
Lines tolvring_head(const Inputs& in, const std::string& probability = "  0.30") {
  return {kHeaderCopy, "", interval_line(in.first, in.last), "", "Probability of Drought:" + probability, "",
          "Location   Loss(%)      Risk"};
}
// Perilos's head has four lines; Agrolos's has two, with no header copy, because its "yield.ser"
// has no header line.
Lines perilos_head(const Inputs& in) { return {kHeaderCopy, "", interval_line(in.first, in.last), ""}; }
Lines agrolos_head(const Inputs& in) { return {interval_line(in.first, in.last), ""}; }
// The average is an F6.2 field, so 0.325 shows as "  0.32" and 0/0 as "-NaN  ".
Lines pd_labels(const std::string& average) {
  return {"Average of Probabilities of Drought (PD):" + average, "", "Location      Loss      Risk        PD"};
}

// Each successful run prints this to standard output, with CRLF line ends.
const std::string kTolvringResult = "\r\nResult: Risk.res\r\n\r\n";
const std::string kPerilosResult = "\r\nResult: Perilos.res\r\n\r\n";
// The interval question formats the years as interval_line does. The two year prompts follow only
// when the proposal was declined.
std::string agrolos_dialogue(int first, int last, bool asks_years) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Is interval%5d-%4d OK? (y(es),n(o))\r\n\r\n", first, last);
  std::string s = "Number of locations?\r\n\r\n" + std::string(buf);
  if (asks_years) s += "First year?\r\n\r\nLast year?\r\n\r\n";
  return s;
}

// The worked data: 30 years 1961-1990, four locations.
//   1: 6 years flagged (every fifth) with a mean of 80.0, 24 others with a mean of 100.0.
//   2: never flagged: flags 0 and -1.
//   3: flagged every year: flags 1 and 2.
//   4: 3 years flagged 2 with 50.0, 27 flagged -1 with 60.0.
Inputs worked() {
  // Location 1's dry years, k = 0, 5, ..., 25, alternate 90 and 70, for a mean of 80. Its 24 other
  // years alternate 110 and 90, 12 each, for a mean of 100. So Loss = 20 and PD = 6/30 = 0.2 even
  // though no single year has the mean value.
  Inputs in;
  in.n = 4;
  // Location 4 is dry at k = 0, 10, 20, so PD = 0.1 and Loss = 60 - 50 = 10. Locations 2 and 3
  // have no year on one side, and the report marks them with -999. The average is (0.2 + 0 + 1 +
  // 0.1) / 4 = 0.325.
  for (int k = 0; k < 30; ++k) {
    const int year = 1961 + k;
    const bool odd = k % 2 != 0;
    const bool dry1 = k % 5 == 0;
    const bool dry4 = k % 10 == 0;
    const double v1 = dry1 ? (odd ? 70.0 : 90.0) : (odd ? 90.0 : 110.0);
    in.yield_lines.push_back(yields(year, {v1, 100.0, 40.0, dry4 ? 50.0 : 60.0}));
    in.flag_lines.push_back(flags(year, {dry1 ? 1 : 0, odd ? -1 : 0, odd ? 2 : 1, dry4 ? 2 : -1}));
  }
  return in;
}

// One tally case, run through both Perilos and Agrolos. locations lists the report's lines after
// the PD labels.
struct PdCase {
  const char* name;
  Inputs in;
  std::string average;  // F6.2
  Lines locations;
  bool agrolos = true;  // false where "yield.ser" would fail Agrolos's year count
};

// Across the cases, Loss is the mean yield of unflagged years minus that of flagged years, PD is
// the flagged years over the window's length, and Risk is Loss times PD.
std::vector<PdCase> pd_cases() {
  std::vector<PdCase> cases;
  cases.push_back({"worked location, no drought year, drought every year, flags 2 and -1", worked(), "  0.32",
                   {"       1     20.00     4.000     0.200", "       2   -999.00  -999.000     0.000",
                    "       3   -999.00  -999.000     1.000", "       4     10.00     1.000     0.100"}});
  {
    // Ten of 40 years flagged, but PD is a share of the 50 years asked for.
    Inputs in;
    // Flags fall at k = 0, 4, ..., 36, ten years with 80 against 100, so Loss = 20. PD = 10/50 =
    // 0.2 because the window counts 50 years, and Risk = 4.
    in.first = 1951;
    in.last = 2000;
    for (int k = 0; k < 40; ++k) {
      in.yield_lines.push_back(yields(1961 + k, {k % 4 == 0 ? 80.0 : 100.0}));
      in.flag_lines.push_back(flags(1961 + k, {k % 4 == 0 ? 1 : 0}));
    }
    cases.push_back({"window 1951-2000 over 1961-2000", in, "  0.20", {"       1     20.00     4.000     0.200"}});
  }
  {
    // The 1999 flag line ends the tally; the 1962 pair after it is back in the window but is never
    // read (its yield line would not even read). Empty flag lines are passed over and flags beyond n
    // are ignored.
    Inputs in;
    // Location 1 is flagged only in 1962 (80 against the mean of 100 and 90, 95): Loss 15, PD 1/3,
    // Risk 5. Location 2 is flagged only in 1961 (10 against the mean of 20 and 30, 25): also Loss
    // 15. The 7s are flags beyond n = 2.
    in.n = 2;
    in.first = 1961;
    in.last = 1963;
    in.yield_lines = {yields(1961, {100, 10}), yields(1962, {80, 20}), yields(1963, {90, 30}), yields(1964, {0, 0}),
                      "1962  1x0.00   10.00"};
    in.flag_lines = {flags(1961, {0, 1}), "", flags(1962, {1, 0, 7, 7}), "", "", flags(1963, {0, 0}),
                     flags(1999, {0, 0}), flags(1962, {1, 1})};
    cases.push_back({"first flag line beyond the window ends the tally", in, "  0.33",
                     {"       1     15.00     5.000     0.333", "       2     15.00     5.000     0.333"}});
  }
  {
    // Pairs go by line order: the 1959 yield line goes with the 1960 flags (before the window, passed),
    // the 1960 yield line with the 1961 flags, and so on.
    Inputs in;
    // The only counted pairs are 70 flagged and 100 unflagged: Loss 30, PD 1/2, Risk 15. The 1963
    // flags pair with the 1962 yields and end the tally.
    in.first = 1961;
    in.last = 1962;
    in.yield_lines = {yields(1959, {5}), yields(1960, {70}), yields(1961, {100}), yields(1962, {55})};
    in.flag_lines = {flags(1960, {1}), flags(1961, {1}), flags(1962, {0}), flags(1963, {0})};
    cases.push_back({"yield lines one year ahead of the flags", in, "  0.50", {"       1     30.00    15.000     0.500"}});
  }
  {
    // The empty line is a year of 0.0 yields, paired with the 1962 flags.
    Inputs in;
    // Location 1: unflagged 100 and 0 (mean 50), flagged 80, so Loss = -30 and Risk = -10.
    // Location 2: unflagged 0 and 80 (mean 40), flagged 100, so Loss = -60 and Risk = -20.
    in.n = 2;
    in.first = 1961;
    in.last = 1963;
    in.yield_lines = {yields(1961, {100, 100}), "", yields(1963, {80, 80})};
    in.flag_lines = {flags(1961, {0, 1}), flags(1962, {0, 0}), flags(1963, {1, 0})};
    cases.push_back({"empty yield line followed by a flag line", in, "  0.33",
                     {"       1    -30.00   -10.000     0.333", "       2    -60.00   -20.000     0.333"}});
  }
  {
    // Loss is 999.91 and PD exactly 1/20; Risk comes from the unrounded difference
    // (999.9099999961 x 0.05 = 49.99549...) and not from the single-precision Loss (which gives 49.9954987
    // and prints 49.995).
    Inputs in;
    // A 20-year window with one flagged pair gives PD = 1/20, although only two years have yields.
    in.first = 1961;
    in.last = 1980;
    in.yield_lines = {yields(1961, {1000.00}), yields(1962, {0.09})};
    in.flag_lines = {flags(1961, {0}), flags(1962, {1})};
    cases.push_back({"Risk from the difference before it is rounded", in, "  0.05", {"       1    999.91    49.996     0.050"}});
  }
  {
    // "    1050" reads as 10.50; the short 1961 line gives location 2 a yield of 0.0, which counts. The
    // flag file's junk line after the last pair is never read.
    Inputs in;
    // Location 1: unflagged 10.50, flagged 20.50, so Loss = -10 and Risk = -5. Location 2:
    // unflagged 5.00, flagged 0.0, so Loss = 5 and Risk = 2.5.
    in.n = 2;
    in.first = 1961;
    in.last = 1962;
    in.yield_lines = {"1961    1050", yields(1962, {20.50, 5.00})};
    in.flag_lines = {flags(1961, {0, 1}), flags(1962, {1, 0}), "1963 x x"};
    cases.push_back({"implied decimals, short yield line, longer flag file", in, "  0.50",
                     {"       1    -10.00    -5.000     0.500", "       2      5.00     2.500     0.500"}});
  }
  {
    // The location record is four blanks and each year line holds only its year; no location line
    // is written.
    Inputs in;
    in.n = 0;
    in.first = 1961;
    in.last = 1962;
    in.yield_lines = {"1961", "1962"};
    in.flag_lines = {"1961", "1962"};
    cases.push_back({"no locations: the average is 0/0", in, "-NaN  ", {}});
  }
  {
    // A window whose last year precedes its first holds no year, so no pair is counted and
    // location 1 gets PD 0 and the -999 marks.
    Inputs in;
    in.first = 1965;
    in.last = 1961;
    in.yield_lines = {yields(1961, {50}), yields(1962, {60})};
    in.flag_lines = {flags(1961, {1}), flags(1962, {0})};
    cases.push_back({"last year below the first", in, "  0.00", {"       1   -999.00  -999.000     0.000"}});
  }
  {
    // The flag file's year line is never read.
    Inputs in;
    in.n = 2;
    in.flag_lines = {"not a flag line"};
    cases.push_back({"yield file without a year line", in, "  0.00",
                     {"       1   -999.00  -999.000     0.000", "       2   -999.00  -999.000     0.000"},
                     false});
  }
  return cases;
}

// Each case must succeed with the result line on standard output and only the pause on standard
// error. The report is compared in full: head, PD labels, then the location lines.
TEST(RiskPrograms, PerilosTallies) {
  for (const PdCase& c : pd_cases()) {
    SCOPED_TRACE(c.name);
    RunResult r = perilos_case(c.in).run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, kPerilosResult));
    EXPECT_TRUE(same_bytes(r.err, kPause));
    r.expect_files({{"perilos.res", crlf(joined(joined(perilos_head(c.in), pd_labels(c.average)), c.locations))}});
  }
}

// Standard output is not compared here, because it carries the console dialogue;
// AgrolosProposesTheYearsOfItsYieldFile checks that.
TEST(RiskPrograms, AgrolosTallies) {
  for (const PdCase& c : pd_cases()) {
    if (!c.agrolos) continue;
    SCOPED_TRACE(c.name);
    RunResult r = agrolos_case(c.in).run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.err, kPause));
    r.expect_files({{"agrolos.res", crlf(joined(joined(agrolos_head(c.in), pd_labels(c.average)), c.locations))}});
  }
}

// Tolvring reports Risk as Loss times the probability from "risk.par", not times PD. For the
// worked data, location 1 gets 20 × 0.30 = 6 and location 4 gets 10 × 0.30 = 3.
TEST(RiskPrograms, TolvringReport) {
  struct Case {
    const char* name;
    Inputs in;
    std::string probability;  // columns 19 on of "risk.par"
    std::string shown;        // as the probability line shows it
    Lines locations;
  };
  // Same data as the PD case about rounding: Loss 999.91, and 0.05 here is the given probability,
  // giving Risk 49.996.
  Inputs precision;
  precision.first = 1961;
  precision.last = 1980;
  precision.yield_lines = {yields(1961, {1000.00}), yields(1962, {0.09})};
  precision.flag_lines = {flags(1961, {0}), flags(1962, {1})};
  // Same data as the empty-yield-line PD case: Losses -30 and -60, which a probability of 0 turns
  // into Risks that print 0.000.
  Inputs negative;
  negative.n = 2;
  negative.first = 1961;
  negative.last = 1963;
  negative.yield_lines = {yields(1961, {100, 100}), "", yields(1963, {80, 80})};
  negative.flag_lines = {flags(1961, {0, 1}), flags(1962, {0, 0}), flags(1963, {1, 0})};
  const Case cases[] = {
      {"worked data with P = 0.30", worked(), "  0.30", "  0.30",
       {"       1     20.00     6.000", "       2   -999.00  -999.000", "       3   -999.00  -999.000",
        "       4     10.00     3.000"}},
      {"Risk from the difference before it is rounded", precision, "  0.05", "  0.05", {"       1    999.91    49.996"}},
      // The user's own "risk.par" of three fields: P = 0.0, and a negative Loss times it prints 0.000.
      {"three-field risk.par", negative, "", "  0.00", {"       1    -30.00     0.000", "       2    -60.00     0.000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = tolvring_case(c.in, c.probability).run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, kTolvringResult));
    EXPECT_TRUE(same_bytes(r.err, kPause));
    r.expect_files({{"risk.res", crlf(joined(tolvring_head(c.in, c.shown), c.locations))}});
  }
}

// Text after column 18 of "risk.par" does not affect Perilos: the report equals the worked case's,
// average and locations alike.
TEST(RiskPrograms, PerilosNeverReadsPastTheLastYearOfRiskPar) {
  const Inputs in = worked();
  Files files = perilos_files(in);
  files["risk.par"] = crlf({risk_par(in.n, in.first, in.last, "abc,; no number here")});
  RunResult r = program_case("perilos", files).run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, kPause));
  r.expect_files({{"perilos.res", crlf(joined(joined(perilos_head(in), pd_labels("  0.32")), pd_cases()[0].locations))}});
}

// Each location number 90000001 and up fills its I8 field with no blank between numbers. The 1962
// flags are separated by commas instead of blanks.
TEST(RiskPrograms, FullTableOfLocations) {
  // 10000 locations fit; the first column is the ordinal, not the location number.
  const int n = 10000;
  std::string numbers = "    ";
  std::string y1961 = "1961";
  std::string y1962 = "1962";
  std::string f1961 = "1961";
  std::string f1962 = "1962";
  for (int j = 1; j <= n; ++j) {
    numbers += std::to_string(90000000 + j);
    y1961 += "  100.00";
    y1962 += "   80.00";
    f1961 += " 0";
    f1962 += ",1";
  }
  // Location j gets 100 unflagged and 80 flagged, so every line shows Loss 20, Risk 10, PD 0.5.
  // The report starts empty here.
  ProgramCase c("perilos");
  c.file("risk.par", crlf({risk_par(n, 1961, 1962)}))
      .file("yieldpercent.ser", crlf({kHeader, numbers, y1961, y1962}))
      .file("drought.ser", crlf({"head", f1961, f1962}))
      .file("perilos.res", "");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, kPause));
  Lines expected = joined({kHeaderCopy, "", interval_line(1961, 1962), ""}, pd_labels("  0.50"));
  for (int j = 1; j <= n; ++j) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%8d     20.00    10.000     0.500", j);
    expected.push_back(buf);
  }
  r.expect_files({{"perilos.res", crlf(expected)}});
}

// Agrolos proposes the years of the first and last year lines of "yield.ser". In these cases only
// "n" and "no" lead to the year prompts; "y", "N", an empty answer and " n" all keep the proposal.
TEST(RiskPrograms, AgrolosProposesTheYearsOfItsYieldFile) {
  const Lines years = {yields(1961, {100}), yields(1962, {80}), yields(1963, {90}), yields(1964, {60})};
  const Lines flag_lines = {flags(1961, {0}), flags(1962, {1}), flags(1963, {0}), flags(1964, {1})};
  struct Case {
    const char* name;
    Lines yield_lines;
    Lines flag_lines;
    std::string answers;          // after the number of locations
    int proposed_first, proposed_last;
    bool asks_years;
    int first, last;              // the window the report shows
    Lines tail;                   // PD average line to the end
  };
  // Window 1961-1964: unflagged 100 and 90 (mean 95), flagged 80 and 60 (mean 70), so Loss = 25,
  // PD = 0.5 and Risk = 12.5. For 1961-1962 the figures are 100 against 80, giving 20 and 10.
  const Lines whole = joined(pd_labels("  0.50"), {"       1     25.00    12.500     0.500"});
  const Lines two_years = joined(pd_labels("  0.50"), {"       1     20.00    10.000     0.500"});
  const Lines none = joined(pd_labels("  0.00"), {"       1   -999.00  -999.000     0.000"});
  const Case cases[] = {
      {"y", years, flag_lines, "y\n", 1961, 1964, false, 1961, 1964, whole},
      {"N", years, flag_lines, "N\n", 1961, 1964, false, 1961, 1964, whole},
      {"empty line", years, flag_lines, "\n", 1961, 1964, false, 1961, 1964, whole},
      {"blank before n", years, flag_lines, " n\n", 1961, 1964, false, 1961, 1964, whole},
      {"n", years, flag_lines, "n\n1961\n1962\n", 1961, 1964, true, 1961, 1962, two_years},
      {"no, years after an empty line and before more values", years, flag_lines, "no\n\n  1961 1999\n1962,\n", 1961,
       1964, true, 1961, 1962, two_years},
      // Columns 1-4 of the empty last line read as year 0: kept, that window holds no year.
      {"empty last line", joined(years, {""}), flag_lines, "y\n", 1961, 0, false, 1961, 0, none},
      // One year line: that year to that year.
      {"single year line", {yields(1962, {80})}, {flags(1962, {1})}, "y\n", 1962, 1962, false, 1962, 1962,
       joined(pd_labels("  1.00"), {"       1   -999.00  -999.000     1.000"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Files files = {{"yield.ser", crlf(joined({location_record(1)}, c.yield_lines))},
                         {"drought.ser", crlf(joined({"head"}, c.flag_lines))},
                         {"agrolos.res", kOldReport}};
    // "1\n" answers the number of locations, one, before each case's answers.
    RunResult r = program_case("agrolos", files, "1\n" + c.answers).run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, agrolos_dialogue(c.proposed_first, c.proposed_last, c.asks_years) +
                                      "\r\nResult: Agrolos.res\r\n\r\n"));
    EXPECT_TRUE(same_bytes(r.err, kPause));
    r.expect_files({{"agrolos.res", crlf(joined({interval_line(c.first, c.last), ""}, c.tail))}});
  }
}

// ---- Failures ----

struct FailureCase {
  const char* name;
  ProgramCase program;
  std::string err;  // without the pause
  int exit_code;
  std::string report;   // the report's name
  std::string content;  // its content after the run: the head lines written, or the older report
};

// Checks the exit code, the message before the pause and the report's content; standard output is
// not compared.
void expect_failure(const FailureCase& c) {
  SCOPED_TRACE(c.name);
  RunResult r = c.program.run();
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_TRUE(same_bytes(r.err, c.err + kPause));
  r.expect_files({{c.report, c.content}});
}

// Failures inside the tally happen after the head was written, so each report must end up as
// exactly its head lines, with the old report's extra lines gone.
TEST(RiskPrograms, FailuresDuringTheTallyLeaveTheHeadLines) {
  // The empty last yield line asks for one more flag line, and there is none.
  Inputs short_flags;
  short_flags.first = 1961;
  short_flags.last = 1962;
  short_flags.yield_lines = {yields(1961, {100}), ""};
  short_flags.flag_lines = {flags(1961, {0})};
  // A flag with a decimal point, "1962 1.0", fails as an integer. The marker line puts "?" under
  // the "." in column 7, after six blanks, matching the reported position 6.
  Inputs real_flag = short_flags;
  real_flag.yield_lines = {yields(1961, {100}), yields(1962, {90})};
  real_flag.flag_lines = {flags(1961, {0}), "1962 1.0"};
  // A letter in the 1962 yield value is reported at position 7; the "?" sits under the x in column
  // 8.
  Inputs bad_yield = short_flags;
  bad_yield.yield_lines = {yields(1961, {100}), "1962  1x0.00"};
  bad_yield.flag_lines = {flags(1961, {0}), flags(1962, {1})};

  const std::string eof2 = crlf({unit_message(kEndOfFile, 2)});
  const std::string flag_err = crlf({"Invalid decimal character . was detected (unit= 2).",
                                     "(the relative position causing an error in a record = 6)", "1962 1.0", "      ?"});
  const std::string yield_err = crlf({"Invalid decimal character x was detected (unit= 1).",
                                      "(the relative position causing an error in a record = 7)", "1962  1x0.00", "       ?"});
  struct Trigger {
    const char* name;
    Inputs in;
    std::string err;
    int exit_code;
  };
  // Exit codes as the cases show them: 4 for an invalid character, 12 for an end of file, 8 for a
  // missing file and 16 for too many locations or samples.
  const Trigger triggers[] = {
      {"flag file ends first", short_flags, eof2, 12},
      {"flag with a decimal point", real_flag, flag_err, 4},
      {"letter in a yield value", bad_yield, yield_err, 4},
  };
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.name);
    const Lines tolvring_lines = tolvring_head(t.in);
    const Lines perilos_lines = perilos_head(t.in);
    const Lines agrolos_lines = agrolos_head(t.in);
    // These guard the head lengths each report is compared against, 7, 4 and 2 lines, before the
    // three programs run.
    ASSERT_EQ(tolvring_lines.size(), 7u);
    ASSERT_EQ(perilos_lines.size(), 4u);
    ASSERT_EQ(agrolos_lines.size(), 2u);
    expect_failure({"tolvring", tolvring_case(t.in), t.err, t.exit_code, "risk.res", crlf(tolvring_lines)});
    expect_failure({"perilos", perilos_case(t.in), t.err, t.exit_code, "perilos.res", crlf(perilos_lines)});
    expect_failure({"agrolos", agrolos_case(t.in), t.err, t.exit_code, "agrolos.res", crlf(agrolos_lines)});
  }
}

// Failures while the head's input is read leave the old report byte for byte.
TEST(RiskPrograms, HeadFailuresLeaveTheOldReport) {
  const Inputs in = worked();
  const std::string eof1 = crlf({unit_message(kEndOfFile, 1)});
  const std::string eof2 = crlf({unit_message(kEndOfFile, 2)});
  std::vector<FailureCase> cases;
  {
    Files files = tolvring_files(in);
    // A yield file with only its header line ends before the location record, on unit 1.
    files["yieldpercent.ser"] = crlf({kHeader});
    const ProgramCase c = program_case("tolvring", files);
    cases.push_back({"tolvring: yield file of a header line only", c, eof1, 12, "risk.res", kOldReport});
  }
  {
    Files files = tolvring_files(in);
    // "aridex.ser" needs two head lines; with one, unit 2 ends.
    files["aridex.ser"] = crlf({"aridex header line"});
    const ProgramCase c = program_case("tolvring", files);
    cases.push_back({"tolvring: aridex.ser of one line", c, eof2, 12, "risk.res", kOldReport});
  }
  {
    Files files = perilos_files(in);
    files["yieldpercent.ser"] = "";
    const ProgramCase c = program_case("perilos", files);
    cases.push_back({"perilos: empty yield file", c, eof1, 12, "perilos.res", kOldReport});
  }
  {
    Files files = perilos_files(in);
    files["drought.ser"] = "";
    const ProgramCase c = program_case("perilos", files);
    cases.push_back({"perilos: empty drought.ser", c, eof2, 12, "perilos.res", kOldReport});
  }
  {
    Files files = agrolos_files(in);
    files["drought.ser"] = "";
    const ProgramCase c = program_case("agrolos", files, agrolos_answers(in));
    cases.push_back({"agrolos: empty drought.ser", c, eof2, 12, "agrolos.res", kOldReport});
  }
  {
    // A location number that is no number.
    Files files = perilos_files(in);
    // The letter O in "1O2" sits in column 18, so the reported position is 17.
    files["yieldpercent.ser"] = crlf({kHeader, "         101    1O2"});
    const ProgramCase c = program_case("perilos", files);
    cases.push_back({"perilos: letter in a location number", c,
                     crlf({"Invalid decimal character O was detected (unit= 1).",
                           "(the relative position causing an error in a record = 17)", "         101    1O2",
                           std::string(17, ' ') + "?"}),
                     4, "perilos.res", kOldReport});
  }
  for (const FailureCase& c : cases) expect_failure(c);
}

// Each program opens all of its files, the report on unit 3 included, and fails with exit 8 if any
// is missing. "risk.par" and the yield file share unit 1.
TEST(RiskPrograms, MissingFiles) {
  const Inputs in = worked();
  struct Case {
    const char* program;
    const char* file;
    int unit;
  };
  const Case cases[] = {
      {"tolvring", "risk.par", 1},    {"tolvring", "yieldpercent.ser", 1}, {"tolvring", "aridex.ser", 2},
      {"tolvring", "risk.res", 3},    {"perilos", "risk.par", 1},          {"perilos", "yieldpercent.ser", 1},
      {"perilos", "drought.ser", 2},  {"perilos", "perilos.res", 3},       {"agrolos", "yield.ser", 1},
      {"agrolos", "drought.ser", 2},  {"agrolos", "agrolos.res", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " without " + c.file);
    const std::string program = c.program;
    Files files = program == "tolvring" ? tolvring_files(in) : program == "perilos" ? perilos_files(in) : agrolos_files(in);
    files.erase(c.file);
    RunResult r = program_case(program, files, program == "agrolos" ? agrolos_answers(in) : "").run();
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_TRUE(same_bytes(r.err, crlf({unit_message(kMissingFile, c.unit)}) + kPause));
    r.expect_files({});
  }
}

// A "risk.par" that fails to read leaves the old report.
TEST(RiskPrograms, RiskParFailures) {
  const Inputs in = worked();
  std::vector<FailureCase> cases;
  {
    Files files = tolvring_files(in);
    files["risk.par"] = "";
    const ProgramCase c = program_case("tolvring", files);
    cases.push_back({"tolvring: empty risk.par", c, crlf({unit_message(kEndOfFile, 1)}), 12, "risk.res", kOldReport});
  }
  {
    Files files = perilos_files(in);
    files["risk.par"] = "";
    const ProgramCase c = program_case("perilos", files);
    cases.push_back({"perilos: empty risk.par", c, crlf({unit_message(kEndOfFile, 1)}), 12, "perilos.res", kOldReport});
  }
  {
    // Tolvring reads the probability, so a letter there fails; Perilos would not look.
    const std::string line = risk_par(4, 1961, 1990, "  O.30");
    Files files = tolvring_files(in);
    files["risk.par"] = crlf({line});
    const ProgramCase c = program_case("tolvring", files);
    cases.push_back({"tolvring: letter in the probability", c,
                     crlf({"Invalid decimal character O was detected (unit= 1).",
                           "(the relative position causing an error in a record = 20)", line, std::string(20, ' ') + "?"}),
                     4, "risk.res", kOldReport});
  }
  {
    // The O in column 18 of the last year's I6 field gives position 17.
    const std::string line = "     4  1961  199O";
    Files files = perilos_files(in);
    files["risk.par"] = crlf({line});
    const ProgramCase c = program_case("perilos", files);
    cases.push_back({"perilos: letter in the last year", c,
                     crlf({"Invalid decimal character O was detected (unit= 1).",
                           "(the relative position causing an error in a record = 17)", line, std::string(17, ' ') + "?"}),
                     4, "perilos.res", kOldReport});
  }
  for (const FailureCase& c : cases) expect_failure(c);
}

// "risk.par" alone is enough for the refusal; exit 16 with no output.
TEST(RiskPrograms, MoreLocationsThanTheTablesHold) {
  // Refused as soon as n is known, before any input file is opened: none of them exists here.
  const std::string err = crlf({"Number of locations 10001 exceeds the capacity of 10000."});
  for (const char* program : {"tolvring", "perilos"}) {
    SCOPED_TRACE(program);
    ProgramCase c(program);
    c.file("risk.par", crlf({risk_par(10001, 1961, 1990, "  0.30")}));
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, 16);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, err + kPause));
    r.expect_files({});
  }
  {
    // Agrolos asks for n first and refuses 10001 after the question is shown; its existing report
    // stays as it was.
    SCOPED_TRACE("agrolos");
    ProgramCase c("agrolos");
    c.file("agrolos.res", kOldReport).stdin_text("10001\n");
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, 16);
    EXPECT_TRUE(same_bytes(r.out, "Number of locations?\r\n\r\n"));
    EXPECT_TRUE(same_bytes(r.err, err + kPause));
    r.expect_files({});
  }
}

// The console is unit 5. The yield file's years are counted before the interval question, so
// failures there leave only the first question on standard output.
TEST(RiskPrograms, AgrolosDialogueFailures) {
  const Inputs in = worked();
  struct Case {
    const char* name;
    std::string input;
    const char* yield_file;  // nullptr: the worked one
    std::string out;
    std::string err;
    int exit_code;
  };
  // The proposal 1961-1990 is what the worked "yield.ser" yields.
  const std::string asked = "Number of locations?\r\n\r\n";
  const std::string proposed = asked + "Is interval 1961-1990 OK? (y(es),n(o))\r\n\r\n";
  const Case cases[] = {
      {"no answer at all", "", nullptr, asked, crlf({unit_message(kEndOfFile, 5)}), 12},
      {"letter in n", "4a\n", nullptr, asked,
       crlf({"Invalid decimal character a was detected (unit= 5).",
             "(the relative position causing an error in a record = 1)", "4a", " ?"}),
       4},
      {"input ends before the interval answer", "4\n", nullptr, proposed, crlf({unit_message(kEndOfFile, 5)}), 12},
      {"input ends before the last year", "4\nn\n1961\n", nullptr, proposed + "First year?\r\n\r\nLast year?\r\n\r\n",
       crlf({unit_message(kEndOfFile, 5)}), 12},
      {"empty yield.ser", "4\n", "", asked, crlf({unit_message(kEndOfFile, 1)}), 12},
      {"yield.ser of line 1 only", "4\n", "    101\r\n", asked, crlf({unit_message(kEndOfFile, 1)}), 12},
      {"letter in a year of yield.ser", "4\n", "    101\r\n1961  100.00\r\n19x2  100.00\r\n", asked,
       crlf({"Invalid decimal character x was detected (unit= 1).",
             "(the relative position causing an error in a record = 2)", "19x2  100.00", "  ?"}),
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files = agrolos_files(in);
    if (c.yield_file != nullptr) files["yield.ser"] = c.yield_file;
    RunResult r = program_case("agrolos", files, c.input).run();
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.out, c.out));
    EXPECT_TRUE(same_bytes(r.err, c.err + kPause));
    r.expect_files({});
  }
}

}  // namespace
