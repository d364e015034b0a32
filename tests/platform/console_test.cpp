// batrun's console: standard input, output and error closed, standard output read by nobody, and
// standard output or error that cannot be written.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "batrun_cases.h"

namespace batrun_tests {
namespace {

// A closed standard descriptor must not be taken by a file of the run: with standard output closed
// the ">" file would get descriptor 1 and batrun's echo with it; with standard error closed a
// message would land in the ">" file. A failure that nobody could read still ends the run with 3.
TEST(Batrun, ClosedStandardDescriptors) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Std in, out, err;
    const char* out_txt;
    const char* expected_out;
    int code;
  };
  const Case cases[] = {
      {"output closed", {"prog.exe >out.txt"}, Std::file, Std::closed, Std::file, "probe prog.exe\n", "", 0},
      {"error closed", {"prog.exe >out.txt <missing.txt"}, Std::file, Std::file, Std::closed, "",
       "\ncase>prog.exe >out.txt <missing.txt\n", 3},
      {"all closed", {"prog.exe >out.txt"}, Std::closed, Std::closed, Std::closed, "probe prog.exe\n", "", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RawRun r = run_with(k.lines, k.in, k.out, k.err);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), k.code);
    EXPECT_TRUE(same_bytes(r.files["out.txt"], k.out_txt));
    EXPECT_TRUE(same_bytes(r.out, k.expected_out));  // a closed one leaves its file empty
    EXPECT_TRUE(same_bytes(r.err, ""));
  }
}

// Standard output read by nobody: batrun goes through the whole batch file, then says that its
// output was lost and ends with 1. A program that writes there meets SIGPIPE as usual.
TEST(Batrun, StandardOutputWithoutReader) {
  RawRun r = run_with({"prog.exe >out.txt", "prog.exe", "copy out.txt copy.txt"}, Std::file, Std::broken_pipe,
                      Std::file);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(WEXITSTATUS(r.status), 1);
  EXPECT_TRUE(same_bytes(r.err, "batrun: 1 of 2 programs failed; the first: \"prog.exe\" (ended by signal 13)\n"
                                "batrun: cannot write standard output: Broken pipe\n"));
  EXPECT_TRUE(same_bytes(r.files["out.txt"], "probe prog.exe\n"));
  EXPECT_TRUE(same_bytes(r.files["copy.txt"], "probe prog.exe\n"));
}

// A message or the last line that cannot reach standard error (a full disk, /dev/full) gives exit
// code 1 at the end, as standard output does, before the 3 of a failed line, so that a run whose
// failures reached nobody never ends as a clean run. Every line is still taken; a run that had
// nothing to say ends with 0.
TEST(Batrun, StandardErrorOrOutputThatCannotBeWritten) {
  const std::vector<std::string> failing = {"copy missing.txt x.txt", "copy out.txt copy.txt"};
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Std out, err;
    int code;
    std::string expected_out;
    std::string expected_err;
  };
  const Case cases[] = {
      {"standard error full, a line failed", failing, Std::file, Std::full, 1,
       echo("case", failing[0]) + "        0 file(s) copied.\n" + echo("case", failing[1]) +
           "        1 file(s) copied.\n",
       ""},
      {"standard error full, nothing to say", {"copy out.txt copy.txt"}, Std::file, Std::full, 0,
       echo("case", "copy out.txt copy.txt") + "        1 file(s) copied.\n", ""},
      {"standard output full", {"copy out.txt copy.txt"}, Std::full, Std::file, 1, "",
       "batrun: cannot write standard output: No space left on device\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Launch how;
    how.files = {{"case/t.bat", crlf(k.lines)}, {"case/out.txt", "out"}};
    how.out = k.out;
    how.err = k.err;
    RawRun r = launch(how);
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), k.code);
    EXPECT_TRUE(same_bytes(r.out, k.expected_out));
    EXPECT_TRUE(same_bytes(r.err, k.expected_err));
    EXPECT_TRUE(same_bytes(r.files["case/copy.txt"], "out"));  // every line was taken
  }
}

}  // namespace
}  // namespace batrun_tests
