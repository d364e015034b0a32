// The file-operation seam over the platform's calls, with the fault plan of the tests.
#include "sysio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dtk::sysio {

namespace {

FaultPlan* g_plan = nullptr;

// True when this operation is the one the plan makes fail.
bool injected() {
  if (g_plan == nullptr) return false;
  ++g_plan->calls;
  if (g_plan->fail_at > 0 && g_plan->calls == g_plan->fail_at) {
    errno = g_plan->error;
    return true;
  }
  return false;
}

// The bytes the platform takes of a write of n: fewer when the plan makes this write short.
std::size_t taken(std::size_t n) {
  if (g_plan == nullptr || g_plan->short_at <= 0 || g_plan->calls != g_plan->short_at || n <= 1) return n;
  const std::size_t part = g_plan->short_length > 0 ? g_plan->short_length : n / 2;
  return part < n ? part : n;
}

}  // namespace

void set_fault_plan(FaultPlan* plan) { g_plan = plan; }

int open(const char* path, int flags) {
  if (injected()) return -1;
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t read(int fd, void* buf, std::size_t n) {
  if (injected()) return -1;
  ssize_t r;
  do {
    r = ::read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  return r;
}

ssize_t write(int fd, const void* buf, std::size_t n) {
  if (injected()) return -1;
  n = taken(n);
  ssize_t r;
  do {
    r = ::write(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  return r;
}

off_t lseek(int fd, off_t offset, int whence) {
  if (injected()) return -1;
  return ::lseek(fd, offset, whence);
}

int ftruncate(int fd, off_t length) {
  if (injected()) return -1;
  int r;
  do {
    r = ::ftruncate(fd, length);
  } while (r < 0 && errno == EINTR);
  return r;
}

int close(int fd) {
  if (injected()) {
    ::close(fd);  // the descriptor is released all the same; the failure is reported
    return -1;
  }
  return ::close(fd);
}

}  // namespace dtk::sysio
