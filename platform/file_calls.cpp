/*
 * Keeps the single table of file calls, made on first use, and opens paths only as regular files,
 * judged by the already-open descriptor.
 */
#include "file_calls.h"

namespace dtk::batch {

FileCalls& file_calls() {
  static FileCalls calls;
  return calls;
}

int open_regular(const std::string& path, int flags, struct stat* status) {
  const int fd = file_calls().open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat own {};
  struct stat& st = status != nullptr ? *status : own;
  if (file_calls().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    (void)file_calls().close(fd);
    return kNotRegular;
  }
  (void)file_calls().fcntl(fd, F_SETFL, file_calls().fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
  return fd;
}

}  // namespace dtk::batch
