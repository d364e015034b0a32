// What the tests of batrun share: the probe that stands in for the toolkit's programs, the echo of
// a line, and batrun started by hand on a tree of files with what ProgramCase cannot give it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_test.h"

namespace batrun_tests {

using dtk::testing::crlf;
using dtk::testing::ProgramCase;
using dtk::testing::RunResult;
using dtk::testing::same_bytes;
namespace fs = std::filesystem;

// The probe (see probe.cpp), and a program that makes FIFOs (see make_fifo.cpp).
extern const std::string kProbe;
extern const std::string kMakeFifo;

// The echo that comes before each command: an empty line, the folder, ">" and the command.
std::string echo(const std::string& folder, const std::string& command);

// ---- batrun started by hand ------------------------------------------------------------------
// ProgramCase always gives a program its three standard descriptors and no limits; these cases
// start batrun by hand with some of them closed, standard output a pipe that nobody reads, a
// file-size or memory limit, or a folder that is a small file system of its own.

// A standard stream: a file beside the tree, closed, a pipe that nobody reads, or the full device.
enum class Std { file, closed, broken_pipe, full };

struct Launch {
  std::map<std::string, std::string> files;        // laid under the tree, by path
  std::map<std::string, std::string> executables;  // path -> the program file copied there
  std::map<std::string, off_t> sparse_files;       // path -> size: files of that size holding no data
  std::map<std::string, std::string> links;        // path -> target: symbolic links
  std::map<std::string, mode_t> modes;             // path -> permission bits of a file laid
  // Files laid that the user nobody owns, when the test runs as root (before `modes` are set).
  std::vector<std::string> owned_by_other;
  // Further paths whose permission bits after the run go to RawRun::modes.
  std::vector<std::string> modes_after;
  // Environment variables set for batrun; "@TREE@" in a value stands for the tree's folder.
  std::map<std::string, std::string> env;
  // Signals that batrun's starter ignores, as batrun inherits them.
  std::vector<int> ignored_signals;
  // batrun run as the user nobody, when the test runs as root; the tree is then nobody's.
  bool as_other_user = false;
  // What happens as soon as a partial copy (".batrun copy XXXXXX") appears in `partial_folder` of
  // the tree: a signal sent to batrun (0 for none), or this file of the tree made read-only (0444)
  // while batrun is held stopped.
  int signal_on_partial = 0;
  std::string read_only_on_partial;
  std::string partial_folder;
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
  std::string tree;                          // the tree's folder, as the system names it (gone now)
  bool signal_sent = false;                  // the signal went to batrun while its copy was under way
  bool made_read_only = false;               // the file was made read-only while the copy was under way
  // The permission bits after the run of the files of `modes` and `modes_after`.
  std::map<std::string, mode_t> modes;
  std::map<std::string, std::string> links;  // every symbolic link of the tree after the run, and its target
};

std::string read_file(const fs::path& p);

// Starts batrun as the shell of the user would (SIGPIPE and SIGXFSZ as by default, no other signal
// ignored unless `how` says so), with what `how` says, and waits for its end.
RawRun launch(const Launch& how);

// Runs batrun on "t.bat" (`lines`) in a fresh folder holding the probe as "prog.exe"; standard
// input is empty, standard output and error go to files beside the folder unless closed.
RawRun run_with(const std::vector<std::string>& lines, Std in, Std out, Std err);

// The same files, each with the same bytes; a difference shows its place, not two whole trees.
void expect_same_files(const std::map<std::string, std::string>& actual,
                       const std::map<std::string, std::string>& expected);

// Lines of a series file, `count` of them, each "row N" padded to 28 characters and CR LF.
std::string rows(int count, const std::string& tag);

// Who runs batrun in a test whose outcome must be the same for every user: the user who runs the
// tests, and where that is root (who may write any file), also an ordinary user (nobody).
std::vector<bool> as_other_users();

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

}  // namespace batrun_tests
