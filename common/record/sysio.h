// The one seam through which every operation on a file unit goes: open, read, write, position, cut
// and close. A test can make the n-th operation fail (fault injection) and check that the run ends
// with the system failure naming the operation and the unit, and leaves each file as the frame
// promises.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace dtk::sysio {

int open(const char* path, int flags);
ssize_t read(int fd, void* buf, std::size_t n);
ssize_t write(int fd, const void* buf, std::size_t n);
off_t lseek(int fd, off_t offset, int whence);
int ftruncate(int fd, off_t length);
int close(int fd);

// Fault injection: when `fail_at` is n > 0, the n-th operation from now fails with `error`. When
// `short_at` is n > 0 and the n-th operation is a write, the platform takes only part of the
// buffer, as it may when a disk fills or a signal arrives: `short_length` bytes (0: half of them,
// at least one), and the write returns that count.
struct FaultPlan {
  long fail_at = 0;
  int error = 5;  // EIO
  long short_at = 0;
  std::size_t short_length = 0;
  long calls = 0;  // operations made since the plan was set
};
// Installs a plan (nullptr removes it). The plan must outlive its use.
void set_fault_plan(FaultPlan* plan);

}  // namespace dtk::sysio
