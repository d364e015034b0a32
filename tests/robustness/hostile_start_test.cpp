// The built programs started as a careless or hostile start leaves them, as the user's shell does
// it: standard input, output or error closed (<&-, >&-, 2>&-), standard output a pipe whose reader
// has gone, a file-size limit, a FIFO, a folder or a link to the zero device in place of an input
// file, and files that the user may only read or only write. Each run checks the exit code, the
// message and every file of the folder.
//
// The eleven programs share one table of runs that fail after they have opened files (and, where
// they have a console, after their first console lines), so a data file that took the place of a
// closed descriptor would show: it would receive the message or the console lines, or give the
// answers. The same run with a normal start is the reference.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "folders.h"
#include "launcher.h"
#include "program_test.h"

namespace dtk::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// ---- running a program under a hostile start ----------------------------------------------------

struct Start {
  bool close_in = false;
  bool close_out = false;
  bool close_err = false;
  bool out_to_gone_reader = false;  // standard output: a pipe whose reading end is closed
  rlim_t file_size_limit = 0;       // RLIMIT_FSIZE in bytes; 0 for none
  // Run as a user who owns no file of the folder, so the modes below bind (root runs as nobody).
  bool as_other_user = false;
};

struct Folder {
  explicit Folder(Files regular = {}) : files(std::move(regular)) {}
  Files files;
  std::vector<std::string> fifos;
  std::vector<std::string> folders;
  std::map<std::string, std::string> links;  // name -> target
  std::map<std::string, mode_t> modes;       // permission bits of some files
};

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
  Files before;
  Files after;
};

// Every entry of the folder: a regular file by its bytes, anything else by its kind, so that an
// entry that appears, vanishes or changes its kind shows. A file the test itself cannot read is a
// fault of the test, not an empty file.
Files snapshot(const fs::path& dir) {
  Files entries;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const fs::file_status st = e.symlink_status();
    if (fs::is_symlink(st)) {
      entries[name] = "<link to " + fs::read_symlink(e.path()).string() + ">";
    } else if (fs::is_fifo(st)) {
      entries[name] = "<fifo>";
    } else if (fs::is_directory(st)) {
      entries[name] = "<folder>";
    } else if (std::optional<std::string> bytes = read_file(e.path().string())) {
      entries[name] = std::move(*bytes);
    } else {
      ADD_FAILURE() << "the test cannot read " << name << " for its snapshot";
    }
  }
  return entries;
}

// The timeout guards against a hang only, and kills the program that hangs: it lies far above what
// a run takes on a machine whose cores are all busy.
Outcome run(const std::string& program, const Folder& folder, const std::string& input, const Start& start = {},
            const std::vector<std::string>& args = {}, int timeout_seconds = 120) {
  Outcome o;
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dtk-hostile-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return o;
  }
  const fs::path root(templ);
  const fs::path work = root / "case";
  fs::create_directory(work);
  for (const auto& [name, content] : folder.files) put_file((work / name).string(), content);
  for (const std::string& name : folder.fifos) EXPECT_EQ(mkfifo((work / name).c_str(), 0644), 0);
  for (const std::string& name : folder.folders) fs::create_directory(work / name);
  for (const auto& [name, target] : folder.links) fs::create_symlink(target, work / name);
  put_file((root / "stdin").string(), input);
  if (start.as_other_user && geteuid() == 0) {
    // Nobody may enter the folder and write every file of it but those given a mode.
    chmod(root.c_str(), 0755);
    chmod(work.c_str(), 0755);
    for (const auto& [name, content] : folder.files) chmod((work / name).c_str(), 0666);
  }
  // The snapshot comes before the modes, which may keep the test's own user from reading a file
  // (root reads any file, its owner not one of mode 0222); a mode changes no byte.
  o.before = snapshot(work);
  for (const auto& [name, mode] : folder.modes) chmod((work / name).c_str(), mode);

  std::string exe = program_path(program);
  if (start.as_other_user && geteuid() == 0) {
    // The build folder may be closed to nobody: a copy in the case's own folder runs for anyone.
    fs::copy_file(exe, root / program);
    exe = (root / program).string();
  }
  ProgramStart how;
  how.exe = exe;
  how.args = args;
  how.folder = work.string();
  how.in = (root / "stdin").string();
  how.out = (root / "stdout").string();
  how.err = (root / "stderr").string();
  how.in_kind = start.close_in ? Stream::closed : Stream::file;
  how.out_kind = start.close_out ? Stream::closed : start.out_to_gone_reader ? Stream::gone_reader : Stream::file;
  how.err_kind = start.close_err ? Stream::closed : Stream::file;
  how.file_size_limit = start.file_size_limit;
  how.as_other_user = start.as_other_user;
  const int status = wait_guarded(start_program(how), program, timeout_seconds);
  if (WIFEXITED(status)) {
    o.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ADD_FAILURE() << program << " was killed by signal " << WTERMSIG(status);
  }
  EXPECT_NE(o.exit_code, 126) << "the test could not start " << program;
  EXPECT_NE(o.exit_code, 127) << "could not start " << exe;
  o.out = get_file((root / "stdout").string());
  o.err = get_file((root / "stderr").string());
  for (const auto& [name, mode] : folder.modes) chmod((work / name).c_str(), 0644);  // readable for the snapshot
  o.after = snapshot(work);
  std::error_code ec;
  fs::remove_all(root, ec);
  return o;
}

void expect_same_files(const Files& actual, const Files& expected) {
  for (const auto& [name, content] : expected) {
    auto it = actual.find(name);
    if (it == actual.end()) {
      ADD_FAILURE() << name << " is missing";
    } else {
      EXPECT_TRUE(same_bytes(it->second, content)) << name;
    }
  }
  for (const auto& [name, content] : actual) {
    if (expected.count(name) == 0) ADD_FAILURE() << name << " appeared";
  }
}

std::string message(const std::string& line) { return crlf({line}) + kPause; }

std::string system_failure(const std::string& call, int error, const std::string& text, int unit) {
  return "An I/O error was detected (system call=" + call + ", errno=" + std::to_string(error) +
         ", system message=\"" + text + "\", unit=" + (unit < 10 ? " " : "") + std::to_string(unit) + ").";
}

// ---- the eleven programs --------------------------------------------------------------------------

struct Fixture {
  const char* program;
  Files files;
  std::string answers;       // standard input
  bool asks = false;         // reads answers from the console
  std::string first_input;   // the first file the program opens, and its unit
  int first_unit = 0;
};

// "spi1.ser" to "spi24.ser" with the same content.
void numbered(const std::string& prefix, const std::string& content, Files& files) {
  for (int k = 1; k <= 24; ++k) files[prefix + std::to_string(k) + ".ser"] = content;
}

// Runs that fail after opening their files: each holds a malformed number (Aridex: a probability of
// drought without a threshold) in a file or answer read once the run is under way.
std::vector<Fixture> fixtures() {
  const std::string old = crlf({"old line 1", "old line 2"});
  const std::string summary = crlf({"     1  1900  1901", "  1961  1963  1  1"});
  const std::string monthly = crlf({"4711", "1961 1 1.0", "19x1 2 1.0"});
  std::vector<Fixture> f;
  f.push_back({"calorix", {{"spi.par", summary}, {"tempmonthly.ser", monthly}, {"ti.par", old}}, "y\r\n", true,
               "spi.par", 1});
  f.push_back({"pluvix", {{"spi.par", summary}, {"precmonthly.ser", monthly}, {"pi.par", old}}, "y\r\n", true,
               "spi.par", 1});
  f.push_back({"vorseld", {{"precmonthly.ser", monthly}, {"spi.par", old}, {"spi1.par", old}},
               "1\r\n1961\r\n1963\r\n1\r\n1\r\n", true, "precmonthly.ser", 1});
  f.push_back({"feedix",
               {{"tab_char.txt", "\t\r\n"},
                {"spi1.par", crlf({"   2  1219611990 1", " 1", "precmonthly.ser"})},
                {"spi2.par", " 0\r\n"},
                {"precmonthly.ser", crlf({"101 202", "1961 1 1.0 2.0", "1961 2 x.0 2.0"})},
                {"ms_precip.txt", old}},
               "\r\n", false, "tab_char.txt", 10});
  Fixture partix{"partix",
                 {{"spi1.par", crlf({"   2  0219611990 1", " 3", "precmonthly.ser"})},
                  {"spi2.par", " 1\r\n"},
                  {"ms.spi", crlf({"   7001", "Calibration period:1961-1990", "Length:      3", "1961  1   0.50",
                                   "1961  2   x"})},
                  {"work.ser", old}},
                 "\r\n", false, "spi2.par", 4};
  numbered("spi", "\r\n", partix.files);
  numbered("wor", old, partix.files);
  f.push_back(partix);
  f.push_back({"mensix",
               {{"spi.par", crlf({"     2    24  1961  1990", "  1961  1990  1  3"})},
                {"spi3.ser", crlf({"Calibration period: 1961-1990", "          101    202", "1961 1 -99.00 -99.00",
                                   "1961 2   x.00   1.00"})},
                {"lastspi.txt", old},
                {"spi.ser", old}},
               "spi3.ser\r\n3\r\n", true, "spi.par", 1});
  f.push_back({"aridex",
               {{"risk.par", crlf({"     2  1961  1963"})},
                {"spi.ser", crlf({"Calibration period: 1961-1990   Month: 3    spi3.ser", "        101    202",
                                  "1961  -1.70   0.30", "1962  -0.52  -1.28"})},
                {"aridex.ser", old}},
               "7\r\n", true, "risk.par", 4});
  const std::string risk_par = crlf({"     2  1961  1962  0.10"});
  const std::string yields = crlf({"Yield percent of trend", "         101     202", "1961   95.00  102.00",
                                   "1962   88.00  104.00"});
  f.push_back({"tolvring",
               {{"risk.par", risk_par},
                {"yieldpercent.ser", yields},
                {"aridex.ser", crlf({"Calibration period: 1961-1990   Month: 3    spi3.ser  Probability of Drought:  0.10",
                                     "       101   202", "1961     1     x"})},
                {"risk.res", old}},
               "", false, "risk.par", 1});
  f.push_back({"perilos",
               {{"risk.par", risk_par},
                {"yieldpercent.ser", yields},
                {"drought.ser", crlf({"drought flags of the stations", "1961 1 x"})},
                {"perilos.res", old}},
               "", false, "risk.par", 1});
  f.push_back({"agrolos",
               {{"yield.ser", crlf({"         101     202", "1961   95.00  102.00", "1962   88.00  104.00"})},
                {"drought.ser", crlf({"drought flags of the stations", "1961 1 x"})},
                {"agrolos.res", old}},
               "2\r\ny\r\n", true, "yield.ser", 1});
  f.push_back({"orvanel",
               {{"regsample.ser", crlf({"SMPL DEPENDENT        PI        TI", "   1      12.0       3.0       1.0",
                                        "   2       9.x       2.0       1.5"})},
                {"orvanel.par", old}},
               "", false, "regsample.ser", 1});
  return f;
}

// The reference: the run with a normal start fails after its files are open, with a message.
Outcome reference(const Fixture& f) {
  Outcome o = run(f.program, Folder(f.files), f.answers);
  EXPECT_NE(o.exit_code, 0);
  EXPECT_NE(o.err, kPause);
  return o;
}

TEST(HostileStart, ClosedStandardDescriptorsAreNeverTakenByAFile) {
  // A closed descriptor would go to the first file the run opens: the message (2>&-) or the console
  // lines (>&-) would land in it, or the answers would be read from it (<&-). With the null device
  // in its place, the run ends as with a normal start; a closed standard input is the end of input.
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.program);
    const Outcome normal = reference(f);

    Start no_err;
    no_err.close_err = true;
    Outcome o = run(f.program, Folder(f.files), f.answers, no_err);
    EXPECT_EQ(o.exit_code, normal.exit_code);
    EXPECT_TRUE(same_bytes(o.out, normal.out));
    expect_same_files(o.after, normal.after);

    Start no_out;
    no_out.close_out = true;
    o = run(f.program, Folder(f.files), f.answers, no_out);
    EXPECT_EQ(o.exit_code, normal.exit_code);
    EXPECT_TRUE(same_bytes(o.err, normal.err));
    expect_same_files(o.after, normal.after);

    Start no_in;
    no_in.close_in = true;
    o = run(f.program, Folder(f.files), f.answers, no_in);
    if (f.asks) {
      EXPECT_EQ(o.exit_code, 12);
      EXPECT_TRUE(same_bytes(o.err, message("An endfile record was detected in a READ statement (unit= 5).")));
      expect_same_files(o.after, o.before);
    } else {
      EXPECT_EQ(o.exit_code, normal.exit_code);
      EXPECT_TRUE(same_bytes(o.out, normal.out));
      EXPECT_TRUE(same_bytes(o.err, normal.err));
      expect_same_files(o.after, normal.after);
    }
  }
}

TEST(HostileStart, ConsoleLinesToAReaderThatIsGone) {
  // The first console write is refused (EPIPE): the system failure on unit 6, before any file is
  // written. A program that writes nothing to the console ends as with a normal start.
  Start gone;
  gone.out_to_gone_reader = true;
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.program);
    const Outcome normal = reference(f);
    const Outcome o = run(f.program, Folder(f.files), f.answers, gone);
    if (normal.out.empty()) {
      EXPECT_EQ(o.exit_code, normal.exit_code);
      EXPECT_TRUE(same_bytes(o.err, normal.err));
      expect_same_files(o.after, normal.after);
    } else {
      EXPECT_EQ(o.exit_code, 12);
      EXPECT_TRUE(same_bytes(o.err, message(system_failure("write", EPIPE, "broken pipe", 6))));
      expect_same_files(o.after, o.before);
    }
  }
}

TEST(HostileStart, FifoOrFolderAsInput) {
  // A FIFO would never end (the unit holds it open for writing itself) and a folder has no lines:
  // both are refused at the open, before anything is read or written.
  struct Kind {
    const char* what;
    void (*lay)(Folder&, const std::string&);
    int exit_code;
    std::string (*message)(int unit);
  };
  const Kind kinds[] = {
      {"a FIFO", [](Folder& d, const std::string& name) { d.fifos.push_back(name); }, 12,
       [](int unit) { return system_failure("open", ENXIO, "no such device or address", unit); }},
      {"a folder", [](Folder& d, const std::string& name) { d.folders.push_back(name); }, 12,
       [](int unit) { return system_failure("open", EISDIR, "is a directory", unit); }},
  };
  for (const Fixture& f : fixtures()) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(f.program) + ", " + f.first_input + " is " + k.what);
      Folder folder(f.files);
      folder.files.erase(f.first_input);
      k.lay(folder, f.first_input);
      const Outcome o = run(f.program, folder, f.answers);
      EXPECT_EQ(o.exit_code, k.exit_code);
      EXPECT_TRUE(same_bytes(o.err, message(k.message(f.first_unit))));
      expect_same_files(o.after, o.before);
    }
  }
}

// The zero device never ends a line: the line layer stops at its cap (256 MiB) with the limit
// failure naming the unit, before anything is written, instead of growing until memory runs out.
// The programs read through the one line layer, whose own tests hold it at a lowered cap; two of
// them show the real cap, each reading 256 MiB, as tests of their own that run side by side.
void expect_line_cap(const std::string& program) {
  for (const Fixture& f : fixtures()) {
    if (f.program != program) continue;
    SCOPED_TRACE(std::string(f.program) + ", " + f.first_input);
    Folder folder(f.files);
    folder.files.erase(f.first_input);
    folder.links[f.first_input] = "/dev/zero";
    // 256 MiB into a growing buffer take seconds, and up to 90 s with three busy processes a core;
    // the guard stays below the test's own timeout.
    const Outcome o = run(f.program, folder, f.answers, {}, {}, 450);
    EXPECT_EQ(o.exit_code, 16);
    EXPECT_TRUE(same_bytes(o.err, message("Line of unit " + std::to_string(f.first_unit) +
                                          " exceeds the capacity of 268435456 characters.")));
    expect_same_files(o.after, o.before);
    return;
  }
  ADD_FAILURE() << "no fixture for " << program;
}

// A program with a console, whose first input is on unit 1.
TEST(HostileStart, InputWithoutLineEndOnUnit1) { expect_line_cap("calorix"); }

// A program without a console, whose first input is on unit 10.
TEST(HostileStart, InputWithoutLineEndOnUnit10) { expect_line_cap("feedix"); }

TEST(HostileStart, FileRefusedForWritingOrReading) {
  // The open for reading and writing is refused, and the unit falls back to reading only (or
  // writing only); the write (or read) that this access does not allow names the refused open and
  // its error, not the descriptor's "bad file descriptor". Nothing is written.
  const Files worked{
      {"risk.par", crlf({"     2  1961  1963  0.10"})},
      {"yieldpercent.ser", crlf({"Yield percent of trend, corn", "         101     202", "1961   95.00  102.00",
                                 "1962   88.00  104.00", "1963  101.00   97.00"})},
      {"aridex.ser", crlf({"Calibration period: 1961-1990   Month: 3    spi3.ser  Probability of Drought:  0.10",
                           "       101   202", "1961     1     0", "1962     0     1", "1963     0     0"})},
      {"risk.res", crlf({"old report line 1", "old report line 2"})},
  };
  struct Case {
    const char* file;
    mode_t mode;
    int unit;
  };
  const Case cases[] = {{"risk.res", 0444, 3}, {"risk.par", 0222, 1}};
  Start other;
  other.as_other_user = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Folder folder(worked);
    folder.modes[c.file] = c.mode;
    const Outcome o = run("tolvring", folder, "", other);
    EXPECT_EQ(o.exit_code, 12);
    EXPECT_TRUE(same_bytes(o.err, message(system_failure("open", EACCES, "permission denied", c.unit))));
    expect_same_files(o.after, o.before);
  }
}

TEST(HostileStart, SeriesFileRefusedForWriting) {
  // Partix at location 2 of 2 appends to a read-only "spi1.ser": the first pass reads it and writes
  // the scratch file, the way back (a copy of the scratch file's bytes) is refused and names the
  // refused open, as any refused write does. The index series file keeps its older content.
  const Files worked{
      {"spi1.par", crlf({"   2  2419611990 2", " 3 1", "precmonthly.ser               "})},
      {"spi2.par", crlf({" 2"})},
      {"ms.spi", crlf({"   7002", "Calibration period:1961-1990", "Length:      3      1", "1961  1  -2.11  -2.21",
                       "1961  2  -2.12  -2.22"})},
      {"spi3.ser", crlf({"Calibration period: 1961-1990", "         7001", "1961 1   1.11", "1961 2   1.12"})},
      {"spi1.ser", crlf({"Calibration period: 1961-1990", "         7001", "1961 1   1.21", "1961 2   1.22"})},
      {"work.ser", kOld},
      {"enter.txt", "\r\n"},
  };
  Folder folder(worked);
  folder.modes["spi1.ser"] = 0444;
  Start other;
  other.as_other_user = true;
  const Outcome o = run("partix", folder, "\r\n", other);
  EXPECT_EQ(o.exit_code, 12);
  EXPECT_TRUE(same_bytes(o.err, message(system_failure("open", EACCES, "permission denied", 1))));
  EXPECT_TRUE(same_bytes(o.after.at("spi1.ser"), worked.at("spi1.ser")));
}

// The lines of `text` that lie whole within its first `n` bytes.
std::string whole_lines_within(const std::string& text, std::size_t n) {
  const std::size_t last = text.rfind('\n', n - 1);
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

TEST(HostileStart, FileSizeLimit) {
  // Calorix with a limit below the size of the location column file it writes ("ms_temp.txt", unit
  // 2) after the one-line file and the reset index series files: the refused write (EFBIG) is the
  // system failure, the column file keeps the whole lines that reached it, and every file written
  // before is complete.
  const std::string old = crlf({"old line 1", "old line 2"});
  std::vector<std::string> monthly{"4711"};
  for (int r = 0; r < 36; ++r) {
    monthly.push_back(std::to_string(1961 + r / 12) + " " + std::to_string(r % 12 + 1) + " " + std::to_string(r % 7) + ".5");
  }
  Folder folder({{"tab_char.txt", "\t\r\n"},
                 {"spi.par", crlf({"     1  1900  1901", "  1961  1963  1  3"})},
                 {"tempmonthly.ser", crlf(monthly)}});
  for (const char* name : {"ti.par", "ms_temp.txt", "ms.ti", "work.ser", "copycalcselect.bat"}) folder.files[name] = old;
  numbered("ti", old, folder.files);
  numbered("wor", old, folder.files);

  const Outcome normal = run("calorix", folder, "y\r\n");
  ASSERT_EQ(normal.exit_code, 0);
  constexpr std::size_t kLimit = 400;
  ASSERT_GT(normal.after.at("ms_temp.txt").size(), kLimit);

  Start limited;
  limited.file_size_limit = kLimit;
  const Outcome o = run("calorix", folder, "y\r\n", limited);
  EXPECT_EQ(o.exit_code, 12);
  EXPECT_TRUE(same_bytes(o.err, message(system_failure("write", EFBIG, "file too large", 2))));
  Files expected = o.before;
  expected["ti.par"] = normal.after.at("ti.par");
  for (int k = 1; k <= 24; ++k) expected["ti" + std::to_string(k) + ".ser"] = "\r\n";
  expected["ms_temp.txt"] = whole_lines_within(normal.after.at("ms_temp.txt"), kLimit);
  expect_same_files(o.after, expected);
}

TEST(HostileStart, Calculator) {
  // Quantor has no frame of its own but starts the same way: a closed standard output is the null
  // device (the table is discarded, as asked), a closed standard input the end of input, and a
  // table refused by a reader that has gone is a failed write with its message and exit code 4.
  const std::vector<std::string> args{"-bc", "1961", "-ec", "1961", "1"};
  // The twelve months of the calibration year: input that holds the calibration period.
  std::vector<std::string> lines{"   4711"};
  for (int m = 1; m <= 12; ++m) lines.push_back("1961\t" + right(std::to_string(m), 2) + "\t    1.5");
  const std::string input = crlf(lines);
  struct Case {
    const char* what;
    Start start;
    int exit_code;
    std::string err;
  };
  Start no_out, no_in, gone;
  no_out.close_out = true;
  no_in.close_in = true;
  gone.out_to_gone_reader = true;
  const Case cases[] = {
      {"standard output closed", no_out, 0, ""},
      {"standard input closed", no_in, 3, crlf({"Standard input holds no location number."})},
      {"reader gone", gone, 4, crlf({system_failure("write", EPIPE, "broken pipe", 1)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run("quantor", Folder(), input, c.start, args);
    EXPECT_EQ(o.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(o.err, c.err));
    EXPECT_TRUE(o.after.empty());
  }
}

}  // namespace
}  // namespace dtk::testing
