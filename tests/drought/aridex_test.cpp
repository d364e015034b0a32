// Aridex: the drought threshold table and its index in-process, then whole runs: "risk.par" and
// "spi.ser" in, "aridex.ser" and "risk.par" out, byte for byte, with the console lines and every
// way the run can fail. Output files are seeded with older content, longer than what the run
// writes, so that an untouched file and the cut at close both show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "aridex.h"
#include "program_test.h"

namespace {

using dtk::testing::crlf;
using dtk::testing::kPause;
using dtk::testing::ProgramCase;
using dtk::testing::RunResult;
using dtk::testing::same_bytes;

// ---- the table and its index -------------------------------------------------------------------

TEST(DroughtThreshold, SlotOfProbability) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float p;
    std::int32_t slot;
  };
  const Case cases[] = {
      // The six probabilities of the question.
      {0.05f, 5}, {0.1f, 10}, {0.15f, 15}, {0.2f, 20}, {0.25f, 25}, {0.3f, 30},
      // 100 P + 0.01 with P and 0.01 in single precision: 4.98999990 + 0.00999999978 stays below 5.
      {0.0499f, 4},
      {0.125f, 12}, {0.12f, 12}, {0.5f, 50}, {1.0f, 100},
      // The ends of the table: 0.01 is the first P with a slot, 1.0099 the last.
      {0.01f, 1}, {0.0099f, 0}, {1.0099f, 100}, {1.01f, 0},
      // No slot: zero, negative, beyond the integer range, infinite, not a number.
      {0.0f, 0}, {-0.0f, 0}, {-0.05f, 0}, {-0.01f, 0}, {3e9f, 0}, {inf, 0}, {-inf, 0}, {nan, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(dtk::drought::threshold_slot(c.p), c.slot);
  }
}

TEST(DroughtThreshold, Table) {
  // The six quantiles are the single-precision values nearest to their two-decimal text.
  const std::map<std::int32_t, float> quantiles = {{5, -1.64f},  {10, -1.28f}, {15, -1.04f},
                                                   {20, -0.84f}, {25, -0.67f}, {30, -0.52f}};
  for (std::int32_t slot = 1; slot <= dtk::drought::kThresholdSlots; ++slot) {
    SCOPED_TRACE(slot);
    auto it = quantiles.find(slot);
    const float expected = it == quantiles.end() ? 0.0f : it->second;
    EXPECT_EQ(dtk::drought::drought_threshold(slot), expected);
  }
}

TEST(DroughtThreshold, ProbabilityInTheLimitMessage) {
  struct Case {
    float p;
    const char* text;
  };
  const Case cases[] = {
      {0.005f, "0.005"}, {0.0099f, "0.0099"}, {1.5f, "1.5"}, {2.0f, "2"}, {-0.05f, "-0.05"}, {1e-5f, "1e-05"},
      {std::numeric_limits<float>::infinity(), "Inf"}, {-std::numeric_limits<float>::infinity(), "-Inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"}, {-std::numeric_limits<float>::quiet_NaN(), "-NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(dtk::drought::probability_text(c.p), c.text);
}

// ---- runs --------------------------------------------------------------------------------------

const std::string kQuestion =
    crlf({"Which Probability of Drought?", "P=0.3 or 0.25 or 0.2 or 0.15 or 0.1 or 0.05?", ""});
const std::string kDialogue = kQuestion + crlf({"", "Result: Aridex.ser", "", "Next step: Tolvring.exe", ""});

// Mensix's header line: 59 characters.
const std::string kSeriesHeader = "Calibration period: 1961-1990   Month: 3    spi3.ser       ";
const std::string kOldFlags = crlf({"old flags 1", "old flags 2", "old flags 3", "old flags 4", "old flags 5"});

std::string i_field(int v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*d", width, v);
  return buf;
}

std::string risk_line(int n, int first, int last) { return i_field(n, 6) + i_field(first, 6) + i_field(last, 6); }

// "spi.ser" as Mensix writes it: the location numbers, then the year lines as given.
std::string yearly_series(const std::vector<int>& numbers, const std::vector<std::string>& year_lines) {
  std::vector<std::string> lines{kSeriesHeader, "    "};
  for (int v : numbers) lines[1] += i_field(v, 7);
  lines.insert(lines.end(), year_lines.begin(), year_lines.end());
  return crlf(lines);
}

// The two head lines of "aridex.ser" after kSeriesHeader, with P as F6.2 shows it.
std::vector<std::string> flag_head(const std::string& shown_p, const std::vector<int>& numbers) {
  std::vector<std::string> lines{kSeriesHeader + " Probability of Drought:" + shown_p, numbers.empty() ? "" : "    "};
  for (int v : numbers) lines[1] += i_field(v, 6);
  return lines;
}

std::string flag_line(int year, const std::vector<int>& flags) {
  std::string s = i_field(year, 4);
  for (int f : flags) s += i_field(f, 6);
  return s;
}

ProgramCase aridex_case(const std::string& risk, const std::string& series, const std::string& answer,
                        const std::vector<std::string>& omit = {}) {
  ProgramCase c("aridex");
  auto add = [&](const std::string& file, const std::string& content) {
    if (std::find(omit.begin(), omit.end(), file) == omit.end()) c.file(file, content);
  };
  add("risk.par", risk);
  add("spi.ser", series);
  add("aridex.ser", kOldFlags);
  c.stdin_text(answer);
  return c;
}

void expect_normal_end(const RunResult& r) {
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, kDialogue));
  EXPECT_TRUE(same_bytes(r.err, kPause));
}

TEST(Aridex, FlagsAtEachThreshold) {
  // Per P: a value standing exactly at the threshold (flagged), one 0.01 above it (not flagged), a
  // NaN and the missing value -99.00 (both flagged). A P without a threshold of its own takes the
  // 0.0 of its slot.
  struct Case {
    const char* answer;
    const char* shown;  // P in F6.2
    const char* at;
    const char* above;
  };
  const Case cases[] = {
      {"0.05", "  0.05", "  -1.64", "  -1.63"}, {"0.1", "  0.10", "  -1.28", "  -1.27"},
      {"0.15", "  0.15", "  -1.04", "  -1.03"}, {"0.2", "  0.20", "  -0.84", "  -0.83"},
      {"0.25", "  0.25", "  -0.67", "  -0.66"}, {"0.3", "  0.30", "  -0.52", "  -0.51"},
      // Slot 4: shown as 0.05, but its threshold is 0.0.
      {"0.0499", "  0.05", "   0.00", "   0.01"},
      // F6.2 rounds the tie half away from zero; slot 12.
      {"0.125", "  0.13", "   0.00", "   0.01"},
      {"0.12", "  0.12", "   0.00", "   0.01"},   {"0.5", "  0.50", "   0.00", "   0.01"},
      {"1.0", "  1.00", "   0.00", "   0.01"},   {"1.0099", "  1.01", "   0.00", "   0.01"},
      {"1.2e-1", "  0.12", "  -0.00", "   0.01"},
  };
  const std::vector<int> numbers = {11, 22, 33, 44};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string series =
        yearly_series(numbers, {std::string("1961") + c.at + c.above + "NaN    " + " -99.00",
                                std::string("1962") + c.above + c.at + "   5.00" + "  -5.00"});
    RunResult r = aridex_case(crlf({risk_line(4, 1961, 1990)}), series, std::string(c.answer) + "\n").run();
    expect_normal_end(r);
    std::vector<std::string> flags = flag_head(c.shown, numbers);
    flags.push_back(flag_line(1961, {1, 0, 1, 1}));
    flags.push_back(flag_line(1962, {0, 1, 0, 1}));
    r.expect_files({{"risk.par", crlf({risk_line(4, 1961, 1990) + c.shown})}, {"aridex.ser", crlf(flags)}});
  }
}

TEST(Aridex, RiskParRewrittenWithTheNewProbability) {
  // Field 4 and further lines are not read (here they would not even be numbers) and are replaced.
  const std::string series = yearly_series({7}, {"1970  -2.00"});
  struct Case {
    const char* label;
    std::string risk;
  };
  const Case cases[] = {
      {"three fields", crlf({risk_line(1, 1961, 1990)})},
      {"three fields without line end", risk_line(1, 1961, 1990)},
      {"older P and further lines", crlf({risk_line(1, 1961, 1990) + "  0.30", "further line", "x y z"})},
      {"something else from column 19 on", crlf({risk_line(1, 1961, 1990) + "abc!"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunResult r = aridex_case(c.risk, series, "0.1\n").run();
    expect_normal_end(r);
    std::vector<std::string> flags = flag_head("  0.10", {7});
    flags.push_back(flag_line(1970, {1}));
    r.expect_files({{"risk.par", crlf({risk_line(1, 1961, 1990) + "  0.10"})}, {"aridex.ser", crlf(flags)}});
  }
}

TEST(Aridex, YearWindow) {
  // 1950 to 2000 in "spi.ser", window 1961 to 1990: the years before are read and passed, 30 lines
  // are written, and the 1991 line ends the reading, so the malformed field in 1992 does no harm.
  std::vector<std::string> years;
  std::vector<std::string> expected = flag_head("  0.30", {5, 6});
  for (int y = 1950; y <= 2000; ++y) {
    // -1.00, 0.00, 1.00 in turn at location 1 and the negated value at location 2: at threshold
    // -0.52 the flags are 1 0 0 and 0 0 1.
    const int step = y % 3;
    const char* v1 = step == 0 ? "  -1.00" : step == 1 ? "   0.00" : "   1.00";
    const char* v2 = step == 0 ? "   1.00" : step == 1 ? "  -0.00" : "  -1.00";
    years.push_back(std::to_string(y) + v1 + (y == 1992 ? "  1..00" : v2));
    if (y >= 1961 && y <= 1990) expected.push_back(flag_line(y, {step == 0 ? 1 : 0, step == 2 ? 1 : 0}));
  }
  RunResult r = aridex_case(crlf({risk_line(2, 1961, 1990)}), yearly_series({5, 6}, years), "0.3\n").run();
  expect_normal_end(r);
  EXPECT_EQ(expected.size(), 32u);
  r.expect_files({{"risk.par", crlf({risk_line(2, 1961, 1990) + "  0.30"})}, {"aridex.ser", crlf(expected)}});
}

TEST(Aridex, EmptyWindows) {
  const std::string series = yearly_series({5}, {"1950   1.00", "1951  -9.00", "1952   0.50"});
  struct Case {
    const char* label;
    int first;
    int last;
  };
  const Case cases[] = {
      {"every year before the window", 1961, 1990},
      {"last year below the first", 1952, 1950},
      {"window after a gap", 1953, 1953},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunResult r = aridex_case(crlf({risk_line(1, c.first, c.last)}), series, "0.05\n").run();
    expect_normal_end(r);
    r.expect_files({{"risk.par", crlf({risk_line(1, c.first, c.last) + "  0.05"})},
                    {"aridex.ser", crlf(flag_head("  0.05", {5}))}});
  }
}

TEST(Aridex, NumberOfLocationsFromRiskPar) {
  // Two locations in "spi.ser". More in "risk.par": the short lines read as blanks, so the missing
  // location numbers are 0 and the missing values 0.0, flagged 0 at -1.64 and 1 at 0.0. Fewer: only
  // the first. None: an empty location-number record and the year alone.
  const std::string series = yearly_series({31, 32}, {"1961  -2.00   2.00", "1962   2.00  -2.00"});
  struct Case {
    int n;
    const char* answer;
    const char* shown;
    std::vector<int> numbers;
    std::vector<int> flags_1961;
    std::vector<int> flags_1962;
  };
  const Case cases[] = {
      {4, "0.05", "  0.05", {31, 32, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
      {4, "0.5", "  0.50", {31, 32, 0, 0}, {1, 0, 1, 1}, {0, 1, 1, 1}},
      {1, "0.05", "  0.05", {31}, {1}, {0}},
      {0, "0.05", "  0.05", {}, {}, {}},
      {-3, "0.05", "  0.05", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n) + ", P = " + c.answer);
    RunResult r = aridex_case(crlf({risk_line(c.n, 1900, 2100)}), series, std::string(c.answer) + "\n").run();
    expect_normal_end(r);
    std::vector<std::string> flags = flag_head(c.shown, c.numbers);
    flags.push_back(flag_line(1961, c.flags_1961));
    flags.push_back(flag_line(1962, c.flags_1962));
    r.expect_files({{"risk.par", crlf({risk_line(c.n, 1900, 2100) + c.shown})}, {"aridex.ser", crlf(flags)}});
  }
  // The exact lines for n = 0, so that the builders above are not the only witness.
  RunResult r = aridex_case(crlf({risk_line(0, 1900, 2100)}), series, "0.05\n").run();
  r.expect_files({{"risk.par", crlf({"     0  1900  2100  0.05"})},
                  {"aridex.ser", crlf({kSeriesHeader + " Probability of Drought:  0.05", "", "1961", "1962"})}});
}

TEST(Aridex, WideLocationNumberFillsItsFieldWithAsterisks) {
  const std::string series = yearly_series({999999, 1000000}, {"1961   0.00   0.00"});
  RunResult r = aridex_case(crlf({risk_line(2, 1961, 1961)}), series, "0.2\n").run();
  expect_normal_end(r);
  r.expect_files({{"risk.par", crlf({risk_line(2, 1961, 1961) + "  0.20"})},
                  {"aridex.ser", crlf({kSeriesHeader + " Probability of Drought:  0.20",
                                       "    999999******",
                                       "1961     0     0"})}});
}

TEST(Aridex, ShortOrLongHeaderLine) {
  // The header text is the first 60 characters of line 1 of "spi.ser", padded with blanks.
  struct Case {
    const char* label;
    std::string line1;
    std::string kept;
  };
  const Case cases[] = {
      {"empty", "", std::string(60, ' ')},
      {"longer than 60", std::string(59, 'h') + "ABCDEF", std::string(59, 'h') + "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunResult r = aridex_case(crlf({risk_line(1, 1961, 1961)}), crlf({c.line1, "          9", "1961  -1.00"}), "0.15\n").run();
    expect_normal_end(r);
    r.expect_files({{"risk.par", crlf({risk_line(1, 1961, 1961) + "  0.15"})},
                    {"aridex.ser", crlf({c.kept + "Probability of Drought:  0.15", "         9", "1961     0"})}});
  }
}

TEST(Aridex, FullWidthLines) {
  // 10000 locations: the widest lines the tables hold.
  std::vector<int> numbers;
  std::string line = "1961";
  std::vector<int> flags;
  for (int j = 0; j < 10000; ++j) {
    numbers.push_back(j + 1);
    line += j % 2 == 0 ? "  -2.00" : "   2.00";
    flags.push_back(j % 2 == 0 ? 1 : 0);
  }
  RunResult r = aridex_case(crlf({risk_line(10000, 1961, 1961)}), yearly_series(numbers, {line}), "0.25\n").run();
  expect_normal_end(r);
  std::vector<std::string> expected = flag_head("  0.25", numbers);
  expected.push_back(flag_line(1961, flags));
  r.expect_files({{"risk.par", crlf({risk_line(10000, 1961, 1961) + "  0.25"})}, {"aridex.ser", crlf(expected)}});
}

// ---- failures ----------------------------------------------------------------------------------

std::string missing_file(int unit) {
  return "The value of the STATUS specifier in an OPEN statement does not match the file status (unit= " +
         std::to_string(unit) + ").";
}

TEST(Aridex, Failures) {
  const std::string risk = crlf({risk_line(2, 1961, 1990) + "  0.30", "kept line"});
  const std::vector<std::string> years = {"1955  -2.00   2.00", "1961  -2.00   2.00", "1962   2.00  -2.00",
                                          "1963   2.00   2.00"};
  const std::string series = yearly_series({5, 6}, years);
  const std::string eof5 = "An endfile record was detected in a READ statement (unit= 5).";
  const std::string eof1 = "An endfile record was detected in a READ statement (unit= 1).";

  struct Case {
    const char* label;
    std::vector<std::string> omit;
    std::function<void(ProgramCase&)> setup;
    std::string out;
    int exit_code;
    std::vector<std::string> message;
    std::map<std::string, std::string> changed;
  };
  auto nothing = [](ProgramCase&) {};
  auto answer = [](const char* a) { return [a](ProgramCase& c) { c.stdin_text(a); }; };
  auto no_slot = [](const char* p) {
    return std::vector<std::string>{std::string("Probability of drought ") + p + " has no drought threshold."};
  };
  const std::string head_only = crlf(flag_head("  0.05", {5, 6}));

  // A malformed value in the year line before the window: P is already in "risk.par", and
  // "aridex.ser" holds its two head lines.
  std::vector<std::string> bad_early = years;
  bad_early[0] = "1955  -2.00   2,00";
  // Asterisks in the first year line of the window.
  std::vector<std::string> starred = years;
  starred[2] = "1962*******  -2.00";

  const Case cases[] = {
      {"risk.par missing", {"risk.par"}, nothing, "", 8, {missing_file(4)}, {}},
      {"risk.par empty", {}, [](ProgramCase& c) { c.file("risk.par", ""); }, "", 12,
       {"An endfile record was detected in a READ statement (unit= 4)."}, {}},
      {"risk.par malformed last year", {}, [](ProgramCase& c) { c.file("risk.par", crlf({"     2  1961  199O"})); }, "", 4,
       {"Invalid decimal character O was detected (unit= 4).",
        "(the relative position causing an error in a record = 17)", "     2  1961  199O", "                 ?"},
       {}},
      {"more locations than the tables hold", {},
       [](ProgramCase& c) { c.file("risk.par", crlf({risk_line(10001, 1961, 1990)})); }, "", 16,
       {"Number of locations 10001 exceeds the capacity of 10000."}, {}},
      {"spi.ser missing", {"spi.ser"}, nothing, "", 8, {missing_file(1)}, {}},
      {"aridex.ser missing", {"aridex.ser"}, nothing, "", 8, {missing_file(2)}, {}},
      {"spi.ser with one line", {}, [](ProgramCase& c) { c.file("spi.ser", crlf({kSeriesHeader})); }, "", 12, {eof1}, {}},
      {"spi.ser location number malformed", {},
       [](ProgramCase& c) { c.file("spi.ser", crlf({kSeriesHeader, "          5    -6x"})); }, "", 4,
       {"Invalid decimal character x was detected (unit= 1).",
        "(the relative position causing an error in a record = 17)", "          5    -6x", "                 ?"},
       {}},
      {"standard input ends", {}, answer(""), kQuestion, 12, {eof5}, {}},
      {"answer not a number", {}, answer("0.o5\n"), kQuestion, 4,
       {"Invalid decimal character o was detected (unit= 5).",
        "(the relative position causing an error in a record = 2)", "0.o5", "  ?"},
       {}},
      {"answer beyond single precision", {}, answer("1e39\n"), kQuestion, 8,
       {"Real number (1e39)is out of range (unit= 5)."}, {}},
      // A P without a slot is refused before "risk.par" is written.
      {"P too small", {}, answer("0.005\n"), kQuestion, 16, no_slot("0.005"), {}},
      {"P just below the first slot", {}, answer("0.0099\n"), kQuestion, 16, no_slot("0.0099"), {}},
      {"P too large", {}, answer("1.5\n"), kQuestion, 16, no_slot("1.5"), {}},
      {"P negative", {}, answer("-0.05\n"), kQuestion, 16, no_slot("-0.05"), {}},
      {"P zero", {}, answer("0\n"), kQuestion, 16, no_slot("0"), {}},
      {"P infinite", {}, answer("Inf\n"), kQuestion, 16, no_slot("Inf"), {}},
      {"P not a number", {}, answer("NaN\n"), kQuestion, 16, no_slot("NaN"), {}},
      {"malformed value before the window", {}, [&](ProgramCase& c) { c.file("spi.ser", yearly_series({5, 6}, bad_early)).stdin_text("0.05\n"); },
       kQuestion, 4,
       {"Invalid decimal character , was detected (unit= 1).",
        "(the relative position causing an error in a record = 15)", bad_early[0], "               ?"},
       {{"risk.par", crlf({risk_line(2, 1961, 1990) + "  0.05"})}, {"aridex.ser", head_only}}},
      {"asterisks in the window", {}, [&](ProgramCase& c) { c.file("spi.ser", yearly_series({5, 6}, starred)).stdin_text("0.05\n"); },
       kQuestion, 4,
       {"Invalid decimal character * was detected (unit= 1).",
        "(the relative position causing an error in a record = 4)", starred[2], "    ?"},
       {{"risk.par", crlf({risk_line(2, 1961, 1990) + "  0.05"})},
        {"aridex.ser", head_only + crlf({flag_line(1961, {1, 0})})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramCase pc = aridex_case(risk, series, "0.05\n", c.omit);
    c.setup(pc);
    RunResult r = pc.run();
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.out, c.out));
    EXPECT_TRUE(same_bytes(r.err, crlf(c.message) + kPause));
    r.expect_files(c.changed);
  }
}

}  // namespace
