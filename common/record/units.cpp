// The line layer: the unit table, opening by name, reading and writing lines, standard output.
#include "units.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "failure.h"
#include "record_io.h"
#include "session.h"
#include "sysio.h"

namespace dtk {

namespace detail {

namespace {
Session* g_session = nullptr;
}  // namespace

constexpr std::size_t kReadChunk = 1 << 16;
constexpr std::size_t kWriteFlush = 1 << 16;
// A copy from file to file moves the bytes in pieces of this size.
constexpr std::size_t kCopyChunk = 1 << 20;

Session& current_session() {
  if (g_session == nullptr) throw std::logic_error("no run in progress");
  return *g_session;
}

void begin_session(Session* s) {
  g_session = s;
  s->out_is_terminal = isatty(s->streams.out) != 0;
  Unit& in = s->units[kStdin];
  in.open = true;
  in.fd = s->streams.in;
  in.own_fd = false;
}

void end_session() { g_session = nullptr; }

namespace {

// Standard output, written directly: the file-operation seam is for file units.
void write_all_fd(int fd, const char* p, std::size_t n, int unit) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail_system(unit, "write", errno);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// A read or write that failed. On a file opened for reading only (or writing only) because the
// platform refused the other access, the descriptor's own error ("bad file descriptor") hides the
// cause: the failure names the refused open and its error instead ("permission denied").
[[noreturn]] void fail_access(const Unit& u, int unit, const char* call, int error) {
  if (error == EBADF && u.own_fd && u.refused_open_error != 0) fail_system(unit, "open", u.refused_open_error);
  fail_system(unit, call, error);
}

// A line that runs on past the longest one a read takes.
[[noreturn]] void fail_line_length(int unit, std::size_t max_line) {
  fail_limit("Line of unit " + std::to_string(unit) + " exceeds the capacity of " + std::to_string(max_line) +
             " characters.");
}

Unit& unit_entry(int unit) {
  if (unit < 0 || unit > kMaxUnit || unit == kStdout) throw std::logic_error("unit " + std::to_string(unit) + " is no file unit");
  return current_session().units[static_cast<std::size_t>(unit)];
}

Unit& open_unit(int unit) {
  Unit& u = unit_entry(unit);
  if (!u.open) throw std::logic_error("unit " + std::to_string(unit) + " is not open");
  return u;
}

// Hands n bytes of whole and partial lines to the file of a unit at the descriptor's position. The
// file counts as written up to the last line end that has reached it, also when a write is refused.
void put_bytes(Unit& u, int unit, const char* data, std::size_t n) {
  const std::int64_t start = u.fd_pos;
  std::size_t done = 0;
  auto written_up_to = [&](std::size_t reached) {
    const void* lf = reached > 0 ? ::memrchr(data, '\n', reached) : nullptr;
    if (lf != nullptr) {
      u.written = true;
      u.end_of_last_write = start + (static_cast<const char*>(lf) - data) + 1;
    }
  };
  while (done < n) {
    const ssize_t w = sysio::write(u.fd, data + done, n - done);
    if (w < 0) {
      const int error = errno;
      written_up_to(done);
      u.fd_pos = start + static_cast<std::int64_t>(done);
      u.place = u.fd_pos;
      fail_access(u, unit, "write", error);
    }
    done += static_cast<std::size_t>(w);
  }
  written_up_to(n);
  u.fd_pos = start + static_cast<std::int64_t>(n);
  u.place = u.fd_pos;
}

void flush_unit(Unit& u, int unit) {
  if (u.wbuf.empty()) return;
  std::string pending;
  pending.swap(u.wbuf);  // cleared even when the write fails, so the close does not try again
  if (u.own_fd) {
    put_bytes(u, unit, pending.data(), pending.size());
  } else {
    write_all_fd(u.fd, pending.data(), pending.size(), unit);
    u.fd_pos += static_cast<std::int64_t>(pending.size());
  }
  pending.clear();
  u.wbuf.swap(pending);  // keep the capacity
}

// Before a write: drop what was read ahead, and stand the descriptor at the place.
void prepare_write(Unit& u, int unit) {
  if (u.fd_pos != u.place) {
    if (sysio::lseek(u.fd, u.place, SEEK_SET) < 0) fail_system(unit, "lseek", errno);
    u.fd_pos = u.place;
  }
  u.rbeg = u.rend = u.scanned = 0;
  u.at_eof = false;
}

bool ascii_equal_ignoring_case(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The path of the existing file that `name` names, matching its last part without regard to case;
// empty when there is none.
std::string resolve_existing(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) return name;
  std::size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty()) return {};
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    if (ascii_equal_ignoring_case(e->d_name, base.c_str()) && (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0)) {
      best = e->d_name;
    }
  }
  ::closedir(d);
  if (best.empty()) return {};
  return slash == std::string::npos ? best : folder + (folder == "/" ? "" : "/") + best;
}

std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool all_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The file-name prompt: asked on standard output, without carriage control and without putting out
// a held-back line feed, until standard input gives a name that is not blank.
std::string ask_file_name(int unit) {
  Session& s = current_session();
  for (;;) {
    std::string prompt = "Please enter file name\r\n UNIT " + std::to_string(unit) + ":";
    write_all_fd(s.streams.out, prompt.data(), prompt.size(), kStdout);
    std::string_view answer;
    if (!read_line(kStdin, answer)) fail_end_of_file(kStdin);
    if (answer.size() > 255) answer = answer.substr(0, 255);
    answer = trim_trailing_blanks(answer);
    if (!answer.empty()) return std::string(answer);
  }
}

bool refused(int error) { return error == EACCES || error == EPERM || error == EROFS || error == EISDIR || error == ETXTBSY; }

// Opens an existing file by the access rule of the line layer: reading and writing; when that is
// refused, reading only; when that is refused too, writing only. Opened without waiting, so that a
// FIFO without a writer cannot hold the open. Only a regular file or a character device (the null
// device, a terminal) is taken: a FIFO or a socket would never meet the end of its data while the
// unit itself holds it open for writing, and a folder has no lines; they are refused with the
// error the platform gives such a file at an open ("no such device or address", and "is a
// directory" for a folder), before anything is read or written.
int open_by_access(const std::string& path, int unit, int& refused_error) {
  refused_error = 0;
  int fd = sysio::open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0 && refused(errno)) {
    refused_error = errno;
    fd = sysio::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  }
  if (fd < 0 && refused(errno)) {
    refused_error = errno;
    fd = sysio::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  }
  if (fd < 0) fail_system(unit, "open", errno);
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
    error = ENXIO;
  } else {
    // Reads and writes wait again, as on any file (a terminal opened by name, say).
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    fail_system(unit, "open", error);
  }
  return fd;
}

}  // namespace

void close_all_units() {
  Session& s = current_session();
  bool failed = false;
  RunFailure first{Failure{}};
  for (int unit = 0; unit <= kMaxUnit; ++unit) {
    if (unit == kStdin || unit == kStdout || !s.units[static_cast<std::size_t>(unit)].open) continue;
    try {
      close_unit(unit);
    } catch (const RunFailure& f) {
      if (!failed) first = f;
      failed = true;
    }
  }
  if (failed) throw first;
}

void write_error(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  int fd = current_session().streams.err;
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report it
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace detail

using detail::Session;
using detail::Unit;

void open_existing(int unit, std::string_view name) {
  Unit& u = detail::unit_entry(unit);
  if (unit == kStdin) throw std::logic_error("unit 5 is standard input");
  if (u.open) close_unit(unit);
  std::string wanted(detail::trim_trailing_blanks(name));
  if (detail::all_blank(wanted)) wanted = detail::ask_file_name(unit);
  std::string path = detail::resolve_existing(wanted);
  if (path.empty()) fail_missing_file(unit);
  int refused_error = 0;
  const int fd = detail::open_by_access(path, unit, refused_error);
  u = Unit{};
  u.open = true;
  u.fd = fd;
  u.own_fd = true;
  u.refused_open_error = refused_error;
}

void connect_stream(int unit, int fd) {
  Unit& u = detail::unit_entry(unit);
  if (u.open) close_unit(unit);
  u = Unit{};
  u.open = true;
  u.fd = fd;
  u.own_fd = false;
}

void close_unit(int unit) {
  Unit& u = detail::unit_entry(unit);
  if (!u.open || unit == kStdin) return;
  // The unit is released whatever fails on the way, and the first failure is reported.
  int failed_errno = 0;
  const char* failed_call = nullptr;
  std::string flush_call;
  try {
    detail::flush_unit(u, unit);
  } catch (const RunFailure& f) {
    failed_errno = f.failure().error_number;
    flush_call = f.failure().operation;
    failed_call = flush_call.c_str();
  }
  if (u.own_fd) {
    // The file ends after the last line that reached it, also when the last write was refused.
    if (u.written) {
      off_t size = sysio::lseek(u.fd, 0, SEEK_END);
      if (size < 0) {
        if (failed_call == nullptr) failed_errno = errno, failed_call = "lseek";
      } else if (size > u.end_of_last_write && sysio::ftruncate(u.fd, u.end_of_last_write) < 0) {
        if (failed_call == nullptr) failed_errno = errno, failed_call = "ftruncate";
      }
    }
    if (sysio::close(u.fd) < 0 && failed_call == nullptr) {
      failed_errno = errno;
      failed_call = "close";
    }
  }
  u = Unit{};
  if (failed_call != nullptr) fail_system(unit, failed_call, failed_errno);
}

bool read_line(int unit, std::string_view& line) {
  Unit& u = detail::open_unit(unit);
  const std::size_t max_line = detail::current_session().max_line;
  if (!u.wbuf.empty()) detail::flush_unit(u, unit);
  for (;;) {
    const char* base = u.rbuf.data();
    if (u.scanned < u.rbeg) u.scanned = u.rbeg;
    const void* lf = u.scanned < u.rend ? std::memchr(base + u.scanned, '\n', u.rend - u.scanned) : nullptr;
    if (lf != nullptr || (u.at_eof && u.rbeg < u.rend)) {
      std::size_t stop = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : u.rend;
      std::size_t held = stop - u.rbeg;
      if (held > 0 && base[stop - 1] == '\r') --held;  // the CR of the line end
      if (held > max_line) detail::fail_line_length(unit, max_line);
      const void* cr = std::memchr(base + u.rbeg, '\r', stop - u.rbeg);
      std::size_t end = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - base) : stop;
      line = std::string_view(base + u.rbeg, end - u.rbeg);
      std::size_t next = lf != nullptr ? stop + 1 : stop;
      u.place += static_cast<std::int64_t>(next - u.rbeg);
      u.rbeg = next;
      u.scanned = next;
      return true;
    }
    if (u.at_eof) return false;
    u.scanned = u.rend;
    if (u.rend - u.rbeg > max_line + 1) detail::fail_line_length(unit, max_line);  // + the CR of CR LF
    // Make room: move the unread bytes to the front, and grow when a line fills the buffer; at most
    // to a chunk more than the longest line, where a line that runs on past it shows.
    if (u.rbeg > 0) {
      std::memmove(u.rbuf.data(), u.rbuf.data() + u.rbeg, u.rend - u.rbeg);
      u.rend -= u.rbeg;
      u.scanned -= u.rbeg;
      u.rbeg = 0;
    }
    if (u.rbuf.size() - u.rend < detail::kReadChunk / 2) {
      std::size_t grown = std::max(u.rbuf.size() * 2, detail::kReadChunk);
      if (grown >= max_line) grown = max_line + detail::kReadChunk;
      u.rbuf.resize(grown);
    }
    ssize_t n = u.own_fd ? sysio::read(u.fd, u.rbuf.data() + u.rend, u.rbuf.size() - u.rend)
                         : ::read(u.fd, u.rbuf.data() + u.rend, u.rbuf.size() - u.rend);
    if (n < 0) {
      if (!u.own_fd && errno == EINTR) continue;
      detail::fail_access(u, unit, "read", errno);
    }
    if (n == 0) {
      u.at_eof = true;
    } else {
      u.rend += static_cast<std::size_t>(n);
      u.fd_pos += n;
    }
  }
}

void unread_line(int unit, std::string_view line) {
  Unit& u = detail::open_unit(unit);
  const char* base = u.rbuf.data();
  if (base == nullptr || line.data() < base || line.data() + line.size() > base + u.rbeg) {
    throw std::logic_error("unit " + std::to_string(unit) + " did not just read that line");
  }
  const std::size_t start = static_cast<std::size_t>(line.data() - base);
  u.place -= static_cast<std::int64_t>(u.rbeg - start);
  u.rbeg = start;
  u.scanned = start;
}

void copy_rest(int from, int to) {
  Unit& src = detail::open_unit(from);
  Unit& dst = detail::open_unit(to);
  if (from == to || !src.own_fd || !dst.own_fd) throw std::logic_error("a copy goes from one file unit to another");
  if (!src.wbuf.empty()) detail::flush_unit(src, from);
  if (!dst.wbuf.empty()) detail::flush_unit(dst, to);
  if (dst.rend != 0 || dst.fd_pos != dst.place) detail::prepare_write(dst, to);
  // What the source has read ahead comes first; then its file, piece by piece, to its end.
  bool copied = false;
  if (src.rbeg < src.rend) {
    detail::put_bytes(dst, to, src.rbuf.data() + src.rbeg, src.rend - src.rbeg);
    src.place += static_cast<std::int64_t>(src.rend - src.rbeg);
    copied = true;
  }
  src.rbeg = src.rend = src.scanned = 0;
  std::vector<char>& piece = detail::current_session().piece;
  if (piece.size() < detail::kCopyChunk) piece.resize(detail::kCopyChunk);
  while (!src.at_eof) {
    const ssize_t n = sysio::read(src.fd, piece.data(), piece.size());
    if (n < 0) detail::fail_access(src, from, "read", errno);
    if (n == 0) {
      src.at_eof = true;
      break;
    }
    src.fd_pos += n;
    detail::put_bytes(dst, to, piece.data(), static_cast<std::size_t>(n));
    src.place += n;
    copied = true;
  }
  // A last line without a line end is copied as it stands, and kept.
  if (copied) {
    dst.written = true;
    dst.end_of_last_write = dst.fd_pos;
  }
}

void write_line(int unit, std::string_view line, bool last) {
  if (unit == kStdout) {
    Session& s = detail::current_session();
    std::string& out = s.out;
    if (line.empty()) {
      if (s.held_line_feed) out += "\r\n";
      s.held_line_feed = false;
    } else {
      char control = line[0];
      if (s.held_line_feed) {
        switch (control) {
          case '+': out += '\r'; break;
          case '0': out += "\r\n\r\n"; break;
          case '1': out += "\r\n\f"; break;
          default: out += "\r\n"; break;
        }
        s.held_line_feed = false;
      } else {
        switch (control) {
          case '0': out += "\r\n"; break;
          case '1': out += '\f'; break;
          default:
            if (s.out_is_terminal) out += '\r';
            break;
        }
      }
      out.append(line.substr(1));
    }
    if (last) {
      s.held_line_feed = true;
    } else {
      out += "\r\n";
    }
    return;
  }
  Unit& u = detail::open_unit(unit);
  if (!u.own_fd) {
    // A connected stream is written in order, with no place to go back to.
    u.wbuf.append(line);
    u.wbuf.append("\r\n");
  } else {
    if (u.rend != 0 || u.fd_pos + static_cast<std::int64_t>(u.wbuf.size()) != u.place) detail::prepare_write(u, unit);
    u.wbuf.append(line);
    u.wbuf.append("\r\n");
    u.place += static_cast<std::int64_t>(line.size() + 2);
  }
  if (u.wbuf.size() >= detail::kWriteFlush) detail::flush_unit(u, unit);
}

void end_write(int unit) {
  if (unit != kStdout) return;
  Session& s = detail::current_session();
  if (s.out.empty()) return;
  std::string pending;
  pending.swap(s.out);
  detail::write_all_fd(s.streams.out, pending.data(), pending.size(), kStdout);
}

void release_line_feed() {
  Session& s = detail::current_session();
  if (s.held_line_feed) {
    s.out += "\r\n";
    s.held_line_feed = false;
  }
  end_write(kStdout);
}

}  // namespace dtk
