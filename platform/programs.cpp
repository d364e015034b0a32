#include "programs.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "file_calls.h"

extern char** environ;

namespace dtk::batch {

namespace {

// How a program that started ended, when it failed: an exit code other than 0, or a signal.
void note_end(Console& console, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  console.fail_line(WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                      : "ended by signal " + std::to_string(WTERMSIG(status)));
}

void complain_unknown(Console& console, const std::string& name) {
  console.complain("'" + name +
                   "' is not recognized as an internal or external command,\noperable program or batch file.");
}

// The "<" and ">" files of a line, closed at the end unless handed over.
struct Redirected {
  Descriptor in;
  Descriptor out;
};

// Opens the "<" and ">" files in the order written; the last of each kind is the one used. The
// paths of the ">" files it makes new go to `created`. On a failure the message is given and false
// returned.
bool open_redirects(Console& console, const Tree& tree, const std::vector<Redirect>& redirects, Redirected& files,
                    std::vector<std::string>& created) {
  for (const Redirect& r : redirects) {
    const std::optional<Located> loc = look_up(console, tree, r.target);
    if (!loc) return false;
    if (r.kind == RedirectKind::input) {
      const int fd = loc->is_file ? open_regular(loc->path.system, O_RDONLY) : kNotRegular;
      if (fd >= 0) {
        files.in.reset(fd);
        continue;
      }
      if (fd == kNotRegular) {
        console.complain(kNoFile);
      } else {
        console.complain_errno("cannot read", r.target, errno);
      }
      return false;
    }
    if (loc->is_folder) {
      console.complain("Access is denied.");
      return false;
    }
    // An existing file is emptied for ">" only once it is known to be a regular file that may be
    // written; a new one is made only where no file has come meanwhile.
    const int flags = O_WRONLY | (r.kind == RedirectKind::append ? O_APPEND : 0) | (loc->exists ? 0 : O_CREAT | O_EXCL);
    struct stat st {};
    const int fd = loc->exists && !loc->is_file ? kNotRegular : open_regular(loc->path.system, flags, &st);
    if (fd == kNotRegular) {
      console.complain_not_regular(r.target);
      return false;
    }
    if (fd < 0) {
      console.complain_errno("cannot write", r.target, errno);
      return false;
    }
    files.out.reset(fd);
    if (!loc->exists) {
      created.push_back(loc->path.system);
      continue;
    }
    if (!owner_may_write(st)) {
      console.complain_errno("cannot write", r.target, EACCES);
      return false;
    }
    if (r.kind == RedirectKind::output && file_calls().ftruncate(fd, 0) != 0) {
      console.complain_errno("cannot write", r.target, errno);
      return false;
    }
  }
  return true;
}

// The environment of a started program: batrun's own, with the run's depth, the top of its tree
// and its current folder as written, for a batrun that the program may be.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(const Run& run) {
    const std::string_view names[] = {kDepthVariable, kTreeVariable, kFolderVariable};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (std::find(std::begin(names), std::end(names), entry.substr(0, entry.find('='))) == std::end(names)) {
        pointers_.push_back(*e);
      }
    }
    own_.push_back(std::string(kDepthVariable) + "=" + std::to_string(run.depth));
    own_.push_back(std::string(kTreeVariable) + "=" + run.tree.top());
    own_.push_back(std::string(kFolderVariable) + "=" + run.tree.folder());
    for (std::string& s : own_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> own_;
  std::vector<char*> pointers_;
};

}  // namespace

bool run_program(Run& run, const CommandParts& cmd) {
  Console& console = run.console;
  const std::string& name = cmd.words[0];
  // A program starts from the current folder or a folder below it, never from one above.
  const std::vector<std::string> parts = split_path(name).parts;
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) {
    console.complain("batrun: a program starts only from the current folder or a folder below it: " + name);
    return false;
  }
  // Only a program file named in the batch file is started, never one found on the PATH.
  const Located prog = run.tree.locate(name);
  if (prog.miss != Miss::none || !prog.is_file || has_wildcard(name)) {
    complain_unknown(console, name);
    return false;
  }
  const std::string path = prog.path.system;
  // A program that cannot start leaves no ">" file behind: whether it may be executed is asked
  // before any redirection is opened, and the files that the line made are removed again when the
  // start fails all the same (a file in no format the system can run, say).
  if (file_calls().access(path.c_str(), X_OK) != 0) {
    console.complain_errno("cannot start", name, errno);
    return false;
  }
  Redirected files;
  std::vector<std::string> created;
  const auto remove_created = [&created] {
    for (const std::string& p : created) (void)file_calls().unlink(p.c_str());
  };
  if (!open_redirects(console, run.tree, cmd.redirects, files, created)) {
    files.in.reset();
    files.out.reset();
    remove_created();
    return false;
  }

  std::vector<char*> argv;
  for (const std::string& w : cmd.words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  ChildEnvironment env(run);
  const int in_fd = files.in.get();
  const int out_fd = files.out.get();

  // The child reports a failed exec through this pipe; it closes unread when the exec succeeds.
  int start_error = 0;
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    start_error = errno;
  } else {
    console.flush();
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
      signal(SIGPIPE, run.signals.pipe);
      signal(SIGXFSZ, run.signals.file_size);
      signal(SIGCHLD, run.signals.child);
      if ((in_fd < 0 || dup2(in_fd, 0) >= 0) && (out_fd < 0 || dup2(out_fd, 1) >= 0)) {
        execve(path.c_str(), argv.data(), env.get());
      }
      int err = errno;
      (void)!write(report[1], &err, sizeof err);
      _exit(127);
    }
    if (pid < 0) {
      start_error = errno;
    } else {
      close(report[1]);
      report[1] = -1;
      ssize_t n;
      while ((n = read(report[0], &start_error, sizeof start_error)) < 0 && errno == EINTR) {
      }
      if (n != static_cast<ssize_t>(sizeof start_error)) start_error = 0;
      int status = 0;
      pid_t waited;
      while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      // A program whose end batrun cannot learn has not been seen to go well: it counts as failed.
      if (start_error == 0 && waited < 0) {
        console.complain_errno("cannot wait for", name, errno);
      } else if (start_error == 0) {
        note_end(console, status);
      }
    }
    close(report[0]);
    if (report[1] >= 0) close(report[1]);
  }
  files.in.reset();
  files.out.reset();
  if (start_error != 0) {
    remove_created();
    console.complain_errno("cannot start", name, start_error);
    return false;
  }
  return true;
}

}  // namespace dtk::batch
