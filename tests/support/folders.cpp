// Scratch folders and the files in them, through plain POSIX calls (the fuzz targets use them too).
#include "folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace dtk::testing {

namespace fs = std::filesystem;

// Uses TMPDIR when it is set and not empty, otherwise /tmp. mkdtemp replaces the six X's in place,
// so the template is copied into a writable buffer that ends in NUL. For example, the prefix
// "dtk-test" gives "/tmp/dtk-test-" followed by six characters that mkdtemp picks.
std::string make_temporary_folder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  return buf.data();
}

// path_ is initialised before previous_ because members are initialised in declaration order. A
// failing mkdtemp therefore throws before the working folder is read or changed.
ScratchFolder::ScratchFolder() : path_(make_temporary_folder("dtk-test")), previous_(fs::current_path().string()) {
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  // Errors go to an error_code so the destructor never throws. The earlier working folder is
  // restored first, so the scratch folder is no longer the working folder when it is removed.
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void ScratchFolder::enter() const { fs::current_path(path_); }

void ScratchFolder::clear() const {
  // Each entry, file or subfolder, is removed with all its contents while the folder itself stays.
  // A failure on one entry is ignored and the loop goes on.
  for (const auto& e : fs::directory_iterator(path_)) {
    std::error_code ec;
    fs::remove_all(e.path(), ec);
  }
}

void write_all(int fd, std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  // A write may take fewer bytes than asked for, so the pointer and count advance by what was
  // written until all of s is out.
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("write: ") + std::strerror(errno));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

std::string read_all(int fd) {
  std::string s;
  char buf[1 << 16];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("read: ") + std::strerror(errno));
    }
    // A read of 0 is the end of the data; until then each chunk of up to 64 KiB is appended as it
    // arrives.
    if (r == 0) break;
    s.append(buf, static_cast<std::size_t>(r));
  }
  return s;
}

void put_file(const std::string& name, std::string_view content) {
  // O_TRUNC empties an existing file, so the file holds only content afterwards. The mode 0644 is
  // masked by the process umask.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + name);
  write_all(fd, content);
  ::close(fd);
}

void put_files(const Files& files) {
  for (const auto& [name, content] : files) put_file(name, content);
}

std::optional<std::string> read_file(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened, for whatever reason, is reported as absent.
  if (fd < 0) return std::nullopt;
  std::string s = read_all(fd);
  ::close(fd);
  return s;
}

std::string get_file(const std::string& name) { return read_file(name).value_or(""); }

bool file_exists(const std::string& name) { return fs::exists(name); }

Files snapshot() {
  Files files;
  DIR* d = ::opendir(".");
  if (d == nullptr) throw std::runtime_error("cannot list the folder");
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is read as well. Entries that stat
    // fails on, folders and other kinds are skipped. Names are relative to the working folder,
    // which opendir(".") listed.
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files[name] = read_file(name).value_or("");
  }
  ::closedir(d);
  return files;
}

}  // namespace dtk::testing
