#include "partial_copy.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace dtk::batch {

namespace {

constexpr std::string_view kPrefix = ".batrun copy ";
constexpr std::size_t kRandomPart = 6;  // the XXXXXX of mkostemp

// The signals whose default action ends the process, from outside (Ctrl-C, Ctrl-\, kill, a closed
// window, a CPU-time limit, an alarm, a user's signal...) or from a fault: any of them may end
// batrun in the middle of a long copy. Those whose default is to go unnoticed or to stop the
// process are not among them, nor SIGKILL, which cannot be caught. The real-time signals, whose
// numbers are known only at run time, end a process too.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
    SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Those signals as a set, made once.
const sigset_t& ending_signals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : kEndingSignals) sigaddset(&s, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    return s;
  }();
  return set;
}

// The path of the partial copy under way, where a signal handler can reach it: a fixed buffer, since
// a handler may not allocate. It is written only while the signals are blocked, and `registered`
// is set after it and cleared before it changes. This is the one state of batrun outside a run: a
// handler can reach nothing else.
char registered_path[PATH_MAX];
volatile sig_atomic_t registered = 0;

// Removes the partial copy, then ends batrun by the signal that came, as its default action does.
// The system's own unlink is called: a handler takes no detour through a table that a test may fill.
extern "C" void remove_and_end(int sig) {
  if (registered != 0) (void)::unlink(registered_path);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)sigaction(sig, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(sig);
}

// The signals held back while the partial copy is made and named, so that none comes between.
class SignalsHeld {
 public:
  SignalsHeld() {
    (void)sigprocmask(SIG_BLOCK, &ending_signals(), &before_);
  }
  ~SignalsHeld() { (void)sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

PartialCopy::PartialCopy(const std::string& folder) {
  std::string name = folder + (folder == "/" ? "" : "/") + std::string(kPrefix) + std::string(kRandomPart, 'X');
  // The handlers go in for the signals that batrun's starter did not ignore (a run started with
  // nohup keeps SIGHUP ignored, a run in the background of a shell without job control SIGINT), and
  // that batrun does not ignore itself (SIGPIPE, SIGXFSZ). Each blocks the others while it runs.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&ending_signals(), sig) != 1 || sigaction(sig, nullptr, &kept_[sig]) != 0 ||
        kept_[sig].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    action.sa_mask = ending_signals();
    (void)sigaction(sig, &action, nullptr);
  }
  const SignalsHeld held;
  const int fd = file_calls().make_temporary(name.data());
  if (fd < 0) return;
  file_.reset(fd);
  path_ = std::move(name);
  if (path_.size() < sizeof registered_path) {
    std::memcpy(registered_path, path_.c_str(), path_.size() + 1);
    registered = 1;
  }
}

PartialCopy::~PartialCopy() {
  file_.reset();
  if (!path_.empty()) (void)file_calls().unlink(path_.c_str());
  registered = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&ending_signals(), sig) == 1 && kept_[sig].sa_handler != SIG_IGN) {
      (void)sigaction(sig, &kept_[sig], nullptr);
    }
  }
}

bool PartialCopy::land(const std::string& place) {
  if (file_calls().rename(path_.c_str(), place.c_str()) != 0) return false;
  // A signal that comes now finds no file of that name any more, and the file is the destination.
  registered = 0;
  path_.clear();
  return true;
}

bool is_partial_copy_name(std::string_view name) {
  return name.size() == kPrefix.size() + kRandomPart && name.substr(0, kPrefix.size()) == kPrefix;
}

void remove_partial_copy_now() {
  if (registered != 0) (void)::unlink(registered_path);
}

}  // namespace dtk::batch
