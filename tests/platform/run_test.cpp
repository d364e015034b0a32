// batrun on whole batch files: the run and copy batch files of an index run, the lines of a batch
// file, the tally and last line of a run, nested runs and the caps on a batch file.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "batrun_cases.h"
#include "in_process.h"

namespace batrun_tests {
namespace {

// The run batch file as Vorseld writes it for two locations, calibration 1961 to 1990 and run
// lengths 1 and 3, run in "kobrast" of an installation.
TEST(Batrun, RunBatchFileOfAnIndexRun) {
  const std::string calculator = " Quantor.exe -bc  1961  -ec  1990 1 3  <MS_precip.txt >MS.spi";
  const std::string column = "      7\r\n1961\t 1\t   12.5\r\n";
  ProgramCase c("batrun");
  c.args({"cyclix.bat"})
      .working_folder("kobrast")
      .file("kobrast/cyclix.bat", crlf({"copy sub\\*.exe", "copy work\\wor*.ser", "feedix.exe  <enter.txt",
                                        calculator, "partix.exe  <enter.txt", "feedix.exe  <enter.txt", calculator,
                                        "partix.exe  <enter.txt", "del wor*.ser", "del *.exe", ":end"}))
      .file("kobrast/enter.txt", "\r\n")
      .file("kobrast/ms_precip.txt", column)  // as Feedix writes it; the batch file names it in capitals
      .file("kobrast/ms.spi", "an older and longer table\r\nof two lines\r\n")
      .file("kobrast/spi1.ser", "\r\n")
      .executable("kobrast/sub/feedix.exe", kProbe)
      .executable("kobrast/sub/Quantor.exe", kProbe)
      .executable("kobrast/sub/partix.exe", kProbe)
      .file("kobrast/work/wor1.ser", "group 1\r\n")
      .file("kobrast/work/wor3.ser", "group 3\r\n")
      .file("kobrast/work/work.ser", "scratch\r\n")
      .file("kobrast/work/other.ser", "not a group file\r\n");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, ""));
  const std::string calc_echo = echo("kobrast", calculator.substr(1));
  EXPECT_TRUE(same_bytes(r.out, echo("kobrast", "copy sub\\*.exe") +
                                    "sub\\feedix.exe\nsub\\partix.exe\nsub\\Quantor.exe\n        3 file(s) copied.\n" +
                                    echo("kobrast", "copy work\\wor*.ser") +
                                    "work\\wor1.ser\nwork\\wor3.ser\nwork\\work.ser\n        3 file(s) copied.\n" +
                                    echo("kobrast", "feedix.exe  <enter.txt") + "probe feedix.exe\n" + calc_echo +
                                    echo("kobrast", "partix.exe  <enter.txt") + "probe partix.exe\n" +
                                    echo("kobrast", "feedix.exe  <enter.txt") + "probe feedix.exe\n" + calc_echo +
                                    echo("kobrast", "partix.exe  <enter.txt") + "probe partix.exe\n" +
                                    echo("kobrast", "del wor*.ser") + echo("kobrast", "del *.exe")));
  // Every program ran from its copy in the working folder, with the group files and all program
  // files beside it; the calculator read "ms_precip.txt" and wrote into "ms.spi", not "MS.spi".
  const std::string files =
      " files=Quantor.exe,cyclix.bat,enter.txt,feedix.exe,ms.spi,ms_precip.txt,partix.exe,spi1.ser,"
      "wor1.ser,wor3.ser,work.ser\n";
  const std::string feed = "kobrast/feedix.exe [feedix.exe] in=\\r\\n" + files;
  const std::string calc =
      "kobrast/Quantor.exe [Quantor.exe|-bc|1961|-ec|1990|1|3] in=      7\\r\\n1961\\t 1\\t   12.5\\r\\n" + files;
  const std::string part = "kobrast/partix.exe [partix.exe] in=\\r\\n" + files;
  // The group files, "work.ser" and the program files are gone again; "ms.spi" holds only the
  // last calculator run's output, under its own name.
  r.expect_files({{"kobrast/probe.log", feed + calc + part + feed + calc + part},
                  {"kobrast/ms.spi", "probe Quantor.exe\n"}});
}

// The copy batch file as Vorseld writes it for run lengths 1 and 3, run in "kobrast".
TEST(Batrun, CopyBatchFileOfAnIndexRun) {
  ProgramCase c("batrun");
  c.args({"copycalcselect.bat"})
      .working_folder("kobrast")
      .file("kobrast/copycalcselect.bat",
            crlf({"cd..", "copy kobrast\\spi1.ser    kobramund", "copy kobrast\\spi3.ser    kobramund", ":end"}))
      .file("kobrast/spi1.ser", "index 1\r\n")
      .file("kobrast/spi2.ser", "index 2\r\n")
      .file("kobrast/spi3.ser", "index 3\r\n")
      .file("kobramund/SPI1.SER", "an older selection\r\n")
      .file("kobramund/spi12.ser", "kept\r\n");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, ""));
  EXPECT_TRUE(same_bytes(r.out, echo("kobrast", "cd..") + echo("case", "copy kobrast\\spi1.ser    kobramund") +
                                    "        1 file(s) copied.\n" +
                                    echo("case", "copy kobrast\\spi3.ser    kobramund") +
                                    "        1 file(s) copied.\n"));
  // A file of the same name in other letters is replaced under its own name.
  r.expect_files({{"kobramund/SPI1.SER", "index 1\r\n"}, {"kobramund/spi3.ser", "index 3\r\n"}});
}

TEST(Batrun, BatchFileLines) {
  // LF line ends, blank and label lines, blanks around commands, a last line without line end.
  ProgramCase c("batrun");
  c.args({"Cyclix"})
      .executable("p.exe", kProbe)
      .file("CYCLIX.BAT", "\n   \n:start\n  :: a note\n\t p.exe  one \n\nP.EXE two");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, echo("case", "p.exe  one") + "probe p.exe\n" + echo("case", "P.EXE two") +
                                    "probe P.EXE\n"));
  EXPECT_TRUE(same_bytes(r.err, ""));
}

// A NUL byte would cut a name short at the system; the line is refused whole, the next one runs.
TEST(Batrun, LineWithNulByte) {
  using namespace std::string_literals;
  const std::string cut = "copy a.txt b\0c.txt"s;
  ProgramCase c("batrun");
  c.args({"t.bat"}).file("t.bat", crlf({cut, "copy a.txt d.txt"})).file("a.txt", "a");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(same_bytes(r.err, "batrun: a line holding a NUL byte is refused\nbatrun: 1 line not run; the first: \"" +
                                    cut + "\" (a line holding a NUL byte is refused)\n"));
  EXPECT_TRUE(same_bytes(r.out, echo("case", cut) + echo("case", "copy a.txt d.txt") + "        1 file(s) copied.\n"));
  r.expect_files({{"d.txt", "a"}});
}

// A program that fails does not stop the run; the run ends with 3 once every line has been taken.
TEST(Batrun, FailingProgramDoesNotStopTheRun) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .executable("feedix.exe", kProbe)
      .file("t.bat", crlf({"feedix.exe --fail", "feedix.exe next", "del feedix.exe"}));
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(same_bytes(r.err, "batrun: 1 of 2 programs failed; the first: \"feedix.exe --fail\" (exit code 7)\n"));
  EXPECT_TRUE(same_bytes(r.out, echo("case", "feedix.exe --fail") + "probe feedix.exe\n" +
                                    echo("case", "feedix.exe next") + "probe feedix.exe\n" +
                                    echo("case", "del feedix.exe")));
  EXPECT_EQ(r.file("probe.log"), "case/feedix.exe [feedix.exe|--fail] in= files=feedix.exe,t.bat\n"
                                 "case/feedix.exe [feedix.exe|next] in= files=feedix.exe,t.bat\n");
}

// The run goes on past failing programs, and ends with one line on how many failed and which was
// the first; programs that were not found or could not start are not counted (they have their own
// message).
TEST(Batrun, FailureSummary) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"prog.exe", "nothere.exe", "plain.exe", "prog.exe  --fail one <in.txt", "prog.exe",
                           "prog.exe --fail two", ":end"}))
      .file("in.txt", "")
      .file("plain.exe", "")
      .executable("prog.exe", kProbe);
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(same_bytes(r.err, "'nothere.exe' is not recognized as an internal or external command,\n"
                                "operable program or batch file.\n"
                                "batrun: cannot start plain.exe: Permission denied\n"
                                "batrun: 2 of 4 programs failed, 2 lines not run; the first: \"nothere.exe\" "
                                "('nothere.exe' is not recognized as an internal or external command)\n"));
  EXPECT_EQ(std::count(r.file("probe.log").begin(), r.file("probe.log").end(), '\n'), 4);
}

// A nested run takes its folder as the run that started it wrote it only when that is the very
// folder where it starts; and its folder lies in the outer tree only when it is the top or below
// it, not when its path merely begins with the top's ("topper" beside "top").
TEST(Batrun, NestedRunFindsItsFolder) {
  Launch how;
  how.folder = "top/other";
  how.files = {{"top/other/t.bat", crlf({"cd", "copy x.txt y.txt"})}, {"top/other/x.txt", "x"}};
  how.env = {{"BATRUN_DEPTH", "1"}, {"BATRUN_TREE", "@TREE@/top"}, {"BATRUN_FOLDER", "@TREE@/top/kobrast"}};
  how.files["top/kobrast/x.txt"] = "x";
  RawRun r = launch(how);
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_TRUE(same_bytes(r.out, echo("other", "cd") + r.tree + "/top/other\n" + echo("other", "copy x.txt y.txt") +
                                    "        1 file(s) copied.\n"));
  EXPECT_TRUE(same_bytes(r.err, ""));
  EXPECT_EQ(r.files.count("top/other/y.txt"), 1u);

  how.folder = "topper";
  how.files = {{"topper/t.bat", crlf({"copy x.txt y.txt"})}, {"topper/x.txt", "x"}, {"top/kobrast/x.txt", "x"}};
  how.env.erase("BATRUN_FOLDER");
  r = launch(how);
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 1);
  EXPECT_TRUE(same_bytes(r.out, ""));
  EXPECT_TRUE(same_bytes(r.err, "batrun: the batch file lies outside the folder tree of the run that started it: t.bat\n"));
  EXPECT_EQ(r.files.count("topper/y.txt"), 0u);
}

// A CR ends a line only right before its LF or at the very end of the file. A line that holds one
// anywhere else is refused and counted, not run, a label line too: a file with CR-only line ends
// would run as one line made of several ("del old.txt" and "copy a.txt keep.txt" as
// "del old.txtcopy a.txt keep.txt", which deletes both files).
TEST(Batrun, LineWithALoneCarriageReturn) {
  const std::string refused = "a line holding a CR that does not end it is refused";
  {
    SCOPED_TRACE("CR-only line ends");
    const std::string text = "del old.txt\rcopy a.txt keep.txt\r";
    ProgramCase c("batrun");
    c.args({"t.bat"}).file("t.bat", text).file("old.txt", "old").file("a.txt", "a").file("keep.txt", "keep");
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, 3);
    const std::string line = "del old.txt\rcopy a.txt keep.txt";
    EXPECT_TRUE(same_bytes(r.out, echo("case", line)));
    EXPECT_TRUE(same_bytes(r.err, "batrun: " + refused + "\nbatrun: 1 line not run; the first: \"" + line + "\" (" +
                                      refused + ")\n"));
    r.expect_files({});
  }
  {
    SCOPED_TRACE("a stray CR in a CR LF file");
    const std::vector<std::string> lines = {"copy a.txt b.txt", "copy a.txt\rc.txt", ":x\rdel a.txt", "copy a.txt d.txt"};
    ProgramCase c("batrun");
    c.args({"t.bat"}).file("t.bat", crlf(lines) + "copy a.txt e.txt\r").file("a.txt", "a");
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, 3);
    const std::string one = "        1 file(s) copied.\n";
    EXPECT_TRUE(same_bytes(r.out, echo("case", lines[0]) + one + echo("case", lines[1]) + echo("case", lines[2]) +
                                      echo("case", lines[3]) + one + echo("case", "copy a.txt e.txt") + one));
    EXPECT_TRUE(same_bytes(r.err, "batrun: " + refused + "\nbatrun: " + refused +
                                      "\nbatrun: 2 lines not run; the first: \"" + lines[1] + "\" (" + refused + ")\n"));
    r.expect_files({{"b.txt", "a"}, {"d.txt", "a"}, {"e.txt", "a"}});
  }
}

// A batch file that starts batrun on itself: eight runs, one inside the other, and the ninth is
// refused; its exit code ends the chain.
TEST(Batrun, NestingEndsAtEightLevels) {
  ProgramCase c("batrun");
  c.args({"loop.bat"})
      .file("loop.bat", crlf({"batrun loop.bat"}))
      .executable("batrun", dtk::testing::program_path("batrun"));
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  std::string out;
  for (int i = 0; i < 8; ++i) out += echo("case", "batrun loop.bat");
  EXPECT_TRUE(same_bytes(r.out, out));
  // The eighth run counts the refused ninth as a failed program and ends with 3, and so each run
  // around it, the outermost too.
  std::string err = "batrun: batch files nested more than 8 deep are refused: loop.bat\n"
                    "batrun: 1 of 1 program failed; the first: \"batrun loop.bat\" (exit code 1)\n";
  for (int i = 0; i < 7; ++i) err += "batrun: 1 of 1 program failed; the first: \"batrun loop.bat\" (exit code 3)\n";
  EXPECT_TRUE(same_bytes(r.err, err));
  r.expect_files({});
}

// A nested run in which a line failed ends with exit code 3, so that the run that started it
// counts it as a failed program, quotes its line and ends with 3 itself; one in which every line
// went well ends with 0.
TEST(Batrun, NestedRunThatFailedIsAFailedProgram) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"batrun bad.bat", "batrun good.bat"}))
      .file("bad.bat", crlf({"copy missing.txt x.txt"}))
      .file("good.bat", crlf({"copy a.txt b.txt"}))
      .file("a.txt", "a")
      .executable("batrun", dtk::testing::program_path("batrun"));
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(same_bytes(r.out, echo("case", "batrun bad.bat") + echo("case", "copy missing.txt x.txt") +
                                    "        0 file(s) copied.\n" + echo("case", "batrun good.bat") +
                                    echo("case", "copy a.txt b.txt") + "        1 file(s) copied.\n"));
  EXPECT_TRUE(same_bytes(r.err, "The system cannot find the file specified.\n"
                                "batrun: 1 of 1 copy command failed; the first: \"copy missing.txt x.txt\" "
                                "(The system cannot find the file specified.)\n"
                                "batrun: 1 of 2 programs failed; the first: \"batrun bad.bat\" (exit code 3)\n"));
  r.expect_files({{"b.txt", "a"}});
}

// A run started by a run keeps the outer run's tree: a batch file at the top of the tree cannot
// reach above it by starting batrun there. A run that finds itself outside the tree it was given is
// refused.
TEST(Batrun, NestedRunKeepsTheOuterTree) {
  const std::vector<std::string> inner = {"copy kobrast\\x.txt ..\\escaped.txt", "cd..", "copy kobrast\\x.txt kobramund"};
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .working_folder("top/kobrast")
      .file("top/kobrast/t.bat", crlf({"cd..", "batrun inner.bat"}))
      .file("top/inner.bat", crlf(inner))
      .file("top/kobrast/x.txt", "x")
      .folder("top/kobramund")
      .executable("top/batrun", dtk::testing::program_path("batrun"));
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(same_bytes(r.out, echo("kobrast", "cd..") + echo("top", "batrun inner.bat") + echo("top", inner[0]) +
                                    "        0 file(s) copied.\n" + echo("top", inner[1]) + echo("top", inner[2]) +
                                    "        1 file(s) copied.\n"));
  const std::string out_of_tree = "the path leads out of the folder tree of this run: ";
  EXPECT_TRUE(same_bytes(r.err, "batrun: " + out_of_tree + "..\\escaped.txt\nbatrun: " + out_of_tree + "..\n" +
                                    "batrun: 1 of 2 copy commands failed, 1 of 1 cd command failed; the first: \"" +
                                    inner[0] + "\" (" + out_of_tree + "..\\escaped.txt)\n" +
                                    "batrun: 1 of 1 program failed; the first: \"batrun inner.bat\" (exit code 3)\n"));
  r.expect_files({{"top/kobramund/x.txt", "x"}});

  setenv("BATRUN_DEPTH", "1", 1);
  setenv("BATRUN_TREE", "/nowhere/top", 1);
  ProgramCase outside("batrun");
  outside.args({"t.bat"}).file("t.bat", crlf({"copy t.bat u.bat"}));
  RunResult o = outside.run();
  unsetenv("BATRUN_DEPTH");
  unsetenv("BATRUN_TREE");
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_TRUE(same_bytes(o.out, ""));
  EXPECT_TRUE(same_bytes(o.err, "batrun: the batch file lies outside the folder tree of the run that started it: t.bat\n"));
  o.expect_files({});
}

TEST(Batrun, MissingBatchFile) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  const Case cases[] = {
      {{"cyclix.bat"}, 1, "batrun: no batch file cyclix.bat in this folder\n"},
      {{"copycalcselect"}, 1, "batrun: no batch file copycalcselect in this folder\n"},
      {{"sub"}, 1, "batrun: no batch file sub in this folder\n"},  // a folder is no batch file
      {{"sub\\cyclix.bat"}, 1, "batrun: give the name of a batch file of the current folder: sub\\cyclix.bat\n"},
      {{}, 2, "usage: batrun NAME  (runs the batch file NAME of the current folder)\n"},
  };
  for (const Case& k : cases) {
    ProgramCase c("batrun");
    c.args(k.args).folder("sub").file("sub/cyclix.bat", crlf({"del *.bat"}));
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, k.code);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, k.err));
    r.expect_files({});
  }
}

// A batch file beyond 16 MiB, or with a line beyond 8191 characters, is refused whole before any
// line runs; memory that cannot be had ends the run with a message, never an abort.
TEST(Batrun, BatchFileBeyondTheCaps) {
  {
    SCOPED_TRACE("a sparse file of 3 GB");
    Launch how;
    how.batch = "big.bat";
    how.sparse_files["case/big.bat"] = off_t{3} << 30;
    how.memory_limit = kMemoryLimitsWork ? rlim_t{1} << 30 : 0;
    RawRun r = launch(how);
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, "batrun: the batch file big.bat is larger than 16777216 bytes and is not run\n"));
  }
  for (const std::size_t length : {std::size_t{8191}, std::size_t{8192}}) {
    SCOPED_TRACE(length);
    std::string wide = "copy a.txt b.txt";
    wide.resize(length, ' ');
    Launch how;
    how.files = {{"case/t.bat", crlf({"copy a.txt c.txt", wide})}, {"case/a.txt", "a"}};
    RawRun r = launch(how);
    ASSERT_TRUE(WIFEXITED(r.status));
    if (length == 8191) {
      EXPECT_EQ(WEXITSTATUS(r.status), 0);
      EXPECT_TRUE(same_bytes(r.err, ""));
      EXPECT_EQ(r.files.count("case/b.txt"), 1u);
    } else {
      EXPECT_EQ(WEXITSTATUS(r.status), 1);
      EXPECT_TRUE(same_bytes(r.out, ""));
      EXPECT_TRUE(same_bytes(r.err, "batrun: line 2 of t.bat is longer than 8191 characters; the batch file is not run\n"));
      EXPECT_EQ(r.files.size(), 2u);  // not even the first line ran
    }
  }
  if (!kMemoryLimitsWork) return;
  {
    SCOPED_TRACE("15 MiB of lines under a limit of 14 MiB");
    Launch how;
    how.memory_limit = rlim_t{14} << 20;
    how.files = {{"case/t.bat", crlf({"copy a.txt b.txt"})}, {"case/a.txt", "a"}};
    if (RawRun small = launch(how); !WIFEXITED(small.status) || WEXITSTATUS(small.status) != 0) {
      GTEST_SKIP() << "batrun needs more than 14 MiB to start on this machine";
    }
    std::string lines;
    while (lines.size() < (std::size_t{15} << 20)) lines += "copy a.txt b.txt\r\n";
    how.files["case/t.bat"] = lines;
    RawRun r = launch(how);
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, "batrun: not enough memory; the run stops here\n"));
  }
}

// ---- reading the batch file in process, a call failing ------------------------------------------

dtk::batch::FileCalls system_calls;
OneFault fault;

// The batch file is opened, measured and read through the seam: a call that fails ends the run
// before its first line with the system's reason and exit code 1.
TEST(BatrunInProcess, BatchFileThatCannotBeRead) {
  struct Case {
    const char* call;
    void (*fail)(dtk::batch::FileCalls&);
    const char* err;
  };
  const Case cases[] = {
      {"open",
       [](dtk::batch::FileCalls& c) {
         c.open = [](const char* p, int f, mode_t m) { return fault.now() ? -1 : system_calls.open(p, f, m); };
       },
       "batrun: cannot read the batch file t.bat: Input/output error\n"},
      {"fstat",
       [](dtk::batch::FileCalls& c) {
         // the first fstat is the check that the batch file is a regular file
         c.fstat = [](int fd, struct stat* st) { return fault.now() ? -1 : system_calls.fstat(fd, st); };
         fault.passes = 1;
       },
       "batrun: cannot read the batch file t.bat: Input/output error\n"},
      {"read",
       [](dtk::batch::FileCalls& c) {
         c.read = [](int fd, void* buf, std::size_t n) -> ssize_t {
           return fault.now() ? -1 : system_calls.read(fd, buf, n);
         };
       },
       "batrun: cannot read the batch file t.bat: Input/output error\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    dtk::testing::ScratchFolder folder;
    dtk::testing::put_files({{"t.bat", crlf({"copy t.bat u.bat"})}});
    CallsKept kept;
    system_calls = kept.system();
    fault = OneFault{0, EIO};
    k.fail(dtk::batch::file_calls());
    Caught caught;
    const int code = dtk::batch::run_batch_file("t.bat");
    caught.release();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(same_bytes(caught.err, k.err));
    EXPECT_TRUE(same_bytes(caught.out, ""));
    EXPECT_EQ(dtk::testing::snapshot(), (dtk::testing::Files{{"t.bat", crlf({"copy t.bat u.bat"})}}));
  }
}

// The cap on a batch file holds at its exact boundary: a batch file of exactly 16 MiB runs, one of a
// byte more is refused whole.
TEST(Batrun, BatchFileOfExactlyTheCap) {
  constexpr std::size_t kCap = std::size_t{1} << 24;
  std::string text;
  const std::string label = ":" + std::string(7997, 'x') + "\r\n";  // 8000 bytes
  while (kCap - text.size() > 8211) text += label;  // leaves room for the copy line and one more label
  text += "copy a.txt b.txt\r\n";
  const std::string last_label = ":" + std::string(kCap - text.size() - 3, 'y') + "\r\n";
  text += last_label;
  ASSERT_EQ(text.size(), kCap);
  for (const std::size_t size : {kCap, kCap + 1}) {
    SCOPED_TRACE(size);
    Launch how;
    how.files = {{"case/t.bat", size == kCap ? text : text + ":"}, {"case/a.txt", "a"}};
    RawRun r = launch(how);
    ASSERT_TRUE(WIFEXITED(r.status));
    if (size == kCap) {
      EXPECT_EQ(WEXITSTATUS(r.status), 0);
      EXPECT_TRUE(same_bytes(r.out, echo("case", "copy a.txt b.txt") + "        1 file(s) copied.\n"));
      EXPECT_TRUE(same_bytes(r.err, ""));
      EXPECT_EQ(r.files.count("case/b.txt"), 1u);
    } else {
      EXPECT_EQ(WEXITSTATUS(r.status), 1);
      EXPECT_TRUE(same_bytes(r.out, ""));
      EXPECT_TRUE(same_bytes(r.err, "batrun: the batch file t.bat is larger than 16777216 bytes and is not run\n"));
      EXPECT_EQ(r.files.count("case/b.txt"), 0u);
    }
  }
}

// However little memory batrun has, it never ends in an abort: from the least address space in
// which it starts at all, each limit a page higher lets it fail at another allocation (at its start,
// in a folder listing, in a copy, in starting a program) until the run goes through; each run either
// ends with exit code 0 or stops with the message and exit code 1.
TEST(Batrun, NoAbortWhenMemoryRunsOut) {
  if (!kMemoryLimitsWork) GTEST_SKIP() << "the sanitizer's shadow memory takes more than any limit";
  const std::string stop = "batrun: not enough memory; the run stops here\n";
  const std::vector<std::string> lines = {"copy a.txt b.txt", "copy sub\\*.txt out", "prog.exe <a.txt >p.txt",
                                          "cd sub",           "del f1.txt",           "cd .."};
  Launch how;
  how.files = {{"case/t.bat", crlf(lines)}, {"case/a.txt", "a"}, {"case/sub/f1.txt", "1"}, {"case/sub/f2.txt", "2"},
               {"case/out/keep.txt", "k"}};
  how.executables["case/prog.exe"] = kProbe;
  const auto started = [](const RawRun& r) { return !(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 127); };
  // The least limit at which batrun starts, to a page.
  rlim_t low = rlim_t{1} << 20;
  rlim_t high = rlim_t{256} << 20;
  how.memory_limit = high;
  ASSERT_TRUE(started(launch(how)));
  while (high - low > 4096) {
    how.memory_limit = (low + high) / 2 / 4096 * 4096;
    (started(launch(how)) ? high : low) = how.memory_limit;
  }
  int stopped = 0;
  for (how.memory_limit = high;; how.memory_limit += 4096) {
    SCOPED_TRACE(std::to_string(how.memory_limit) + " bytes of address space");
    const RawRun r = launch(how);
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
    if (WEXITSTATUS(r.status) == 0) break;
    if (WEXITSTATUS(r.status) == 127) continue;  // the loader found too little to map a library
    ASSERT_EQ(WEXITSTATUS(r.status), 1) << r.err;
    EXPECT_TRUE(r.err.size() >= stop.size() && r.err.compare(r.err.size() - stop.size(), stop.size(), stop) == 0)
        << r.err;
    ++stopped;
    ASSERT_LT(how.memory_limit, high + (rlim_t{4} << 20)) << "the run never went through";
  }
  EXPECT_GT(stopped, 0) << "no limit let batrun start and then run out of memory";
}

}  // namespace
}  // namespace batrun_tests
