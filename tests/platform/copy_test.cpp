// The copy command through the built batrun: its forms, what it refuses, and a copy that lands whole
// or not at all under a file-size limit or on a full disk.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "batrun_cases.h"

namespace batrun_tests {
namespace {

// Folders and files are found without regard to case; the destination is a folder or a file.
TEST(Batrun, CopyForms) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"copy DATA\\Series.TXT", "copy data\\series.txt out\\renamed.txt",
                           "copy data\\series.txt OUT\\KEEP.txt", "copy Data\\?eries.* OUT\\", "copy .\\series.txt",
                           "copy data\\sub\\..\\series.txt out\\via.txt", "copy data\\sub\\x data\\sub\\.."}))
      .file("data/series.txt", "series\r\n")
      .file("data/sub/x", "")
      .file("out/keep.txt", "older, longer content\r\n")
      .file("out/SERIES.txt", "older\r\n");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(same_bytes(r.err, "The file cannot be copied onto itself.\n"
                                "batrun: 1 of 7 copy commands failed; the first: \"copy .\\series.txt\" "
                                "(The file cannot be copied onto itself.)\n"));
  const std::string one = "        1 file(s) copied.\n";
  EXPECT_TRUE(same_bytes(r.out, echo("case", "copy DATA\\Series.TXT") + one +
                                    echo("case", "copy data\\series.txt out\\renamed.txt") + one +
                                    echo("case", "copy data\\series.txt OUT\\KEEP.txt") + one +
                                    echo("case", "copy Data\\?eries.* OUT\\") + "Data\\series.txt\n" + one +
                                    echo("case", "copy .\\series.txt") + "        0 file(s) copied.\n" +
                                    echo("case", "copy data\\sub\\..\\series.txt out\\via.txt") + one +
                                    echo("case", "copy data\\sub\\x data\\sub\\..") + one));
  // A destination that ends in ".." is the folder above the one written before it.
  r.expect_files({{"series.txt", "series\r\n"},
                  {"data/x", ""},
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
    EXPECT_EQ(r.exit_code, 3);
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

TEST(Batrun, CopyKeepsProgramFilesExecutable) {
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({"copy sub\\Prog.exe", "copy sub\\prog.exe again.exe", "again.exe one"}))
      .executable("sub/Prog.exe", kProbe);
  RunResult r = c.run();
  EXPECT_TRUE(same_bytes(r.err, ""));
  EXPECT_EQ(r.file("probe.log"), "case/again.exe [again.exe|one] in= files=Prog.exe,again.exe,t.bat\n");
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
  EXPECT_EQ(WEXITSTATUS(r.status), 3);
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
  EXPECT_EQ(WEXITSTATUS(r.status), 3);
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

// Two source files whose names differ only in case would land on one destination: the second is
// refused rather than replace what the same command has just written, and only the files that
// landed are counted.
TEST(Batrun, WildcardCopyNeverWritesOneDestinationTwice) {
  const std::string line = "copy kobrast\\*.ser kobramund";
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf({line}))
      .file("kobrast/SPI3.ser", "upper")
      .file("kobrast/spi3.ser", "lower")
      .file("kobrast/spi1.ser", "one")
      .file("kobramund/Spi3.ser", "older");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(same_bytes(r.out, echo("case", line) + "kobrast\\spi1.ser\nkobrast\\SPI3.ser\nkobrast\\spi3.ser\n" +
                                    "        2 file(s) copied.\n"));
  const std::string refused = "this copy has already written ./kobramund/Spi3.ser; kobrast\\spi3.ser is not copied onto it";
  EXPECT_TRUE(same_bytes(r.err, "batrun: " + refused + "\nbatrun: 1 of 1 copy command failed; the first: \"" + line +
                                    "\" (" + refused + ")\n"));
  r.expect_files({{"kobramund/spi1.ser", "one"}, {"kobramund/Spi3.ser", "upper"}});
}

// A copy onto a symbolic link replaces the file that the link leads to, in the folder of that file,
// and the link stays a link, as when the file is written through the link.
TEST(Batrun, CopyOntoALinkReplacesTheFileItLeadsTo) {
  Launch how;
  how.files = {{"case/t.bat", crlf({"copy a.txt link.txt", "copy a.txt out"})},
               {"case/a.txt", "new"},
               {"case/data/target.txt", "held"},
               {"case/data/other.txt", "held"}};
  how.links = {{"case/link.txt", "data/target.txt"}, {"case/out/a.txt", "../data/other.txt"}};
  RawRun r = launch(how);
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_TRUE(same_bytes(r.err, ""));
  EXPECT_EQ(r.links, how.links);
  expect_same_files(r.files, {{"case/t.bat", how.files["case/t.bat"]},
                              {"case/a.txt", "new"},
                              {"case/data/target.txt", "new"},
                              {"case/data/other.txt", "new"},
                              {"case/link.txt", "new"},
                              {"case/out/a.txt", "new"}});
}

// A destination whose owner may not write it is refused for every user, root included (who may
// write any file): by copy, by ">" and by ">>", directly, through a link or in a folder, with the
// message that a refused write gives. It keeps its bytes and its permission bits.
TEST(Batrun, ReadOnlyDestinationIsRefusedForEveryUser) {
  const std::vector<std::string> lines = {"copy a.txt ro.txt", "prog.exe >RO.TXT", "prog.exe >>ro.txt",
                                          "copy a.txt out",    "copy a.txt link.txt"};
  Launch how;
  how.files = {{"case/t.bat", crlf(lines)}, {"case/a.txt", "new"}, {"case/ro.txt", "held"}, {"case/out/a.txt", "held"}};
  how.executables["case/prog.exe"] = kProbe;
  how.links["case/link.txt"] = "ro.txt";
  how.modes = {{"case/ro.txt", 0444}, {"case/out/a.txt", 0440}};
  RawRun r = launch(how);
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 3);
  const std::string denied = ": Permission denied\n";
  EXPECT_TRUE(same_bytes(r.err, "batrun: cannot write ./ro.txt" + denied + "batrun: cannot write RO.TXT" + denied +
                                    "batrun: cannot write ro.txt" + denied + "batrun: cannot write ./out/a.txt" + denied +
                                    "batrun: cannot write ./link.txt" + denied +
                                    "batrun: 3 of 3 copy commands failed, 2 lines not run; the first: \"" + lines[0] +
                                    "\" (cannot write ./ro.txt: Permission denied)\n"));
  const std::string none = "        0 file(s) copied.\n";
  EXPECT_TRUE(same_bytes(r.out, echo("case", lines[0]) + none + echo("case", lines[1]) + echo("case", lines[2]) +
                                    echo("case", lines[3]) + none + echo("case", lines[4]) + none));
  expect_same_files(r.files, {{"case/t.bat", crlf(lines)},
                              {"case/a.txt", "new"},
                              {"case/ro.txt", "held"},
                              {"case/link.txt", "held"},
                              {"case/out/a.txt", "held"},
                              {"case/prog.exe", read_file(kProbe)}});
  EXPECT_EQ(r.modes, (std::map<std::string, mode_t>{{"case/ro.txt", 0444}, {"case/out/a.txt", 0440}}));
}

// Any signal whose default action ends a process, during the copy of a large file (Ctrl-C, Ctrl-\,
// kill, a closed window, a CPU-time limit, an alarm, a user's signal): the partial copy is removed,
// the destination keeps what it held, and batrun ends by that signal as it did before. The signal
// goes as soon as the partial copy appears; a copy so quick that it landed first is made again from
// a larger file.
TEST(Batrun, CopyStoppedBySignalLeavesNoPartialCopy) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2}) {
    SCOPED_TRACE(strsignal(sig));
    bool sent = false;
    for (off_t size = off_t{256} << 20; !sent && size <= (off_t{4} << 30); size *= 4) {
      Launch how;
      how.files = {{"case/t.bat", crlf({"copy big.ser out\\spi3.ser", "copy t.bat out"})},
                   {"case/out/spi3.ser", "held\r\n"}};
      how.sparse_files["case/big.ser"] = size;
      how.signal_on_partial = sig;
      how.partial_folder = "case/out";
      RawRun r = launch(how);
      sent = r.signal_sent;
      if (!sent) continue;
      ASSERT_TRUE(WIFSIGNALED(r.status)) << "exit code " << WEXITSTATUS(r.status);
      EXPECT_EQ(WTERMSIG(r.status), sig);
      EXPECT_TRUE(same_bytes(r.out, ""));  // the echo still waited in batrun's buffer for a file
      EXPECT_TRUE(same_bytes(r.err, ""));
      expect_same_files(r.files, {{"case/t.bat", how.files["case/t.bat"]}, {"case/out/spi3.ser", "held\r\n"}});
    }
    EXPECT_TRUE(sent) << "every copy landed before the signal";
  }
}

// The destination looked at right before the copy takes its place: one made read-only while its
// bytes were being copied is refused then, for every user, and keeps its bytes and its mode; no
// partial copy is left. batrun is held stopped while the file is made read-only, as soon as the
// partial copy appears; a copy that landed first is made again from a larger file.
TEST(Batrun, DestinationMadeReadOnlyDuringTheCopy) {
  const std::string line = "copy big.ser out\\spi3.ser";
  for (const bool other : as_other_users()) {
    SCOPED_TRACE(other ? "as nobody" : "as the user of the tests");
    bool in_time = false;
    for (off_t size = off_t{256} << 20; !in_time && size <= (off_t{4} << 30); size *= 4) {
      Launch how;
      how.files = {{"case/t.bat", crlf({line})}, {"case/out/spi3.ser", "held\r\n"}};
      how.sparse_files["case/big.ser"] = size;
      how.read_only_on_partial = "case/out/spi3.ser";
      how.partial_folder = "case/out";
      how.as_other_user = other;
      how.modes_after = {"case/out/spi3.ser"};
      RawRun r = launch(how);
      in_time = r.made_read_only;
      if (!in_time) continue;
      ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
      EXPECT_EQ(WEXITSTATUS(r.status), 3);
      EXPECT_TRUE(same_bytes(r.out, echo("case", line) + "        0 file(s) copied.\n"));
      const std::string refused = "cannot write ./out/spi3.ser: Permission denied";
      EXPECT_TRUE(same_bytes(r.err, "batrun: " + refused + "\nbatrun: 1 of 1 copy command failed; the first: \"" +
                                        line + "\" (" + refused + ")\n"));
      expect_same_files(r.files, {{"case/t.bat", how.files["case/t.bat"]}, {"case/out/spi3.ser", "held\r\n"}});
      EXPECT_EQ(r.modes, (std::map<std::string, mode_t>{{"case/out/spi3.ser", 0444}}));
    }
    EXPECT_TRUE(in_time) << "every copy landed before its destination was made read-only";
  }
}

// A copy carries the read, write and execute bits of its source, never the set-user-ID, set-group-ID
// or sticky bit: a user's program copied by a run as root must not become a program that runs as
// root, whether the copy is new or replaces a program of root's.
TEST(Batrun, CopyNeverCarriesSetUserId) {
  const std::vector<std::string> lines = {"copy sub\\tool.exe new.exe", "copy sub\\tool.exe old.exe",
                                          "copy sub\\flags.txt flags.txt"};
  for (const bool other : as_other_users()) {
    SCOPED_TRACE(other ? "as nobody" : "as the user of the tests");
    Launch how;
    how.files = {{"case/t.bat", crlf(lines)}, {"case/old.exe", "older program"}, {"case/sub/flags.txt", "f"}};
    how.executables["case/sub/tool.exe"] = kProbe;
    how.owned_by_other = {"case/sub/tool.exe"};  // a user's program, for a run as root
    how.modes = {{"case/sub/tool.exe", 04755}, {"case/old.exe", 0755}, {"case/sub/flags.txt", 07664}};
    how.modes_after = {"case/new.exe", "case/flags.txt"};
    how.as_other_user = other;
    RawRun r = launch(how);
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    EXPECT_TRUE(same_bytes(r.err, ""));
    EXPECT_EQ(r.modes, (std::map<std::string, mode_t>{{"case/sub/tool.exe", 04755},
                                                      {"case/old.exe", 0755},
                                                      {"case/new.exe", 0755},
                                                      {"case/sub/flags.txt", 07664},
                                                      {"case/flags.txt", 0664}}));
    EXPECT_EQ(r.files["case/new.exe"], read_file(kProbe));
    EXPECT_EQ(r.files["case/old.exe"], read_file(kProbe));
  }
}

// A wildcard of copy or del never takes a partial copy that a killed run left behind.
TEST(Batrun, WildcardNeverTakesAPartialCopy) {
  const std::vector<std::string> lines = {"copy kobrast\\*.* kobramund", "del kobrast\\.b*"};
  ProgramCase c("batrun");
  c.args({"t.bat"})
      .file("t.bat", crlf(lines))
      .file("kobrast/spi3.ser", "spi3")
      .file("kobrast/.batrun copy Ab12Cd", "part of an older copy")
      .folder("kobramund");
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(same_bytes(r.out, echo("case", lines[0]) + "kobrast\\spi3.ser\n        1 file(s) copied.\n" +
                                    echo("case", lines[1])));
  EXPECT_TRUE(same_bytes(r.err, "Could Not Find kobrast\\.b*\nbatrun: 1 of 1 del command failed; the first: \"" +
                                    lines[1] + "\" (Could Not Find kobrast\\.b*)\n"));
  r.expect_files({{"kobramund/spi3.ser", "spi3"}});
}

}  // namespace
}  // namespace batrun_tests
