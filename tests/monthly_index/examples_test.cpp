// Whole runs of Calorix and Pluvix over one location: the worked examples of the index computation,
// the answer that chooses between "spi.par" and the run dialogue, and the settings that shape the
// index table (run-length order, no run lengths, an incomplete last year, a calibration period that
// begins before a month's first complete window). Every file of the folder is compared byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monthly_fixture.h"

namespace dtk::testing {
namespace {

RunResult run_with_summary(const Variant& v, const OneLocation& loc) {
  ProgramCase c = installation(v, monthly_series(loc));
  c.file("spi.par", run_summary(loc)).stdin_text("y\n");
  return c.run();
}

void expect_clean_run(const RunResult& r, const std::string& console) {
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, console));
  EXPECT_TRUE(same_bytes(r.err, kPause));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t q = text.find("\r\n", p);
    if (q == std::string::npos) q = text.size();
    lines.push_back(text.substr(p, q - p));
    p = q + 2;
  }
  return lines;
}

TEST(MonthlyIndex, WorkedExamples) {
  struct Case {
    const char* name;
    const Variant& variant;
    OneLocation loc;
  };
  const Case cases[] = {
      {"example 1: temperature index, run lengths 1 and 3", kCalorixFiles, example1()},
      // Single-precision k-month means and index values against a double calibration mean.
      {"example 2: rounding to single precision", kCalorixFiles, example2()},
      {"example 3: precipitation index with the logarithm step", kPluvixFiles, example3()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_with_summary(c.variant, c.loc);
    expect_clean_run(r, console_with_summary(c.variant));
    r.expect_files(one_location_files(c.variant, c.loc));
  }
}

TEST(MonthlyIndex, RunLengthOrderDecidesColumnsAndCopyLines) {
  // Column 1 of the index table belongs to the first run length of the list, 3 here, and the copy
  // batch file names the files in list order.
  OneLocation loc = example1();
  loc.run_lengths = {3, 1};
  std::swap(loc.index[0], loc.index[1]);
  RunResult r = run_with_summary(kCalorixFiles, loc);
  expect_clean_run(r, console_with_summary(kCalorixFiles));
  r.expect_files(one_location_files(kCalorixFiles, loc));
  EXPECT_TRUE(same_bytes(r.file("copycalcselect.bat"), crlf({"cd..", "copy durvan\\ti3.ser     durmiken",
                                                              "copy durvan\\ti1.ser     durmiken", ":end"})));
}

TEST(MonthlyIndex, AnswerChoosesSummaryOrDialogue) {
  // Only a lower-case "n" in the first column asks the dialogue. A dialogue run has no "spi.par" to
  // fall back on, and a summary run has no answers after the first line, so the wrong branch fails.
  struct Case {
    const char* answer;
    bool dialogue;
  };
  const Case cases[] = {{"n", true}, {"no", true}, {"N", false}, {"No", false},
                        {" n", false}, {"", false}, {"y", false}};
  const OneLocation loc = example1();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    ProgramCase p = installation(kCalorixFiles, monthly_series(loc));
    if (c.dialogue) {
      // Further values on an answer line are ignored, empty lines before an answer passed over.
      p.stdin_text(std::string(c.answer) + "\n1 34\n\n2002\n2003\n2\n1\n3\n");
    } else {
      p.file("spi.par", run_summary(loc)).stdin_text(std::string(c.answer) + "\n");
    }
    RunResult r = p.run();
    expect_clean_run(r, c.dialogue ? console_with_dialogue(kCalorixFiles, 2) : console_with_summary(kCalorixFiles));
    r.expect_files(one_location_files(kCalorixFiles, loc));
  }
}

TEST(MonthlyIndex, DialogueNumbersItsRunLengthQuestions) {
  // "   Specify  1. run length:" up to "   Specify 12. run length:", each answered on its own line.
  OneLocation loc = example1();
  ProgramCase p = installation(kCalorixFiles, monthly_series(loc));
  p.stdin_text("n\n1\n2002\n2003\n12\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n");
  RunResult r = p.run();
  expect_clean_run(r, console_with_dialogue(kCalorixFiles, 12));
  EXPECT_TRUE(same_bytes(lines_of(r.file("ms.ti"))[2], "Length:      1      2      3      4      5      6      7      8      9     10     11     12"));
}

TEST(MonthlyIndex, NoRunLengths) {
  // The index table still has a row per month, with the year and month alone; no index series file
  // is written after the reset, and the copy batch file lists nothing.
  OneLocation loc = example1();
  loc.run_lengths = {};
  loc.index = {};
  struct Case {
    const char* name;
    std::string summary;  // empty: the dialogue
    std::string input;
    std::string console;
  };
  const Case cases[] = {
      {"dialogue with 0 run lengths", "", "n\n1\n2002\n2003\n0\n", console_with_dialogue(kCalorixFiles, 0)},
      // A short second line reads the missing number of run lengths as 0.
      {"summary line 2 without the number of run lengths", crlf({"     1  1950  1999", "  2002  2003"}), "y\n",
       console_with_summary(kCalorixFiles)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramCase p = installation(kCalorixFiles, monthly_series(loc));
    if (!c.summary.empty()) p.file("spi.par", c.summary);
    p.stdin_text(c.input);
    RunResult r = p.run();
    expect_clean_run(r, c.console);
    r.expect_files(one_location_files(kCalorixFiles, loc));
    EXPECT_TRUE(same_bytes(lines_of(r.file("ms.ti"))[3], "2001  1"));
  }
}

TEST(MonthlyIndex, MonthsAfterTheLastWholeYearCarryTheMissingValue) {
  OneLocation loc = example1();
  loc.monthly.push_back("5.0");
  loc.monthly.push_back("6.0");
  for (auto& column : loc.index) {
    column.push_back("-99.00");
    column.push_back("-99.00");
  }
  RunResult r = run_with_summary(kCalorixFiles, loc);
  expect_clean_run(r, console_with_summary(kCalorixFiles));
  r.expect_files(one_location_files(kCalorixFiles, loc));
  EXPECT_TRUE(same_bytes(r.file("ti.par"), crlf({"     1  2001  2004"})));
}

TEST(MonthlyIndex, CalibrationBeforeTheFirstCompleteWindow) {
  // Run length 3: January and February of 2001 have no complete window. Their calibration mean is
  // taken over the calibration years that have one; with none, every value of the month is missing.
  // March has a window in every year: means 0, 4/3 and 2/3.
  struct Case {
    int cal_begin;
    int cal_end;
    const char* rows;  // January to March of 2001, 2002 and 2003
  };
  const Case cases[] = {
      // Means of 2002 and 2003 alone for January and February, as with calibration 2002-2003.
      {2001, 2003, "-99.00 -99.00 -0.67 -0.17 -0.17 0.67 0.17 0.17 0.00"},
      {2001, 2001, "-99.00 -99.00 0.00 -99.00 -99.00 1.33 -99.00 -99.00 0.67"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cal_begin);
    OneLocation loc = example1();
    loc.cal_begin = c.cal_begin;
    loc.cal_end = c.cal_end;
    loc.run_lengths = {3};
    RunResult r = run_with_summary(kCalorixFiles, loc);
    expect_clean_run(r, console_with_summary(kCalorixFiles));
    const std::vector<std::string> table = lines_of(r.file("ms.ti"));
    const std::vector<std::string> expected = words(c.rows);
    ASSERT_EQ(table.size(), 39u);
    for (int year = 0; year < 3; ++year) {
      for (int month = 1; month <= 3; ++month) {
        const std::string row = std::to_string(2001 + year) + right(std::to_string(month), 3) +
                                right(expected[static_cast<std::size_t>(year * 3 + month - 1)], 7);
        EXPECT_TRUE(same_bytes(table[static_cast<std::size_t>(3 + year * 12 + month - 1)], row));
      }
    }
  }
}

}  // namespace
}  // namespace dtk::testing
