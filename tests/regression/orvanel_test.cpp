// Orvanel run end to end: "regsample.ser" in, "orvanel.par" out, byte for byte, with the failures
// that a user's sample file can cause. Every failure before the fit must leave the old result file
// alone.

#include "program_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dtk::testing::crlf;
using dtk::testing::kPause;
using dtk::testing::ProgramCase;
using dtk::testing::RunResult;
using dtk::testing::same_bytes;

const std::string kHeader = "      PI        TI        corr";
// An earlier result, longer than two lines, so that a rewritten file shows the cut at close.
const std::string kOldResult = crlf({"old line 1", "old line 2", "old line 3"});

// The worked sample: label in columns 1-4, then the dependent value, PI and TI in F10.4 fields.
// The third TI has no decimal point: its last four digits are decimals, 5000 reads 0.5.
const std::vector<std::string> kWorked = {
    "   1      12.0       3.0       1.0",
    "   2       9.5       2.0       1.5",
    "   3      15.2       4.0      5000",
    "   4       7.1       1.5       2.0",
    "   5      11.0       2.5       1.0",
};

std::string sample_file(const std::vector<std::string>& records) {
  std::vector<std::string> lines{"SMPL DEPENDENT        PI        TI"};
  lines.insert(lines.end(), records.begin(), records.end());
  return crlf(lines);
}

std::vector<std::string> edited(std::vector<std::string> records, std::string (*edit)(const std::string&)) {
  for (std::string& r : records) r = edit(r);
  return records;
}

RunResult run_orvanel(const std::string& samples) {
  ProgramCase c("orvanel");
  c.file("regsample.ser", samples).file("orvanel.par", kOldResult);
  return c.run();
}

struct FitCase {
  const char* name;
  std::string samples;  // the whole "regsample.ser"
  std::string line2;
};

TEST(Orvanel, Fits) {
  const FitCase cases[] = {
      {"worked sample", sample_file(kWorked), "     3.747     0.997     0.985"},
      // Labels and whatever follows column 34 are never interpreted.
      {"labels and trailing text not read",
       sample_file(edited(kWorked, [](const std::string& r) { return "ab:" + r.substr(3) + "xyz, 9.9 !"; })),
       "     3.747     0.997     0.985"},
      // An empty line is a sample (0, 0, 0): same coefficients, but it enters the means.
      {"empty line after the last record", sample_file(kWorked) + "\r\n", "     3.747     0.997     0.996"},
      // Every TI reads 0: the second pivot is zero and the fit is on PI alone.
      {"records cut after column 24", sample_file(edited(kWorked, [](const std::string& r) { return r.substr(0, 24); })),
       "     4.105     0.000     0.939"},
      {"blank PI fields",
       sample_file(edited(kWorked, [](const std::string& r) { return r.substr(0, 14) + std::string(10, ' ') + r.substr(24); })),
       "     0.000     0.000     0.000"},
      // No samples: every mean is 0/0, and the NaN of an invalid operation has its sign bit set.
      {"header line only", sample_file({}), "     0.000     0.000-NaN      "},
      {"header line without line end", "SMPL", "     0.000     0.000-NaN      "},
      {"two samples, exact fit", sample_file({"   1       5.0       1.0       2.0", "   2       7.0       2.0       1.0"}),
       "     3.000     1.000     1.000"},
      // Without a constant term var(e) = 5.33 exceeds var(y) = 0.25: R is the square root of a
      // negative number.
      {"residual variance above the dependent variance",
       sample_file({"   1      10.0       1.0       2.0", "   2      11.0       2.0       1.0",
                    "   3      10.0       3.0       2.0", "   4      11.0       4.0       1.0"}),
       "     1.846     3.615-NaN      "},
      {"dependent values all zero",
       sample_file(edited(kWorked, [](const std::string& r) { return r.substr(0, 4) + "       0.0" + r.substr(14); })),
       "     0.000     0.000-NaN      "},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_orvanel(c.samples);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, kPause));
    r.expect_files({{"orvanel.par", crlf({kHeader, c.line2})}});
  }
}

TEST(Orvanel, FullTableOfSamples) {
  // 10000 samples fit exactly: the largest file the tables hold.
  std::vector<std::string> records;
  for (int i = 0; i < 5000; ++i) {
    records.push_back("   1       5.0       1.0       2.0");
    records.push_back("   2       7.0       2.0       1.0");
  }
  RunResult r = run_orvanel(sample_file(records));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, kPause));
  r.expect_files({{"orvanel.par", crlf({kHeader, "     3.000     1.000     1.000"})}});
}

TEST(Orvanel, MoreSamplesThanTheTablesHold) {
  // The limit is checked between the two passes: the invalid value in the last record is never read.
  std::vector<std::string> records(10000, "   1       5.0       1.0       2.0");
  records.push_back("   2       x.0       2.0       1.0");
  RunResult r = run_orvanel(sample_file(records));
  EXPECT_EQ(r.exit_code, 16);
  EXPECT_TRUE(same_bytes(r.out, ""));
  EXPECT_TRUE(same_bytes(r.err, crlf({"Number of samples 10001 exceeds the capacity of 10000."}) + kPause));
  r.expect_files({});
}

struct FailureCase {
  const char* name;
  std::string samples;
  std::string err;  // without the pause
  int exit_code;
};

TEST(Orvanel, InputFailuresLeaveTheResultFile) {
  const std::string bad_last = "   2       9.5       2.0       1.x";
  const std::string bad_first = "   2a      9.5       2.0       1.5";
  const FailureCase cases[] = {
      {"empty sample file", "", crlf({"An endfile record was detected in a READ statement (unit= 1)."}), 12},
      {"letter in column 34",
       sample_file({kWorked[0], bad_last}),
       crlf({"Invalid decimal character x was detected (unit= 3).",
             "(the relative position causing an error in a record = 33)", bad_last, std::string(33, ' ') + "?"}),
       4},
      {"letter in column 5",
       sample_file({bad_first, kWorked[1]}),
       crlf({"Invalid decimal character a was detected (unit= 3).",
             "(the relative position causing an error in a record = 4)", bad_first, "    ?"}),
       4},
      // With a point: without one, the implied decimals would make "1E39" read 1E35.
      {"value beyond single precision",
       sample_file({kWorked[0], "   2       9.5    1.0E39       1.5"}),
       crlf({"Real number (    1.0e39)is out of range (unit= 3)."}), 8},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_orvanel(c.samples);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, c.err + kPause));
    r.expect_files({});
  }
}

TEST(Orvanel, MissingFiles) {
  {
    SCOPED_TRACE("no sample file");
    ProgramCase c("orvanel");
    c.file("orvanel.par", kOldResult);
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_TRUE(same_bytes(
        r.err,
        crlf({"The value of the STATUS specifier in an OPEN statement does not match the file status (unit= 1)."}) + kPause));
    r.expect_files({});
  }
  {
    // The result file is opened only after the fit; it is never created.
    SCOPED_TRACE("no result file");
    ProgramCase c("orvanel");
    c.file("regsample.ser", sample_file(kWorked));
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_TRUE(same_bytes(
        r.err,
        crlf({"The value of the STATUS specifier in an OPEN statement does not match the file status (unit= 4)."}) + kPause));
    r.expect_files({});
  }
}

}  // namespace
