// Built programs started by hand, as a user's shell starts them, with what a plain start does not
// give: a standard stream closed, a pipe whose reader has gone or the full device in its place, a
// file-size or memory limit, another user, variables of the environment. And the one hang guard of
// every program test, which waits for a started program.
//
//   ProgramStart s;
//   s.exe = program_path("batrun");
//   s.args = {"cyclix.bat"};
//   s.folder = work;
//   s.in = root + "/stdin"; s.out = root + "/stdout"; s.err = root + "/stderr";
//   s.err_kind = Stream::full;
//   const int status = wait_guarded(start_program(s), "batrun");
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dtk::testing {

// The other user that a test may start a program as, when it runs as root: nobody.
inline constexpr uid_t kOtherUser = 65534;

// What a standard stream of a started program is.
enum class Stream {
  file,         // the file named for it (made anew for output and error)
  closed,       // closed, as by <&-, >&- or 2>&-
  gone_reader,  // a pipe whose reading end is closed (output and error only)
  full,         // the full device: every write fails with "No space left on device" (output, error)
};

struct ProgramStart {
  std::string exe;    // the program file
  std::string argv0;  // its argv[0]; the program file when empty
  std::vector<std::string> args;
  std::string folder;  // the working folder; the test's own when empty
  std::string in, out, err;  // the files of standard input, output and error
  Stream in_kind = Stream::file;
  Stream out_kind = Stream::file;
  Stream err_kind = Stream::file;
  rlim_t file_size_limit = 0;  // RLIMIT_FSIZE in bytes; 0 for none
  rlim_t memory_limit = 0;     // RLIMIT_AS in bytes; 0 for none
  bool as_other_user = false;  // as the user nobody, when the test runs as root
  std::vector<std::pair<std::string, std::string>> env;  // variables set for the program
  // Signals ignored when the program starts, as a starter leaves them to it through exec (SIGCHLD
  // by some service managers, SIGHUP by nohup).
  std::vector<int> ignored_signals;
};

// In a process just forked: the streams, folder, limits, user and variables of `start`, SIGPIPE and
// SIGXFSZ at their defaults (as a shell starts a program, whatever the test runner ignores) and the
// signals of `ignored_signals` ignored, then the program. A program ended by a signal leaves no core
// file in its folder. Exits with 126 when the start cannot be made ready, 127 when the program
// cannot be executed.
[[noreturn]] void exec_program(const ProgramStart& start);

// Forks and starts the program, in a process group of its own, so that the hang guard ends every
// process it starts as well.
pid_t start_program(const ProgramStart& start);

// The hang guard: waits for `pid` to end and returns its status as waitpid gives it. The timeout
// guards against a hang only, far above what a run takes on a machine whose cores are all busy;
// when it passes, the process group of `pid` is killed and a test failure names `what`.
// `meanwhile`, when given, is called between looks at the process, for a test that acts on a
// program while it runs.
int wait_guarded(pid_t pid, const std::string& what, int timeout_seconds = 120,
                 const std::function<void()>& meanwhile = {});

}  // namespace dtk::testing
