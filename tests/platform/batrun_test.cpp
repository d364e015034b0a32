// batrun run in a fresh folder on the batch files of an installation and on the commands they use,
// with a probe program (see probe.cpp) in place of Feedix, the calculator and Partix.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_test.h"

namespace {

using dtk::testing::crlf;
using dtk::testing::ProgramCase;
using dtk::testing::RunResult;
using dtk::testing::same_bytes;

const std::string kProbe = BATRUN_PROBE;
const std::string kMakeFifo = BATRUN_MAKE_FIFO;

namespace fs = std::filesystem;

// The echo that comes before each command: an empty line, the folder, ">" and the command.
std::string echo(const std::string& folder, const std::string& command) {
  return "\n" + folder + ">" + command + "\n";
}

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

// Folders and files are found without regard to case; the destination is a folder or a file.
TEST(Batrun, CopyForms) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"copy DATA\\Series.TXT", "copy data\\series.txt out\\renamed.txt",
                           "copy data\\series.txt OUT\\KEEP.txt", "copy Data\\?eries.* OUT\\", "copy .\\series.txt",
                           "copy data\\sub\\..\\series.txt out\\via.txt"}))
      .file("data/series.txt", "series\r\n")
      .file("data/sub/x", "")
      .file("out/keep.txt", "older, longer content\r\n")
      .file("out/SERIES.txt", "older\r\n");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, "The file cannot be copied onto itself.\n"
                                "batrun: 1 of 6 copy commands failed; the first: \"copy .\\series.txt\" "
                                "(The file cannot be copied onto itself.)\n"));
  const std::string one = "        1 file(s) copied.\n";
  EXPECT_TRUE(same_bytes(r.out, echo("case", "copy DATA\\Series.TXT") + one +
                                    echo("case", "copy data\\series.txt out\\renamed.txt") + one +
                                    echo("case", "copy data\\series.txt OUT\\KEEP.txt") + one +
                                    echo("case", "copy Data\\?eries.* OUT\\") + "Data\\series.txt\n" + one +
                                    echo("case", "copy .\\series.txt") + "        0 file(s) copied.\n" +
                                    echo("case", "copy data\\sub\\..\\series.txt out\\via.txt") + one));
  r.expect_files({{"series.txt", "series\r\n"},
                  {"out/renamed.txt", "series\r\n"},
                  {"out/keep.txt", "series\r\n"},
                  {"out/SERIES.txt", "series\r\n"},
                  {"out/via.txt", "series\r\n"}});
}

TEST(Batrun, CopyThatCannotBeDone) {
  struct Case {
    const char* line;
    const char* err;
  };
  const Case cases[] = {
      {"copy work\\none*.ser", "The system cannot find the file specified.\n"},
      {"copy work\\none.ser .", "The system cannot find the file specified.\n"},
      {"copy work", "The system cannot find the file specified.\n"},  // a folder is no file to copy
      {"copy nowhere\\wor1.ser", "The system cannot find the path specified.\n"},
      {"copy work\\wor1.ser nowhere\\x.ser", "The system cannot find the path specified.\n"},
      {"copy work\\wor*.ser one.ser", "batrun: several files cannot be copied into the one file one.ser\n"},
      {"copy work\\wor1.ser *.bak", "batrun: \"*\" and \"?\" are not supported in the destination of copy: *.bak\n"},
      {"copy \\work\\wor1.ser", "batrun: only relative paths with \"\\\" between folders are supported: \\work\\wor1.ser\n"},
      {"copy work/wor1.ser", "batrun: only relative paths with \"\\\" between folders are supported: work/wor1.ser\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    ProgramCase c("batrun");
    c.args({"t.bat"}).file("t.bat", crlf({k.line})).file("work/wor1.ser", "1").file("work/wor2.ser", "2");
    RunResult r = c.run();
    EXPECT_EQ(r.exit_code, 0);
    std::string why = k.err;
    why.pop_back();
    if (why.rfind("batrun: ", 0) == 0) why.erase(0, 8);
    EXPECT_TRUE(same_bytes(r.err, std::string(k.err) + "batrun: 1 of 1 copy command failed; the first: \"" + k.line +
                                      "\" (" + why + ")\n"));
    EXPECT_TRUE(same_bytes(r.out, echo("case", k.line) + "        0 file(s) copied.\n"));
    r.expect_files({});
  }
  ProgramCase c("batrun");
  c.args({"t.bat"}).file("t.bat", crlf({"copy a", "copy a b c", "copy"}));
  RunResult r = c.run();
  EXPECT_TRUE(same_bytes(r.err, "The system cannot find the file specified.\n"
                                "The syntax of the command is incorrect.\n"
                                "The syntax of the command is incorrect.\n"
                                "batrun: 3 of 3 copy commands failed; the first: \"copy a\" "
                                "(The system cannot find the file specified.)\n"));
}

// Of two names that differ only in case, the one written exactly is taken, whichever comes first
// in the listing ("Data.txt" sorts before "data.txt"); a name written in neither case takes the
// first in listing order.
TEST(Batrun, ExactNameBeforeOtherCase) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"prog.exe <in.txt", "Prog.exe <In.txt", "PROG.EXE <IN.TXT", "copy data.txt out\\a.txt",
                           "copy Data.txt out\\b.txt", "copy DATA.TXT out\\c.txt"}))
      .executable("Prog.exe", kProbe)
      .executable("prog.exe", kProbe)
      .file("In.txt", "upper")
      .file("in.txt", "lower")
      .file("Data.txt", "upper")
      .file("data.txt", "lower")
      .folder("out");
  RunResult r = c.run();
  EXPECT_TRUE(same_bytes(r.err, ""));
  const std::string files = " files=Data.txt,In.txt,Prog.exe,data.txt,in.txt,prog.exe,t.bat\n";
  r.expect_files({{"probe.log", "case/prog.exe [prog.exe] in=lower" + files + "case/Prog.exe [Prog.exe] in=upper" +
                                    files + "case/Prog.exe [PROG.EXE] in=upper" + files},
                  {"out/a.txt", "lower"},
                  {"out/b.txt", "upper"},
                  {"out/c.txt", "upper"}});
}

TEST(Batrun, CopyKeepsProgramFilesExecutable) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"copy sub\\Prog.exe", "copy sub\\prog.exe again.exe", "again.exe one"}))
      .executable("sub/Prog.exe", kProbe);
  RunResult r = c.run();
  EXPECT_TRUE(same_bytes(r.err, ""));
  EXPECT_EQ(r.file("probe.log"), "case/again.exe [again.exe|one] in= files=Prog.exe,again.exe,t.bat\n");
}

TEST(Batrun, DelForms) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"del WOR*.SER", "del A.TMP b.tmp", "del sub\\x?.dat", "del *.none", "del sub", "del *",
                           "del nowhere\\a.tmp", "del"}))
      .file("wor1.ser", "")
      .file("work.ser", "")
      .file("spi1.ser", "")
      .file("a.tmp", "")
      .file("b.tmp", "")
      .file("sub/x1.dat", "")
      .file("sub/x12.dat", "");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, "Could Not Find *.none\n"
                                "batrun: del deletes files, not folders: sub\n"
                                "batrun: deleting every file of a folder is refused: *\n"
                                "The system cannot find the path specified.\n"
                                "The syntax of the command is incorrect.\n"
                                "batrun: 5 of 8 del commands failed; the first: \"del *.none\" (Could Not Find *.none)\n"));
  r.after.erase("t.bat");
  std::map<std::string, std::string> left{{"spi1.ser", ""}, {"sub/x12.dat", ""}};
  EXPECT_EQ(r.after, left);
}

// Every pattern of wildcards and dots alone that can take a name of any length would empty the
// folder, the batch file included; "?" alone takes only names of one character.
TEST(Batrun, DelRefusesPatternsThatTakeEveryFile) {
  const char* const refused[] = {"**", "?*", "*?", "*.*", "*.", ".*", "??*", "*.?*", "sub\\*"};
  std::vector<std::string> lines;
  std::string err;
  for (const char* pattern : refused) {
    lines.push_back(std::string("del ") + pattern);
    err += "batrun: deleting every file of a folder is refused: " + std::string(pattern) + "\n";
  }
  err += "batrun: 9 of 10 del commands failed; the first: \"del **\" "
         "(deleting every file of a folder is refused: **)\n";
  lines.push_back("del ?");
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf(lines))
      .file("a", "")
      .file("bb", "")
      .file("x.exe", "")
      .file(".hidden", "")
      .file("sub/y.txt", "");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, err));
  std::map<std::string, std::string> left = r.before;
  left.erase("a");  // the one file that "del ?" takes
  EXPECT_EQ(r.after, left);
}

TEST(Batrun, ChangeFolder) {
  ProgramCase c("batrun");
  c.args({"T.BAT"})
      .folder("one/Two/three")
      .file("t.bat", crlf({"cd ONE", "cd two\\THREE", "cd..", "cd ..\\..", "cd nowhere", "cd one two", "cd.. x",
                           "cd one > x.txt"}));
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, echo("case", "cd ONE") + echo("one", "cd two\\THREE") + echo("three", "cd..") +
                                    echo("Two", "cd ..\\..") + echo("case", "cd nowhere") +
                                    echo("case", "cd one two") + echo("case", "cd.. x") +
                                    echo("case", "cd one > x.txt")));
  EXPECT_TRUE(same_bytes(r.err, "The system cannot find the path specified.\n"
                                "The syntax of the command is incorrect.\n"
                                "The syntax of the command is incorrect.\n"
                                "batrun: \"<\" and \">\" are supported for programs only: cd one > x.txt\n"
                                "batrun: 4 of 8 cd commands failed; the first: \"cd nowhere\" "
                                "(The system cannot find the path specified.)\n"));
  r.expect_files({});
}

// Started in "top/kobrast", the run keeps to "top": "..\\kobramund" and one "cd.." are as far as
// it goes. A path that climbs higher is refused even when it comes back into the tree, and a
// program never starts from a folder above the current one.
TEST(Batrun, PathsStayInTheTree) {
  const std::vector<std::string> lines = {
      "copy ..\\kobramund\\a.ser",
      "copy ..\\..\\outside.txt",
      "copy x.txt ..\\..\\",
      "copy ..\\..\\top\\kobrast\\x.txt y.txt",
      "del ..\\..\\outside.txt",
      "prog.exe >..\\..\\out.txt",
      "prog.exe <..\\..\\outside.txt",
      "..\\prog.exe",
      "cd ..\\..",
      "cd..",
      "cd..",
      "copy ..\\outside.txt",
      "kobrast\\..\\prog.exe",
      "copy kobrast\\x.txt kobramund",
  };
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .working_folder("top/kobrast")
      .file("top/kobrast/t.bat", crlf(lines))
      .file("top/kobrast/x.txt", "x")
      .executable("top/kobrast/prog.exe", kProbe)
      .executable("top/prog.exe", kProbe)
      .file("top/kobramund/a.ser", "a")
      .file("outside.txt", "outside");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  const std::string out_of_tree = "batrun: the path leads out of the folder tree of this run: ";
  const std::string no_program = "batrun: a program starts only from the current folder or a folder below it: ";
  EXPECT_TRUE(same_bytes(r.err, out_of_tree + "..\\..\\outside.txt\n" +
                                    out_of_tree + "..\\..\\\n" +
                                    out_of_tree + "..\\..\\top\\kobrast\\x.txt\n" +
                                    out_of_tree + "..\\..\\outside.txt\n" +
                                    out_of_tree + "..\\..\\out.txt\n" +
                                    out_of_tree + "..\\..\\outside.txt\n" +
                                    no_program + "..\\prog.exe\n" +
                                    out_of_tree + "..\\..\n" +
                                    out_of_tree + "..\n" +
                                    out_of_tree + "..\\outside.txt\n" +
                                    no_program + "kobrast\\..\\prog.exe\n" +
                                    "batrun: 4 of 6 copy commands failed, 1 of 1 del command failed, 2 of 3 cd "
                                    "commands failed, 4 lines not run; the first: \"copy ..\\..\\outside.txt\" (the "
                                    "path leads out of the folder tree of this run: ..\\..\\outside.txt)\n"));
  const std::string one = "        1 file(s) copied.\n";
  const std::string none = "        0 file(s) copied.\n";
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += echo(i < 10 ? "kobrast" : "top", lines[i]);
    if (lines[i].rfind("copy", 0) == 0) out += i == 0 || i + 1 == lines.size() ? one : none;
  }
  EXPECT_TRUE(same_bytes(r.out, out));
  r.expect_files({{"top/kobrast/a.ser", "a"}, {"top/kobramund/x.txt", "x"}});
}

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
  EXPECT_EQ(r.exit_code, 0);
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
  EXPECT_EQ(r.exit_code, 0);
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

TEST(Batrun, FailingProgramDoesNotStopTheRun) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .executable("feedix.exe", kProbe)
      .file("t.bat", crlf({"feedix.exe --fail", "feedix.exe next", "del feedix.exe"}));
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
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
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, "'nothere.exe' is not recognized as an internal or external command,\n"
                                "operable program or batch file.\n"
                                "batrun: cannot start plain.exe: Permission denied\n"
                                "batrun: 2 of 4 programs failed, 2 lines not run; the first: \"nothere.exe\" "
                                "('nothere.exe' is not recognized as an internal or external command)\n"));
  EXPECT_EQ(std::count(r.file("probe.log").begin(), r.file("probe.log").end(), '\n'), 4);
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
  EXPECT_EQ(r.exit_code, 0);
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
  EXPECT_EQ(r.exit_code, 0);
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
  const bool ghost_ran = fs::exists(dir / "probe.log");
  fs::remove_all(dir);
  EXPECT_FALSE(ghost_ran);
  const std::string unknown = "' is not recognized as an internal or external command,\noperable program or batch file.\n";
  EXPECT_TRUE(same_bytes(r.err, "'ghost.exe" + unknown + "'ls" + unknown + "'true" + unknown +
                                    "batrun: 3 lines not run; the first: \"ghost.exe\" "
                                    "('ghost.exe' is not recognized as an internal or external command)\n"));
  r.expect_files({});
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
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, "batrun: a line holding a NUL byte is refused\nbatrun: 1 line not run; the first: \"" +
                                    cut + "\" (a line holding a NUL byte is refused)\n"));
  EXPECT_TRUE(same_bytes(r.out, echo("case", cut) + echo("case", "copy a.txt d.txt") + "        1 file(s) copied.\n"));
  r.expect_files({{"d.txt", "a"}});
}

// A batch file that starts batrun on itself: eight runs, one inside the other, and the ninth is
// refused; its exit code ends the chain.
TEST(Batrun, NestingEndsAtEightLevels) {
  ProgramCase c("batrun");
  c.args({"loop.bat"})
      .file("loop.bat", crlf({"batrun loop.bat"}))
      .executable("batrun", dtk::testing::program_path("batrun"));
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  std::string out;
  for (int i = 0; i < 8; ++i) out += echo("case", "batrun loop.bat");
  EXPECT_TRUE(same_bytes(r.out, out));
  EXPECT_TRUE(same_bytes(r.err, "batrun: batch files nested more than 8 deep are refused: loop.bat\n"
                                "batrun: 1 of 1 program failed; the first: \"batrun loop.bat\" (exit code 1)\n"));
  r.expect_files({});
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

// ---- batrun started by hand ------------------------------------------------------------------
// ProgramCase always gives a program its three standard descriptors and no limits; these cases
// start batrun by hand with some of them closed, standard output a pipe that nobody reads, a
// file-size or memory limit, or a folder that is a small file system of its own.

enum class Std { file, closed, broken_pipe };

struct Launch {
  std::map<std::string, std::string> files;        // laid under the tree, by path
  std::map<std::string, std::string> executables;  // path -> the program file copied there
  std::map<std::string, off_t> sparse_files;       // path -> size: files of that size holding no data
  std::string folder = "case";                     // where batrun starts, in the tree
  std::string batch = "t.bat";
  Std in = Std::file, out = Std::file, err = Std::file;
  rlim_t file_size_limit = 0;  // RLIMIT_FSIZE in bytes; 0 for none
  rlim_t memory_limit = 0;     // RLIMIT_AS in bytes; 0 for none
  // A folder of the tree made a file system of 64 KiB for the run, with these files laid in it.
  std::string small_disk;
  std::map<std::string, std::string> small_disk_files;
};

struct RawRun {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;  // every regular file of the tree after the run
  bool skipped = false;                      // the machine could not make the small file system
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void put(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::map<std::string, std::string> regular_files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read_file(e.path());
  }
  return files;
}

// Makes `dir` a tmpfs of 64 KiB in a mount namespace of this process alone (a user namespace
// first when not root); false when the machine does not allow it.
bool mount_small_disk(const fs::path& dir) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("small", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// Starts batrun as the shell of the user would (SIGPIPE and SIGXFSZ as by default), with what
// `how` says, and waits for its end.
[[noreturn]] void start_batrun(const Launch& how, const fs::path& root, int pipe_out) {
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  int fds[3] = {open((root / "io/stdin").c_str(), O_RDONLY),
                open((root / "io/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                open((root / "io/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
  if (how.out == Std::broken_pipe) fds[1] = pipe_out;
  const Std kinds[3] = {how.in, how.out, how.err};
  if (chdir((root / "tree" / how.folder).c_str()) != 0) _exit(126);
  for (int fd = 0; fd < 3; ++fd) {
    if (kinds[fd] != Std::closed) dup2(fds[fd], fd);
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (kinds[fd] == Std::closed) close(fd);
  }
  for (int fd : fds) {
    if (fd > 2) close(fd);
  }
  const std::pair<int, rlim_t> limits[] = {{RLIMIT_FSIZE, how.file_size_limit}, {RLIMIT_AS, how.memory_limit}};
  for (const auto& [resource, value] : limits) {
    const rlimit limit{value, value};
    if (value > 0 && setrlimit(resource, &limit) != 0) _exit(126);
  }
  const std::string exe = dtk::testing::program_path("batrun");
  execl(exe.c_str(), "batrun", how.batch.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

RawRun launch(const Launch& how) {
  RawRun r;
  std::string templ = (fs::temp_directory_path() / "batrun-raw-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp";
    return r;
  }
  const fs::path root(templ);
  fs::create_directories(root / "tree" / how.folder);
  for (const auto& [name, content] : how.files) put(root / "tree" / name, content);
  for (const auto& [name, source] : how.executables) {
    fs::create_directories((root / "tree" / name).parent_path());
    fs::copy_file(source, root / "tree" / name);
    fs::permissions(root / "tree" / name, fs::perms::owner_all);
  }
  for (const auto& [name, size] : how.sparse_files) {
    put(root / "tree" / name, "");
    fs::resize_file(root / "tree" / name, static_cast<std::uintmax_t>(size));
  }
  put(root / "io/stdin", "");
  int pipe_fds[2] = {-1, -1};
  if (how.out == Std::broken_pipe) {
    EXPECT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (how.small_disk.empty()) start_batrun(how, root, pipe_fds[1]);
    // The small file system lives only as long as this process: its files are laid, batrun runs
    // on them, and what they are after the run is copied out beside the tree.
    const fs::path disk = root / "tree" / how.small_disk;
    fs::create_directories(disk);
    if (!mount_small_disk(disk)) _exit(125);
    for (const auto& [name, content] : how.small_disk_files) put(disk / name, content);
    const pid_t run = fork();
    if (run == 0) start_batrun(how, root, pipe_fds[1]);
    int status = 0;
    waitpid(run, &status, 0);
    for (const auto& [name, content] : regular_files(disk)) put(root / "disk-after" / name, content);
    std::ofstream(root / "io/status") << status;
    _exit(0);
  }
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  waitpid(pid, &r.status, 0);
  if (!how.small_disk.empty()) {
    r.skipped = WIFEXITED(r.status) && WEXITSTATUS(r.status) == 125;
    std::istringstream(read_file(root / "io/status")) >> r.status;
  }
  r.out = read_file(root / "io/stdout");
  r.err = read_file(root / "io/stderr");
  for (const auto& [name, size] : how.sparse_files) fs::remove(root / "tree" / name);
  r.files = regular_files(root / "tree");
  if (fs::exists(root / "disk-after")) {
    for (const auto& [name, content] : regular_files(root / "disk-after")) r.files[how.small_disk + "/" + name] = content;
  }
  fs::remove_all(root);
  return r;
}

// Runs batrun on "t.bat" (`lines`) in a fresh folder holding the probe as "prog.exe"; standard
// input is empty, standard output and error go to files beside the folder unless closed.
RawRun run_with(const std::vector<std::string>& lines, Std in, Std out, Std err) {
  Launch how;
  how.files["case/t.bat"] = crlf(lines);
  how.executables["case/prog.exe"] = kProbe;
  how.in = in;
  how.out = out;
  how.err = err;
  RawRun r = launch(how);
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : r.files) {
    if (name.rfind("case/", 0) == 0) files[name.substr(5)] = content;
  }
  r.files = files;
  return r;
}

// A closed standard descriptor must not be taken by a file of the run: with standard output closed
// the ">" file would get descriptor 1 and batrun's echo with it; with standard error closed a
// message would land in the ">" file.
TEST(Batrun, ClosedStandardDescriptors) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Std in, out, err;
    const char* out_txt;
    const char* expected_out;
  };
  const Case cases[] = {
      {"output closed", {"prog.exe >out.txt"}, Std::file, Std::closed, Std::file, "probe prog.exe\n", ""},
      {"error closed", {"prog.exe >out.txt <missing.txt"}, Std::file, Std::file, Std::closed, "",
       "\ncase>prog.exe >out.txt <missing.txt\n"},
      {"all closed", {"prog.exe >out.txt"}, Std::closed, Std::closed, Std::closed, "probe prog.exe\n", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RawRun r = run_with(k.lines, k.in, k.out, k.err);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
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

// ---- a run that loses nothing ---------------------------------------------------------------

// The same files, each with the same bytes; a difference shows its place, not two whole trees.
void expect_same_files(const std::map<std::string, std::string>& actual,
                       const std::map<std::string, std::string>& expected) {
  std::vector<std::string> names_actual, names_expected;
  for (const auto& [name, content] : actual) names_actual.push_back(name);
  for (const auto& [name, content] : expected) names_expected.push_back(name);
  EXPECT_EQ(names_actual, names_expected);
  for (const auto& [name, content] : expected) {
    if (auto it = actual.find(name); it != actual.end()) {
      EXPECT_TRUE(same_bytes(it->second, content)) << name;
    }
  }
}

// Lines of a series file, `count` of them, each "row N" padded to 28 characters and CR LF.
std::string rows(int count, const std::string& tag) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string row = tag + " row " + std::to_string(i);
    row.resize(28, ' ');
    text += row + "\r\n";
  }
  return text;
}

// Under a file-size limit a copy that would pass it fails as a whole: batrun is not killed, the
// destination keeps what it held, no partial file is left, and the lines after it run. A program
// that it starts meets the limit as the user's shell set it (SIGXFSZ ends it).
TEST(Batrun, FileSizeLimit) {
  const std::vector<std::string> lines = {"copy spi3.ser ..\\kobramund\\spi3.ser", "copy spi3.ser ..\\kobramund",
                                          "copy spi1.ser ..\\kobramund", "prog.exe >>full.txt"};
  const std::string big = rows(1900, "spi3");  // 57,000 bytes, over the limit of 40,960
  const std::string kept = rows(1000, "older spi3");
  const std::string full(40960, 'x');
  Launch how;
  how.folder = "top/kobrast";
  how.files = {{"top/kobrast/t.bat", crlf(lines)},
               {"top/kobrast/spi3.ser", big},
               {"top/kobrast/spi1.ser", rows(3, "spi1")},
               {"top/kobrast/full.txt", full},
               {"top/kobramund/SPI3.SER", kept}};
  how.executables["top/kobrast/prog.exe"] = kProbe;
  how.file_size_limit = 40960;
  RawRun r = launch(how);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  const std::string too_large = "batrun: cannot write ./../kobramund/SPI3.SER: File too large";
  EXPECT_TRUE(same_bytes(r.err, too_large + "\n" + too_large + "\n" +
                                    "batrun: 1 of 1 program failed, 2 of 3 copy commands failed; the first: \"" +
                                    lines[0] + "\" (" + too_large.substr(8) + ")\n"));
  EXPECT_TRUE(same_bytes(r.out, echo("kobrast", lines[0]) + "        0 file(s) copied.\n" + echo("kobrast", lines[1]) +
                                    "        0 file(s) copied.\n" + echo("kobrast", lines[2]) +
                                    "        1 file(s) copied.\n" + echo("kobrast", lines[3])));
  std::map<std::string, std::string> expected = {{"top/kobrast/t.bat", crlf(lines)},
                                                 {"top/kobrast/spi3.ser", big},
                                                 {"top/kobrast/spi1.ser", rows(3, "spi1")},
                                                 {"top/kobrast/full.txt", full},
                                                 {"top/kobrast/prog.exe", read_file(kProbe)},
                                                 {"top/kobramund/SPI3.SER", kept},
                                                 {"top/kobramund/spi1.ser", rows(3, "spi1")}};
  expected["top/kobrast/probe.log"] =
      "kobrast/prog.exe [prog.exe] in= files=full.txt,prog.exe,spi1.ser,spi3.ser,t.bat\n";
  expect_same_files(r.files, expected);
}

// A copy onto a file system that fills up part-way: the destination keeps every line it held,
// the partial copy is removed, and a copy that fits still lands.
TEST(Batrun, CopyOntoAFullDisk) {
  const std::vector<std::string> lines = {"copy big.ser disk\\dest.ser", "copy big.ser disk", "copy small.ser disk\\DEST.SER"};
  const std::string big = rows(2000, "new");  // 60,000 bytes
  const std::string held = rows(1000, "held");  // 30,000 bytes of the 64 KiB
  Launch how;
  how.files = {{"case/t.bat", crlf(lines)}, {"case/big.ser", big}, {"case/small.ser", rows(2, "small")}};
  how.small_disk = "case/disk";
  how.small_disk_files = {{"dest.ser", held}};
  RawRun r = launch(how);
  if (r.skipped) GTEST_SKIP() << "this machine does not let a test mount a small file system";
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  const std::string full = "cannot write ./disk/";
  EXPECT_TRUE(same_bytes(r.err, "batrun: " + full + "dest.ser: No space left on device\n" + "batrun: " + full +
                                    "big.ser: No space left on device\n" +
                                    "batrun: 2 of 3 copy commands failed; the first: \"" + lines[0] + "\" (" + full +
                                    "dest.ser: No space left on device)\n"));
  EXPECT_TRUE(same_bytes(r.out, echo("case", lines[0]) + "        0 file(s) copied.\n" + echo("case", lines[1]) +
                                    "        0 file(s) copied.\n" + echo("case", lines[2]) + "        1 file(s) copied.\n"));
  expect_same_files(r.files, {{"case/t.bat", crlf(lines)},
                              {"case/big.ser", big},
                              {"case/small.ser", rows(2, "small")},
                              {"case/disk/dest.ser", rows(2, "small")}});
  // Before the last line, the destination still held its own lines.
  how.files["case/t.bat"] = crlf({lines[0], lines[1]});
  r = launch(how);
  expect_same_files(r.files, {{"case/t.bat", crlf({lines[0], lines[1]})},
                              {"case/big.ser", big},
                              {"case/small.ser", rows(2, "small")},
                              {"case/disk/dest.ser", held}});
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
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, echo("kobrast", "cd..") + echo("top", "batrun inner.bat") + echo("top", inner[0]) +
                                    "        0 file(s) copied.\n" + echo("top", inner[1]) + echo("top", inner[2]) +
                                    "        1 file(s) copied.\n"));
  const std::string out_of_tree = "the path leads out of the folder tree of this run: ";
  EXPECT_TRUE(same_bytes(r.err, "batrun: " + out_of_tree + "..\\escaped.txt\nbatrun: " + out_of_tree + "..\n" +
                                    "batrun: 1 of 2 copy commands failed, 1 of 1 cd command failed; the first: \"" +
                                    inner[0] + "\" (" + out_of_tree + "..\\escaped.txt)\n"));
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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryLimitsWork = false;  // the sanitizer's shadow memory takes more than any limit
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryLimitsWork = false;
#else
constexpr bool kMemoryLimitsWork = true;
#endif
#else
constexpr bool kMemoryLimitsWork = true;
#endif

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

}  // namespace
