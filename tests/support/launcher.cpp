// Built programs started by hand, and the hang guard.
#include "launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace dtk::testing {

namespace {

// The descriptor that a standard output or error of this kind writes to; -1 when closed.
int output_descriptor(Stream kind, const std::string& file) {
  switch (kind) {
    case Stream::file:
      return open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    case Stream::full:
      return open("/dev/full", O_WRONLY);
    case Stream::gone_reader: {
      int ends[2];
      if (pipe(ends) != 0) return -2;
      close(ends[0]);
      return ends[1];
    }
    case Stream::closed:
      break;
  }
  return -1;
}

}  // namespace

void exec_program(const ProgramStart& start) {
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  for (const int sig : start.ignored_signals) signal(sig, SIG_IGN);
  // Everything that takes memory comes before the limits: under a small memory limit only the
  // program may run short.
  std::vector<char*> argv{const_cast<char*>(start.argv0.empty() ? start.exe.c_str() : start.argv0.c_str())};
  for (const std::string& a : start.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& [name, value] : start.env) {
    if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(126);
  }
  const Stream kinds[3] = {start.in_kind, start.out_kind, start.err_kind};
  const int fds[3] = {start.in_kind == Stream::closed ? -1 : open(start.in.c_str(), O_RDONLY),
                      output_descriptor(start.out_kind, start.out), output_descriptor(start.err_kind, start.err)};
  for (int fd = 0; fd < 3; ++fd) {
    if (kinds[fd] != Stream::closed && fds[fd] < 0) _exit(126);
  }
  if (!start.folder.empty() && chdir(start.folder.c_str()) != 0) _exit(126);
  for (int fd = 0; fd < 3; ++fd) {
    if (kinds[fd] != Stream::closed) dup2(fds[fd], fd);
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (kinds[fd] == Stream::closed) close(fd);
  }
  for (int fd : fds) {
    if (fd > 2) close(fd);
  }
  const std::pair<int, rlim_t> limits[] = {{RLIMIT_FSIZE, start.file_size_limit}, {RLIMIT_AS, start.memory_limit}};
  for (const auto& [resource, value] : limits) {
    const rlimit limit{value, value};
    if (value > 0 && setrlimit(resource, &limit) != 0) _exit(126);
  }
  const rlimit no_core{0, 0};
  if (setrlimit(RLIMIT_CORE, &no_core) != 0) _exit(126);
  if (start.as_other_user && geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(126);
  }
  execv(start.exe.c_str(), argv.data());
  _exit(127);
}

pid_t start_program(const ProgramStart& start) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    exec_program(start);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
  } else {
    setpgid(pid, pid);  // also here, so that the group stands before the guard may need it
  }
  return pid;
}

int wait_guarded(pid_t pid, const std::string& what, int timeout_seconds, const std::function<void()>& meanwhile) {
  int status = 0;
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  // Short programs end within a few milliseconds; the pause between looks grows for long ones.
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) return status;
    if (w < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid for " << what << ": " << std::strerror(errno);
      return -1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << what << " did not end within " << timeout_seconds << " seconds";
      return status;
    }
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(2)) pause *= 2;
  }
}

}  // namespace dtk::testing
