// batrun run in a fresh folder on the batch files of an installation and on the commands they use,
// with a probe program (see probe.cpp) in place of Feedix, the calculator and Partix.
#include <fcntl.h>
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
  EXPECT_TRUE(same_bytes(r.err, "The file cannot be copied onto itself.\n"));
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
    EXPECT_TRUE(same_bytes(r.err, k.err));
    EXPECT_TRUE(same_bytes(r.out, echo("case", k.line) + "        0 file(s) copied.\n"));
    r.expect_files({});
  }
  ProgramCase c("batrun");
  c.args({"t.bat"}).file("t.bat", crlf({"copy a", "copy a b c", "copy"}));
  RunResult r = c.run();
  EXPECT_TRUE(same_bytes(r.err, "The system cannot find the file specified.\n"
                                "The syntax of the command is incorrect.\n"
                                "The syntax of the command is incorrect.\n"));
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
                                "The syntax of the command is incorrect.\n"));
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
                                "batrun: \"<\" and \">\" are supported for programs only: cd one > x.txt\n"));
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
                                    no_program + "kobrast\\..\\prog.exe\n"));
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
                                "batrun: pipes and \"&\" are not supported: prog.exe | more\n"));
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
  RunResult r = c.run(30);
  EXPECT_EQ(r.exit_code, 0);
  const std::string refused = "batrun: only a regular file or a new one can be written: ";
  EXPECT_TRUE(same_bytes(r.err, refused + "pipe\n" + refused + "PIPE\n" + refused + "pipe\n" + refused + "pipe\n" +
                                    "The system cannot find the file specified.\n"
                                    "The system cannot find the file specified.\n"));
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
                                "batrun: 2 of 4 programs failed; the first: "
                                "\"prog.exe  --fail one <in.txt\" (exit code 7)\n"));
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
                                    "batrun: cannot start plain.exe: Permission denied\n" + "'*.exe" + unknown));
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
                                "The system cannot find the file specified.\n"));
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
  EXPECT_TRUE(same_bytes(r.err, "'ghost.exe" + unknown + "'ls" + unknown + "'true" + unknown));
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
  EXPECT_TRUE(same_bytes(r.err, "batrun: a line holding a NUL byte is refused\n"));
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
  RunResult r = c.run(60);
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

// ---- standard descriptors as batrun finds them --------------------------------------------
// ProgramCase always gives a program its three standard descriptors; these cases start batrun by
// hand with some of them closed, or with standard output a pipe that nobody reads.

enum class Std { file, closed, broken_pipe };

struct RawRun {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;  // the regular files of the folder after the run
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs batrun on "t.bat" (`lines`) in a fresh folder holding the probe as "prog.exe"; standard
// input is empty, standard output and error go to files beside the folder unless closed.
RawRun run_with(const std::vector<std::string>& lines, Std in, Std out, Std err) {
  RawRun r;
  std::string templ = (fs::temp_directory_path() / "batrun-std-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp";
    return r;
  }
  const fs::path root(templ);
  const fs::path work = root / "case";
  fs::create_directories(work);
  std::ofstream(work / "t.bat", std::ios::binary) << crlf(lines);
  std::ofstream(root / "stdin", std::ios::binary) << "";
  fs::copy_file(kProbe, work / "prog.exe");
  fs::permissions(work / "prog.exe", fs::perms::owner_all);
  int pipe_fds[2] = {-1, -1};
  if (out == Std::broken_pipe) {
    EXPECT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
  }
  const std::string exe = dtk::testing::program_path("batrun");
  pid_t pid = fork();
  if (pid == 0) {
    int fds[3] = {open((root / "stdin").c_str(), O_RDONLY),
                  open((root / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                  open((root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
    if (out == Std::broken_pipe) fds[1] = pipe_fds[1];
    const Std how[3] = {in, out, err};
    if (chdir(work.c_str()) != 0) _exit(126);
    for (int fd = 0; fd < 3; ++fd) {
      if (how[fd] != Std::closed) dup2(fds[fd], fd);
    }
    for (int fd = 0; fd < 3; ++fd) {
      if (how[fd] == Std::closed) close(fd);
    }
    for (int fd : fds) {
      if (fd > 2) close(fd);
    }
    execl(exe.c_str(), "batrun", "t.bat", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  waitpid(pid, &r.status, 0);
  r.out = read_file(root / "stdout");
  r.err = read_file(root / "stderr");
  for (const auto& e : fs::directory_iterator(work)) {
    if (e.is_regular_file()) r.files[e.path().filename().string()] = read_file(e.path());
  }
  fs::remove_all(root);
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

}  // namespace
