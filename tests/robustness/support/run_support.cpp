/*
 * Gives the robustness tests a scratch folder, plain file writes and reads, a snapshot of the
 * folder's regular files, and a runner that feeds a program body its standard input and captures
 * its output through three memory files. frame_violation then checks a captured outcome against
 * the frame every run must keep: an allowed exit code, standard error ending with the pause, and a
 * first message line whose form fixes both the exit code and how many lines follow it. violation
 * passes such a finding to the handler set by set_violation_handler, then prints it and aborts.
 * Folder changes the working directory, so the bare names given to put_file, read_file and
 * snapshot resolve inside it.
 */
#include "run_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "frame.h"

namespace dtk::robust {

namespace fs = std::filesystem;

const std::string kPause = "Program Completed\r\nPress Enter to Continue.\r\n";

Folder::Folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dtk-robust-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated buffer
  // rather than templ's own storage.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

// Errors go to an error_code and are ignored, so the destructor never throws; it leaves the folder
// before removing it.
Folder::~Folder() {
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void Folder::enter() const { fs::current_path(path_); }

// Empties the folder but keeps the folder itself and the current directory.
void Folder::clear() const {
  for (const auto& e : fs::directory_iterator(path_)) {
    std::error_code ec;
    fs::remove_all(e.path(), ec);
  }
}

namespace {

// A write may take fewer bytes than asked, so the loop advances by what was written; EINTR is
// retried.
void write_all(int fd, std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("write: ") + std::strerror(errno));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Reads in 64 KiB chunks until read returns 0 at end of file.
std::string read_all(int fd) {
  std::string s;
  char buf[1 << 16];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("read: ") + std::strerror(errno));
    }
    if (r == 0) break;
    s.append(buf, static_cast<std::size_t>(r));
  }
  return s;
}

int memory_file(const char* name) {
  // MFD_CLOEXEC keeps these descriptors from passing into a program started by exec.
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
  return fd;
}

void reset(int fd) {
  // Truncating does not move the offset; without the rewind the next write would land past a gap
  // of zero bytes.
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) throw std::runtime_error("cannot reset a stream");
}

std::string contents(int fd) {
  if (lseek(fd, 0, SEEK_SET) != 0) throw std::runtime_error("cannot rewind a stream");
  return read_all(fd);
}

}  // namespace

void put_file(const std::string& name, std::string_view content) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + name);
  write_all(fd, content);
  ::close(fd);
}

std::optional<std::string> read_file(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened gives nullopt rather than an error, which tells a missing file
  // from an empty one.
  if (fd < 0) return std::nullopt;
  std::string s = read_all(fd);
  ::close(fd);
  return s;
}

Files snapshot() {
  Files files;
  DIR* d = ::opendir(".");
  if (d == nullptr) throw std::runtime_error("cannot list the folder");
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Only regular files count; an entry whose stat fails is skipped.
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files[name] = read_file(name).value_or("");
  }
  ::closedir(d);
  return files;
}

void put_files(const Files& files) {
  for (const auto& [name, content] : files) put_file(name, content);
}

Runner::Runner() : in_(memory_file("dtk-in")), out_(memory_file("dtk-out")), err_(memory_file("dtk-err")) {}

Runner::~Runner() {
  ::close(in_);
  ::close(out_);
  ::close(err_);
}

Outcome Runner::run(const std::function<void()>& body, std::string_view input) {
  reset(in_);
  reset(out_);
  reset(err_);
  write_all(in_, input);
  // The input is rewound after writing so the body reads it from its start; output and error are
  // rewound inside contents.
  if (lseek(in_, 0, SEEK_SET) != 0) throw std::runtime_error("cannot rewind standard input");
  Outcome o;
  o.code = run_program(body, RunStreams{in_, out_, err_});
  o.out = contents(out_);
  o.err = contents(err_);
  return o;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

std::vector<std::string> message_lines(const std::string& err) {
  std::vector<std::string> lines;
  // Without the trailing pause no lines are returned, which is why frame_violation checks the
  // pause first. Example: "msg\r\n" plus the pause gives {"msg"}.
  if (err.size() < kPause.size() || err.compare(err.size() - kPause.size(), kPause.size(), kPause) != 0) return lines;
  std::string_view rest(err.data(), err.size() - kPause.size());
  while (!rest.empty()) {
    std::size_t e = rest.find("\r\n");
    if (e == std::string_view::npos) {
      lines.emplace_back(rest);  // a message without its line end: frame_violation reports it
      // The marker adds one line, so the count check in frame_violation rejects the unterminated
      // message.
      lines.emplace_back("\x01unterminated");
      break;
    }
    lines.emplace_back(rest.substr(0, e));
    rest.remove_prefix(e + 2);
  }
  return lines;
}

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// "unit= 1)." or "unit=10).": the unit in two columns.
bool unit_tail(std::string_view s) {
  // The last nine characters must be "unit=", two unit columns and ")." as in "unit=10).": a =
  // '1', b = '0'; a one-digit unit has a leading blank, and a leading '0' is refused.
  if (!ends_with(s, ").") || s.size() < 9) return false;
  std::string_view u = s.substr(s.size() - 9, 7);
  if (!starts_with(u, "unit=")) return false;
  char a = u[5], b = u[6];
  if (b < '0' || b > '9') return false;
  return a == ' ' || (a >= '1' && a <= '9');
}

// The expected exit code of a message, and how many lines follow it; -1 when it has no known form.
struct Form {
  int code = -1;
  int following = 0;
};

Form form_of(std::string_view m) {
  static const std::string kUnitEnd = " (unit=";
  auto fixed = [&](std::string_view text) {
    // Exactly the text, then " (unit=", the two unit columns and ")." which are the 11 characters
    // beyond it.
    return starts_with(m, text) && m.size() == text.size() + 11 && m.substr(text.size(), 7) == kUnitEnd && unit_tail(m);
  };
  if (fixed("The value of the STATUS specifier in an OPEN statement does not match the file status")) return {8, 0};
  if (fixed("An endfile record was detected in a READ statement")) return {12, 0};
  if (fixed("A LIST-DIRECTED input data item for a non-character list item is a character constant")) return {4, 0};
  if (fixed("The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data")) return {8, 1};
  // 26 characters of prefix, the named character at index 26, 13 of " was detected", then the
  // 11-character unit tail: 51 in all.
  if (starts_with(m, "Invalid decimal character ") && m.size() == 26 + 1 + 13 + 11 &&
      m.substr(27, 13) == " was detected" && m.substr(40, 7) == kUnitEnd && unit_tail(m)) {
    return {4, 3};
  }
  if ((starts_with(m, "Integer*1, integer*2 or integer*4 number (") || starts_with(m, "Real number (")) &&
      m.size() > 11 && ends_with(m.substr(0, m.size() - 11), ")is out of range") && m.substr(m.size() - 11, 7) == kUnitEnd &&
      unit_tail(m)) {
    return {8, 0};
  }
  if (starts_with(m, "An I/O error was detected (system call=") && unit_tail(m) && m.find(", errno=") != std::string_view::npos &&
      m.substr(m.size() - 11, 7) == ", unit=") {
    return {12, 0};
  }
  // The limit failures name a quantity, its value and the limit; the internal ones are faults.
  if (starts_with(m, "Internal error") || starts_with(m, "Not enough memory")) return {};
  // Any other single sentence ending in a period and holding no carriage return is taken as a
  // limit failure with exit code 16.
  if (!m.empty() && ends_with(m, ".") && m.find("\r") == std::string_view::npos) return {16, 0};
  return {};
}

}  // namespace

std::string frame_violation(const Outcome& o) {
  // Only 0, 4, 8, 12 and 16 are allowed exit codes.
  if (o.code != 0 && o.code != 4 && o.code != 8 && o.code != 12 && o.code != 16) {
    return "exit code " + std::to_string(o.code);
  }
  if (!ends_with(o.err, kPause)) return "standard error does not end with the pause";
  std::vector<std::string> lines = message_lines(o.err);
  if (o.code == 0) {
    if (!lines.empty()) return "a normal end with a message: " + lines[0];
    return {};
  }
  if (lines.empty()) return "exit code " + std::to_string(o.code) + " without a message";
  Form f = form_of(lines[0]);
  if (f.code < 0) return "message of no known form: " + lines[0];
  if (f.code != o.code) return "exit code " + std::to_string(o.code) + " after: " + lines[0];
  // The message line itself plus exactly the number of lines its form says follow.
  if (static_cast<int>(lines.size()) != 1 + f.following) {
    return std::to_string(lines.size() - 1) + " lines after: " + lines[0];
  }
  if (f.following == 3) {
    // "(the relative position causing an error in a record = p)", the line, p blanks and "?".
    static const std::string kPos = "(the relative position causing an error in a record = ";
    const std::string& p1 = lines[1];
    if (!starts_with(p1, kPos) || !ends_with(p1, ")")) return "position line: " + p1;
    std::string digits = p1.substr(kPos.size(), p1.size() - kPos.size() - 1);
    // At most 12 digits keep stoull from overflowing; a leading zero is refused, so each position
    // has one spelling.
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos ||
        (digits.size() > 1 && digits[0] == '0')) {
      return "position line: " + p1;
    }
    std::size_t p = std::stoull(digits);
    // For position 5 the pointer line must be five blanks and "?", and the echoed record's
    // character at index 5 must be the one named at index 26 of the message.
    if (lines[3] != std::string(p, ' ') + "?") return "pointer line does not stand under position " + digits;
    if (p >= lines[2].size() || lines[2][p] != lines[0][26]) return "the character named is not at position " + digits;
  }
  return {};
}

namespace {
std::function<void(const std::string&)>& handler() {
  // A function-local static, built on first use, so it exists whenever set_violation_handler or
  // violation first runs.
  static std::function<void(const std::string&)> h;
  return h;
}
}  // namespace

void set_violation_handler(std::function<void(const std::string&)> h) { handler() = std::move(h); }

void violation(const std::string& what) {
  // The handler may throw to escape, as the tests do; if it returns, the violation is still
  // printed and the process aborts.
  if (handler()) handler()(what);
  std::fprintf(stderr, "\n*** robustness violation: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace dtk::robust
