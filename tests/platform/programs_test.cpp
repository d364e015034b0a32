// Programs started by batrun: their arguments and redirections, programs that fail, are not found or
// cannot start, and never one from the PATH.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "batrun_cases.h"
#include "in_process.h"

namespace batrun_tests {
namespace {

TEST(Batrun, ProgramArgumentsAndRedirections) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .stdin_text("typed\n")
      .executable("PROG.EXE", kProbe)
      .file("t.bat", crlf({"prog.exe\ta  b\t-c", "prog.exe >Out\\RES.txt <IN.TXT x", "prog.exe >>out\\res.txt",
                           "prog.exe <in.txt <missing.txt >out\\never.txt", "prog.exe >nowhere\\x.txt",
                           "prog.exe >out", "prog.exe | more"}))
      .file("in.txt", "from file\r\n")
      .file("OUT/res.txt", "older content that is longer\r\n");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  // Without "<" the program reads batrun's own standard input; without ">" it writes to batrun's
  // standard output, after the echo of its line.
  EXPECT_TRUE(same_bytes(r.out, echo("case", "prog.exe\ta  b\t-c") + "probe prog.exe\n" +
                                    echo("case", "prog.exe >Out\\RES.txt <IN.TXT x") +
                                    echo("case", "prog.exe >>out\\res.txt") +
                                    echo("case", "prog.exe <in.txt <missing.txt >out\\never.txt") +
                                    echo("case", "prog.exe >nowhere\\x.txt") + echo("case", "prog.exe >out") +
                                    echo("case", "prog.exe | more")));
  EXPECT_TRUE(same_bytes(r.err, "The system cannot find the file specified.\n"
                                "The system cannot find the path specified.\n"
                                "Access is denied.\n"
                                "batrun: pipes and \"&\" are not supported: prog.exe | more\n"
                                "batrun: 4 lines not run; the first: \"prog.exe <in.txt <missing.txt >out\\never.txt\" "
                                "(The system cannot find the file specified.)\n"));
  const std::string files = " files=PROG.EXE,in.txt,t.bat\n";
  r.expect_files({{"probe.log", "case/PROG.EXE [prog.exe|a|b|-c] in=typed\\n" + files +
                                    "case/PROG.EXE [prog.exe|x] in=from file\\r\\n" + files +
                                    "case/PROG.EXE [prog.exe] in=" + files},
                  {"OUT/res.txt", "probe prog.exe\nprobe prog.exe\n"}});
}

// Only a regular file, or a new one, is written: a FIFO with no reader would hold batrun for ever.
// Nor is one read as a copy source or as "<" file.
TEST(Batrun, NoWritingIntoWhatIsNoRegularFile) {
  const std::vector<std::string> lines = {"mkfifo.exe pipe", "prog.exe >pipe",     "prog.exe >>PIPE",
                                          "copy x.txt pipe", "copy sub\\pipe",     "prog.exe <pipe",
                                          "copy pipe y.txt", "prog.exe >out.txt"};
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf(lines))
      .file("x.txt", "x")
      .file("sub/pipe", "a regular file in sub")
      .executable("mkfifo.exe", kMakeFifo)
      .executable("prog.exe", kProbe);
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  const std::string refused = "batrun: only a regular file or a new one can be written: ";
  EXPECT_TRUE(same_bytes(r.err, refused + "pipe\n" + refused + "PIPE\n" + refused + "pipe\n" + refused + "pipe\n" +
                                    "The system cannot find the file specified.\n"
                                    "The system cannot find the file specified.\n"
                                    "batrun: 3 of 3 copy commands failed, 3 lines not run; the first: \"prog.exe >pipe\" "
                                    "(only a regular file or a new one can be written: pipe)\n"));
  const std::string none = "        0 file(s) copied.\n";
  EXPECT_TRUE(same_bytes(r.out, echo("case", lines[0]) + echo("case", lines[1]) + echo("case", lines[2]) +
                                    echo("case", lines[3]) + none + echo("case", lines[4]) + none +
                                    echo("case", lines[5]) + echo("case", lines[6]) + none + echo("case", lines[7])));
  r.expect_files({{"out.txt", "probe prog.exe\n"},
                  {"probe.log", "case/prog.exe [prog.exe] in= files=mkfifo.exe,out.txt,prog.exe,t.bat,x.txt\n"}});
}

TEST(Batrun, UnknownOrUnstartableProgram) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"quantor.exe <in.txt >MS.spi", "feedix", "sub", "plain.exe", "*.exe", "prog.exe"}))
      .file("in.txt", "")
      .file("plain.exe", "not a program\n")
      .folder("sub")
      .executable("prog.exe", kProbe);
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  const std::string unknown = "' is not recognized as an internal or external command,\noperable program or batch file.\n";
  EXPECT_TRUE(same_bytes(r.err, "'quantor.exe" + unknown + "'feedix" + unknown + "'sub" + unknown +
                                    "batrun: cannot start plain.exe: Permission denied\n" + "'*.exe" + unknown +
                                    "batrun: 5 lines not run; the first: \"quantor.exe <in.txt >MS.spi\" "
                                    "('quantor.exe' is not recognized as an internal or external command)\n"));
  // No redirection file is made for a program that is not there; the run goes on to the end.
  r.expect_files({{"probe.log", "case/prog.exe [prog.exe] in= files=in.txt,plain.exe,prog.exe,t.bat\n"}});
}

// A program that cannot start makes no ">" file and empties none: not one without the permission
// to run, nor one that the system cannot run (found out only when it is started), nor one whose
// line fails on a later "<".
TEST(Batrun, NoRedirectionForAProgramThatCannotStart) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"plain.exe >new.txt", "plain.exe >kept.txt", "text.exe >new.txt", "text.exe >>NEW.TXT",
                           "prog.exe >new.txt <missing.txt"}))
      .file("plain.exe", "not a program\n")
      .executable("text.exe", __FILE__)  // this source: text, in no format that runs
      .executable("prog.exe", kProbe)
      .file("kept.txt", "older content\r\n");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(same_bytes(r.err, "batrun: cannot start plain.exe: Permission denied\n"
                                "batrun: cannot start plain.exe: Permission denied\n"
                                "batrun: cannot start text.exe: Exec format error\n"
                                "batrun: cannot start text.exe: Exec format error\n"
                                "The system cannot find the file specified.\n"
                                "batrun: 5 lines not run; the first: \"plain.exe >new.txt\" "
                                "(cannot start plain.exe: Permission denied)\n"));
  r.expect_files({});
}

// A program name is looked up in the current folder only, even when the PATH holds a program of
// that name.
TEST(Batrun, ProgramNeverTakenFromPath) {
  const fs::path dir = fs::temp_directory_path() / ("batrun-path-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(kProbe, dir / "ghost.exe", fs::copy_options::overwrite_existing);
  fs::permissions(dir / "ghost.exe", fs::perms::owner_all);
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

  ProgramCase c("batrun");
  c.args({"t.bat"}).file("t.bat", crlf({"ghost.exe", "ls", "true"}));
  RunResult r = c.run();

  setenv("PATH", saved.c_str(), 1);
  fs::remove_all(dir);
  // The probe would have logged its run in its current folder, the case's.
  EXPECT_EQ(r.after.count("probe.log"), 0u);
  const std::string unknown = "' is not recognized as an internal or external command,\noperable program or batch file.\n";
  EXPECT_TRUE(same_bytes(r.err, "'ghost.exe" + unknown + "'ls" + unknown + "'true" + unknown +
                                    "batrun: 3 lines not run; the first: \"ghost.exe\" "
                                    "('ghost.exe' is not recognized as an internal or external command)\n"));
  r.expect_files({});
}

// A batrun whose starter left SIGCHLD ignored (through exec, as some service managers and scripts do)
// still learns how each program ended: a failing program and a nested run that failed count, and
// the run ends with 3. The programs it starts get SIGCHLD as batrun found it.
TEST(Batrun, ChildSignalIgnoredAtStart) {
  const std::vector<std::string> lines = {"prog.exe --fail", "batrun inner.bat", "prog.exe --sigchld"};
  Launch how;
  how.files = {{"case/t.bat", crlf(lines)}, {"case/inner.bat", crlf({"prog.exe --fail"})}};
  how.executables = {{"case/prog.exe", kProbe}, {"case/batrun", dtk::testing::program_path("batrun")}};
  how.ignored_signals = {SIGCHLD};
  RawRun r = launch(how);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(WEXITSTATUS(r.status), 3);
  EXPECT_TRUE(same_bytes(r.out, echo("case", lines[0]) + "probe prog.exe\n" + echo("case", lines[1]) +
                                    echo("case", "prog.exe --fail") + "probe prog.exe\n" + echo("case", lines[2]) +
                                    "probe prog.exe SIGCHLD ignored\n"));
  EXPECT_TRUE(same_bytes(r.err, "batrun: 1 of 1 program failed; the first: \"prog.exe --fail\" (exit code 7)\n"
                                "batrun: 2 of 3 programs failed; the first: \"prog.exe --fail\" (exit code 7)\n"));
}

// ---- redirections in process, a call failing ---------------------------------------------------

dtk::batch::FileCalls system_calls;
OneFault fault;

// An open that fails.
int failing_open(const char* path, int flags, mode_t mode) {
  return fault.now() ? -1 : system_calls.open(path, flags, mode);
}

// An open before which another process makes the file that batrun found missing.
int open_after_another(const char* path, int flags, mode_t mode) {
  if ((flags & O_CREAT) != 0) dtk::testing::put_files({{path, "theirs"}});
  return system_calls.open(path, flags, mode);
}

// The "<" and ">" files are opened through the seam: an open that fails gives the system's reason,
// the program does not start, and a ">" file made before it on the line is removed again. A ">"
// file found missing is made only as a new file: one that appeared meanwhile is left as it is.
TEST(BatrunInProcess, RedirectionWhoseOpenFails) {
  struct Case {
    const char* line;
    int passes;  // opens that go through first
    int error;
    const char* err;
    int (*open)(const char*, int, mode_t) = failing_open;
    dtk::testing::Files made = {};  // what the stand-in of the open made
  };
  const Case cases[] = {
      {"prog.exe >out.txt", 0, EACCES, "batrun: cannot write out.txt: Permission denied\n"},
      {"prog.exe <in.txt", 0, EIO, "batrun: cannot read in.txt: Input/output error\n"},
      {"prog.exe >new.txt >>out.txt", 1, ENOSPC, "batrun: cannot write out.txt: No space left on device\n"},
      {"prog.exe >new.txt", 0, 0, "batrun: cannot write new.txt: File exists\n", open_after_another,
       {{"new.txt", "theirs"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    dtk::testing::ScratchFolder folder;
    dtk::testing::put_files({{"in.txt", "in"}, {"out.txt", "kept"}});
    fs::copy_file(kProbe, "prog.exe");
    fs::permissions("prog.exe", fs::perms::owner_all);
    dtk::testing::Files after = dtk::testing::snapshot();
    after.insert(k.made.begin(), k.made.end());
    CallsKept kept;
    system_calls = kept.system();
    fault = OneFault{k.passes, k.error};
    dtk::batch::file_calls().open = k.open;
    Caught caught;
    dtk::batch::run_command(k.line);
    caught.release();
    EXPECT_TRUE(same_bytes(caught.err, k.err));
    EXPECT_TRUE(same_bytes(caught.out, ""));
    EXPECT_EQ(dtk::testing::snapshot(), after);  // no probe.log: the program never started
  }
}

}  // namespace
}  // namespace batrun_tests
