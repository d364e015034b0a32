// The end-of-run frame: each failure's message, following lines and exit code; files closed as at a
// normal end; the pause lines.
#include "frame.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "folders.h"
#include "record_io.h"
#include "runners.h"
#include "sysio.h"
#include "texts.h"

namespace dtk {
namespace {

using testing::get_file;
using testing::put_file;
using testing::run_in_process;
using testing::ScratchFolder;

using testing::kPause;

class Frame : public ::testing::Test {
 protected:
  ScratchFolder folder_;
};

void ask_number() {
  write_fields(kStdout, FieldList("(A,/)"), " Number of locations?");
  std::int32_t n = 0;
  read_free(kStdin, n);
}

TEST_F(Frame, NormalEnd) {
  auto r = run_in_process([] { write_fields(kStdout, FieldList("(A)"), " Result: Risk.res"); });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Result: Risk.res\r\n");
  EXPECT_EQ(r.err, kPause);
}

TEST_F(Frame, ConsoleAnswerFailures) {
  struct Case {
    const char* answer;
    int code;
    std::string err;
  } cases[] = {
      {"12a\r\n", 4,
       "Invalid decimal character a was detected (unit= 5).\r\n"
       "(the relative position causing an error in a record = 2)\r\n12a\r\n  ?\r\n"},
      {"12A\r\n", 4,
       "Invalid decimal character A was detected (unit= 5).\r\n"
       "(the relative position causing an error in a record = 2)\r\n12A\r\n  ?\r\n"},
      {"99999999999\r\n", 8, "Integer*1, integer*2 or integer*4 number (99999999999)is out of range (unit= 5).\r\n"},
      {"", 12, "An endfile record was detected in a READ statement (unit= 5).\r\n"},
      {"'3'\r\n", 4, "A LIST-DIRECTED input data item for a non-character list item is a character constant (unit= 5).\r\n"},
      {"0*3\r\n", 8, "The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (unit= 5).\r\n0*3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto r = run_in_process(ask_number, c.answer);
    EXPECT_EQ(r.exit_code, c.code);
    // The held-back line feed comes out before the message.
    EXPECT_EQ(r.out, "Number of locations?\r\n\r\n");
    EXPECT_EQ(r.err, c.err + kPause);
  }
}

TEST_F(Frame, FileFailures) {
  auto r = run_in_process([] { open_existing(10, "tab_char.txt"); });
  EXPECT_EQ(r.exit_code, 8);
  EXPECT_EQ(r.err, "The value of the STATUS specifier in an OPEN statement does not match the file status (unit=10).\r\n" + kPause);

  put_file("big.par", "1E41\r\n");  // two implied decimals: 1e39
  r = run_in_process([] {
    open_existing(1, "big.par");
    float p = 0;
    read_fields(1, FieldList("(F6.2)"), p);
  });
  EXPECT_EQ(r.exit_code, 8);
  EXPECT_EQ(r.err, "Real number (1e41  )is out of range (unit= 1).\r\n" + kPause);
}

TEST_F(Frame, FilesAreClosedAsAtANormalEnd) {
  put_file("written.txt", "old line 1\r\nold line 2\r\nold line 3\r\n");
  put_file("untouched.txt", "old content\r\n");
  put_file("in.txt", "1\r\n");
  auto r = run_in_process([] {
    open_existing(2, "written.txt");
    open_existing(3, "untouched.txt");
    write_fields(2, FieldList("(A)"), "new");
    open_existing(1, "in.txt");
    std::int32_t a = 0, b = 0;
    read_free(1, a, b);
  });
  EXPECT_EQ(r.exit_code, 12);
  EXPECT_EQ(r.err, "An endfile record was detected in a READ statement (unit= 1).\r\n" + kPause);
  EXPECT_EQ(get_file("written.txt"), "new\r\n");
  EXPECT_EQ(get_file("untouched.txt"), "old content\r\n");
}

TEST_F(Frame, LimitAndSystemFailures) {
  auto r = run_in_process([] { check_capacity("Number of locations", 10001, 10000); });
  EXPECT_EQ(r.exit_code, 16);
  EXPECT_EQ(r.err, "Number of locations 10001 exceeds the capacity of 10000.\r\n" + kPause);

  put_file("f.txt", "a\r\n");
  sysio::FaultPlan plan;
  plan.fail_at = 2;  // the open succeeds, the write at close fails
  sysio::set_fault_plan(&plan);
  r = run_in_process([] {
    open_existing(7, "f.txt");
    write_fields(7, FieldList("(A)"), "b");
  });
  sysio::set_fault_plan(nullptr);
  EXPECT_EQ(r.exit_code, 12);
  EXPECT_EQ(r.err, "An I/O error was detected (system call=write, errno=5, system message=\"input/output error\", unit= 7).\r\n" + kPause);
}

// A write the platform refuses leaves the file with the lines that reached it before, cut after
// the last of them, or with its older content when none did.
TEST_F(Frame, RefusedWriteKeepsOnlyTheLinesThatReachedTheFile) {
  const std::string old_content(200000, 'o');
  const std::string long_line(70000, 'x');
  struct Case {
    long fail_at;          // the operation that fails: 1 is the open
    std::string expected;  // the file afterwards
  } cases[] = {
      {2, old_content},                                    // the first flush fails: nothing reached the file
      {3, long_line + "\r\n"},                            // the second flush fails: the first line stays
      {4, long_line + "\r\n" + long_line + "\r\n"},       // the write at the close fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_at);
    put_file("series.ser", old_content);
    sysio::FaultPlan plan;
    plan.fail_at = c.fail_at;
    sysio::set_fault_plan(&plan);
    auto r = run_in_process([&] {
      open_existing(1, "series.ser");
      write_fields(1, FieldList("(A)"), long_line);
      write_fields(1, FieldList("(A)"), long_line);
      write_fields(1, FieldList("(A)"), "short");
    });
    sysio::set_fault_plan(nullptr);
    EXPECT_EQ(r.exit_code, 12);
    EXPECT_EQ(r.err, "An I/O error was detected (system call=write, errno=5, system message=\"input/output error\", unit= 1).\r\n" + kPause);
    EXPECT_TRUE(get_file("series.ser") == c.expected) << get_file("series.ser").size() << " bytes";
  }
}

TEST_F(Frame, RunsInProcessOneAfterAnother) {
  put_file("a.txt", "");
  for (int k = 0; k < 3; ++k) {
    auto r = run_in_process([] {
      open_existing(1, "a.txt");
      write_fields(kStdout, FieldList("(A,/)"), " question");
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "question\r\n\r\n");
  }
}

}  // namespace
}  // namespace dtk
