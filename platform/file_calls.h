// Every call that batrun makes on files and folders goes through one table, so that a test can make
// any of them fail in process: a del, a cd, a redirection, reading the batch file or any step of a
// copy. The table holds the system's own calls until a test puts others in their place.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace dtk::batch {

struct FileCalls {
  // The calls that read and write the bytes of a copy, first and in this order, so that a table of
  // these six alone still fills them. `make_temporary` is mkostemp with O_CLOEXEC.
  ssize_t (*read)(int fd, void* buf, std::size_t n) = [](int fd, void* buf, std::size_t n) {
    return ::read(fd, buf, n);
  };
  ssize_t (*write)(int fd, const void* buf, std::size_t n) = [](int fd, const void* buf, std::size_t n) {
    return ::write(fd, buf, n);
  };
  int (*make_temporary)(char* name_template) = [](char* name_template) {
    return ::mkostemp(name_template, O_CLOEXEC);
  };
  int (*fsync)(int fd) = [](int fd) { return ::fsync(fd); };
  int (*close)(int fd) = [](int fd) { return ::close(fd); };
  int (*rename)(const char* from, const char* to) = [](const char* from, const char* to) {
    return ::rename(from, to);
  };
  // Every other call on a file or a folder.
  int (*open)(const char* path, int flags, mode_t mode) = [](const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
  };
  int (*fcntl)(int fd, int command, int arg) = [](int fd, int command, int arg) { return ::fcntl(fd, command, arg); };
  int (*ftruncate)(int fd, off_t length) = [](int fd, off_t length) { return ::ftruncate(fd, length); };
  int (*fstat)(int fd, struct stat* st) = [](int fd, struct stat* st) { return ::fstat(fd, st); };
  int (*stat)(const char* path, struct stat* st) = [](const char* path, struct stat* st) { return ::stat(path, st); };
  int (*lstat)(const char* path, struct stat* st) = [](const char* path, struct stat* st) {
    return ::lstat(path, st);
  };
  int (*fchmod)(int fd, mode_t mode) = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
  int (*fchown)(int fd, uid_t owner, gid_t group) = [](int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
  };
  int (*unlink)(const char* path) = [](const char* path) { return ::unlink(path); };
  int (*access)(const char* path, int mode) = [](const char* path, int mode) { return ::access(path, mode); };
  char* (*realpath)(const char* path, char* resolved) = [](const char* path, char* resolved) {
    return ::realpath(path, resolved);
  };
  DIR* (*opendir)(const char* path) = [](const char* path) { return ::opendir(path); };
  struct dirent* (*readdir)(DIR* dir) = [](DIR* dir) { return ::readdir(dir); };
  int (*closedir)(DIR* dir) = [](DIR* dir) { return ::closedir(dir); };
  int (*chdir)(const char* path) = [](const char* path) { return ::chdir(path); };
  char* (*getcwd)(char* buf, std::size_t size) = [](char* buf, std::size_t size) { return ::getcwd(buf, size); };
};

// The table in use.
FileCalls& file_calls();

// Opens `path` only as a regular file (or, with O_CREAT, as a new one). O_NONBLOCK keeps the open of
// a FIFO from waiting for a reader or writer that never comes, and the test is made on the open
// descriptor, so that nothing can be put in the file's place between a look and the open. -1 with
// errno set when the open fails; kNotRegular when something else than a regular file is there.
// `st`, when given, receives the file's status.
constexpr int kNotRegular = -2;
int open_regular(const std::string& path, int flags, struct stat* st = nullptr);

// Whether the owner of a file may write it. A file that its owner may not write is read-only for
// every user, root included, as the batch files' own system treats a read-only file: it is never
// written or replaced.
inline bool owner_may_write(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

// A descriptor closed when it goes out of scope, unless taken before.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) (void)file_calls().close(fd_);
  }
  int get() const { return fd_; }
  // The descriptor, no longer closed here.
  int take() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes it now; the result of close.
  int close() { return file_calls().close(take()); }
  // Closes the one held (its result unasked) and holds `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) (void)file_calls().close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace dtk::batch
