// The folder tree of a run and its paths: names found without regard to case, del and cd, and no
// path out of the tree.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "batrun_cases.h"
#include "in_process.h"

namespace batrun_tests {
namespace {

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
  EXPECT_EQ(r.exit_code, 3);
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

// A read-only file (its owner may not write it) is kept by del, for every user, root included, as
// the batch files' own system keeps it: the del fails and is counted, and a wildcard del takes the
// other files. A symbolic link to a read-only file is taken away itself.
TEST(Batrun, DelKeepsReadOnlyFiles) {
  const std::vector<std::string> lines = {"del ro.txt", "del *.txt", "del sub\\RO.DAT"};
  for (const bool other : as_other_users()) {
    SCOPED_TRACE(other ? "as nobody" : "as the user of the tests");
    Launch how;
    how.files = {{"case/t.bat", crlf(lines)}, {"case/ro.txt", "ro"}, {"case/a.txt", "a"},
                 {"case/b.txt", "b"}, {"case/sub/ro.dat", "ro"}};
    how.links = {{"case/link.txt", "ro.txt"}};
    how.modes = {{"case/ro.txt", 0444}, {"case/b.txt", 0644}, {"case/sub/ro.dat", 0555}};
    how.as_other_user = other;
    RawRun r = launch(how);
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), 3);
    EXPECT_TRUE(same_bytes(r.out, echo("case", lines[0]) + echo("case", lines[1]) + echo("case", lines[2])));
    const std::string denied = ": Permission denied\n";
    EXPECT_TRUE(same_bytes(r.err, "batrun: cannot delete ./ro.txt" + denied + "batrun: cannot delete ./ro.txt" + denied +
                                      "batrun: cannot delete ./sub/ro.dat" + denied +
                                      "batrun: 3 of 3 del commands failed; the first: \"del ro.txt\" (cannot delete "
                                      "./ro.txt: Permission denied)\n"));
    expect_same_files(r.files, {{"case/t.bat", crlf(lines)}, {"case/ro.txt", "ro"}, {"case/sub/ro.dat", "ro"}});
    EXPECT_TRUE(r.links.empty());
    EXPECT_EQ(r.modes, (std::map<std::string, mode_t>{{"case/ro.txt", 0444}, {"case/sub/ro.dat", 0555}}));
  }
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
  EXPECT_EQ(r.exit_code, 3);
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
  EXPECT_EQ(r.exit_code, 3);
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
  EXPECT_EQ(r.exit_code, 3);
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

// A path that ends with "\\" names a folder: when there is no such folder the line fails as a
// missing path does, and no file is made or replaced under that name.
TEST(Batrun, PathEndingInBackslashNamesAFolder) {
  const std::vector<std::string> lines = {"copy spi1.ser ..\\kobramund\\", "copy a.txt f.txt\\", "copy f.txt\\ g.txt",
                                          "prog.exe >newdir\\",          "del f.txt\\",        "copy spi1.ser sub\\"};
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .working_folder("top/kobrast")
      .file("top/kobrast/t.bat", crlf(lines))
      .file("top/kobrast/spi1.ser", "spi1")
      .file("top/kobrast/a.txt", "a")
      .file("top/kobrast/f.txt", "f")
      .folder("top/kobrast/sub")
      .executable("top/kobrast/prog.exe", kProbe);
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  const std::string no_path = "The system cannot find the path specified.\n";
  EXPECT_TRUE(same_bytes(r.err, no_path + no_path + no_path + no_path + no_path +
                                    "batrun: 3 of 4 copy commands failed, 1 of 1 del command failed, 1 line not run; "
                                    "the first: \"copy spi1.ser ..\\kobramund\\\" (" +
                                    no_path.substr(0, no_path.size() - 1) + ")\n"));
  const std::string none = "        0 file(s) copied.\n";
  EXPECT_TRUE(same_bytes(r.out, echo("kobrast", lines[0]) + none + echo("kobrast", lines[1]) + none +
                                    echo("kobrast", lines[2]) + none + echo("kobrast", lines[3]) +
                                    echo("kobrast", lines[4]) + echo("kobrast", lines[5]) +
                                    "        1 file(s) copied.\n"));
  r.expect_files({{"top/kobrast/sub/spi1.ser", "spi1"}});
}

// The current folder is kept as the path written: ".." takes away the folder written before it,
// even when that folder is a symbolic link to a folder kept elsewhere, so that no path climbs out of
// the tree by way of a link's target and "cd" alone prints the folder as written. A path through a
// link that lies in the tree stays in the tree; a run started there by the run finds itself in the
// outer run's tree.
TEST(Batrun, DotDotAfterALinkTakesAwayTheLink) {
  const std::vector<std::string> lines = {
      "copy a.txt ..\\mund\\..\\.profile",  // lands at the top, not beside the link's target
      "cd ..\\mund",
      "cd",
      "copy ..\\kobrast\\a.txt x.txt",  // into the link's target, through the link in the tree
      "batrun inner.bat",
      "cd ..",
      "cd",
      "cd ..",
      "copy kobrast\\a.txt ..\\escaped.txt",
  };
  const std::vector<std::string> inner = {"cd ..", "cd", "copy kobrast\\a.txt inner.txt"};
  Launch how;
  how.folder = "top/kobrast";
  how.files = {{"top/kobrast/t.bat", crlf(lines)},
               {"top/kobrast/a.txt", "a"},
               {"outside/.profile", "profile"},
               {"outside/data/inner.bat", crlf(inner)}};
  how.executables["outside/data/batrun"] = dtk::testing::program_path("batrun");
  how.links["top/mund"] = "../outside/data";
  RawRun r = launch(how);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(WEXITSTATUS(r.status), 3);
  const std::string top = r.tree + "/top";
  const std::string one = "        1 file(s) copied.\n";
  EXPECT_TRUE(same_bytes(r.out, echo("kobrast", lines[0]) + one + echo("kobrast", lines[1]) + echo("mund", lines[2]) +
                                    top + "/mund\n" + echo("mund", lines[3]) + one + echo("mund", lines[4]) +
                                    echo("mund", inner[0]) + echo("top", inner[1]) + top + "\n" +
                                    echo("top", inner[2]) + one + echo("mund", lines[5]) + echo("top", lines[6]) +
                                    top + "\n" + echo("top", lines[7]) + echo("top", lines[8]) +
                                    "        0 file(s) copied.\n"));
  const std::string out_of_tree = "the path leads out of the folder tree of this run: ";
  EXPECT_TRUE(same_bytes(r.err, "batrun: " + out_of_tree + "..\n" + "batrun: " + out_of_tree + "..\\escaped.txt\n" +
                                    "batrun: 1 of 3 copy commands failed, 1 of 5 cd commands failed; the first: "
                                    "\"cd ..\" (" + out_of_tree + "..)\n"));
  expect_same_files(r.files, {{"top/kobrast/t.bat", crlf(lines)},
                              {"top/kobrast/a.txt", "a"},
                              {"top/.profile", "a"},
                              {"top/inner.txt", "a"},
                              {"outside/.profile", "profile"},
                              {"outside/data/inner.bat", crlf(inner)},
                              {"outside/data/batrun", read_file(dtk::testing::program_path("batrun"))},
                              {"outside/data/x.txt", "a"}});
}

// ---- del and cd in process, a call failing -----------------------------------------------------

dtk::batch::FileCalls system_calls;
OneFault fault;

// del and cd make their calls on files and folders through the seam: a call that fails gives the
// system's reason, the line fails, and nothing else changes.
TEST(BatrunInProcess, DelOrCdWhoseCallFails) {
  struct Case {
    const char* line;
    void (*fail)(dtk::batch::FileCalls&);
    int passes;
    int error;
    const char* err;
    dtk::testing::Files left;
  };
  const auto unlink = [](dtk::batch::FileCalls& c) {
    c.unlink = [](const char* path) { return fault.now() ? -1 : system_calls.unlink(path); };
  };
  const auto chdir = [](dtk::batch::FileCalls& c) {
    c.chdir = [](const char* path) { return fault.now() ? -1 : system_calls.chdir(path); };
  };
  const Case cases[] = {
      {"del a.txt", unlink, 0, EACCES, "batrun: cannot delete ./a.txt: Permission denied\n",
       {{"a.txt", "a"}, {"b.txt", "b"}}},
      {"del *.txt", unlink, 1, EIO, "batrun: cannot delete ./b.txt: Input/output error\n", {{"b.txt", "b"}}},
      {"cd sub", chdir, 0, EACCES, "batrun: cannot change to sub: Permission denied\n",
       {{"a.txt", "a"}, {"b.txt", "b"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    dtk::testing::ScratchFolder folder;
    dtk::testing::put_files({{"a.txt", "a"}, {"b.txt", "b"}});
    fs::create_directory("sub");
    CallsKept kept;
    system_calls = kept.system();
    fault = OneFault{k.passes, k.error};
    k.fail(dtk::batch::file_calls());
    Caught caught;
    dtk::batch::run_command(k.line);
    caught.release();
    EXPECT_TRUE(same_bytes(caught.err, k.err));
    EXPECT_TRUE(same_bytes(caught.out, ""));
    EXPECT_EQ(fs::current_path(), fs::path(folder.path()));
    EXPECT_EQ(dtk::testing::snapshot(), k.left);
  }
}

// A folder listing or a link that the system cannot resolve for want of memory stops the run as any
// allocation that fails does, rather than count as an empty folder or a failed copy.
TEST(BatrunInProcess, CallWithoutMemoryStopsTheRun) {
  dtk::testing::ScratchFolder folder;
  dtk::testing::put_files({{"a.txt", "a"}, {"b.txt", "b"}});
  fs::create_symlink("b.txt", "link.txt");
  CallsKept kept;
  system_calls = kept.system();
  fault = OneFault{0, ENOMEM};
  dtk::batch::file_calls().opendir = [](const char* path) {
    return fault.now() ? nullptr : system_calls.opendir(path);
  };
  {
    Caught caught;
    EXPECT_THROW(dtk::batch::run_command("del a.txt"), std::bad_alloc);
  }
  dtk::batch::file_calls() = kept.system();
  fault = OneFault{0, ENOMEM};
  dtk::batch::file_calls().realpath = [](const char* path, char* resolved) {
    return fault.now() ? nullptr : system_calls.realpath(path, resolved);
  };
  {
    Caught caught;
    EXPECT_THROW(dtk::batch::run_command("copy a.txt link.txt"), std::bad_alloc);
  }
  EXPECT_EQ(dtk::testing::snapshot(), (dtk::testing::Files{{"a.txt", "a"}, {"b.txt", "b"}, {"link.txt", "b"}}));
}

}  // namespace
}  // namespace batrun_tests
