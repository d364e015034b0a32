#include "batch_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "batch_text.h"

namespace dtk::batch {

namespace {

// ---- process -------------------------------------------------------------------------------

// What SIGPIPE and SIGXFSZ were set to when batrun started (the default, or ignored by whoever
// started it); a started program gets them back, since batrun ignores them only for itself.
void (*sigpipe_at_start)(int) = SIG_DFL;
void (*sigxfsz_at_start)(int) = SIG_DFL;

// ---- console -------------------------------------------------------------------------------

// The first error met in writing standard output (0: none). The run goes on without its echo,
// since the files are what the batch file is for, and ends with a message and exit code 1.
int out_error = 0;

void say(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && out_error == 0) out_error = errno;
}

void flush_out() {
  if (std::fflush(stdout) != 0 && out_error == 0) out_error = errno;
}

// The line being run: whether it failed, and why (the first line of its first message, or how its
// program ended), for the last line of the run.
struct LineOutcome {
  bool failed = false;
  std::string why;
};
LineOutcome line_outcome;

void fail_line(std::string why) {
  if (line_outcome.failed) return;
  line_outcome.failed = true;
  line_outcome.why = std::move(why);
}

// Messages go to standard error; standard output is flushed first so that on a console the
// message stands after the echo of the line that caused it. Every message fails the line.
void complain(std::string_view text) {
  flush_out();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.substr(0, 8) == "batrun: ") first.remove_prefix(8);
  if (!first.empty() && first.back() == ',') first.remove_suffix(1);
  fail_line(std::string(first));
}

void complain_errno(std::string_view what, const std::string& name, int err) {
  complain("batrun: " + std::string(what) + " " + name + ": " + std::strerror(err));
}

const char* const kNoFile = "The system cannot find the file specified.";
const char* const kNoPath = "The system cannot find the path specified.";
const char* const kSyntax = "The syntax of the command is incorrect.";

// The path of the current folder; nothing, with errno set, when the system cannot give it.
std::optional<std::string> current_folder() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

std::string folder_label() {
  const std::optional<std::string> cwd = current_folder();
  if (!cwd) return "?";
  if (*cwd == "/") return *cwd;
  return cwd->substr(cwd->rfind('/') + 1);
}

// ---- folders -------------------------------------------------------------------------------

// A run keeps to one folder tree: the folder above the one where batrun started, and everything
// below it. That is as far as the toolkit's batch files reach ("cd.." from a working folder to the
// installation, "..\\kobramund" beside it); a path that climbs higher, even on the way, is refused.
// `level` counts how many folders the current folder lies below the top of the tree.
int level = 1;

struct Entry {
  std::string name;
  bool folder = false;
  bool file = false;  // a regular file (symbolic links followed)
};

// The entries of a folder in listing order; empty when it cannot be read.
std::vector<Entry> list_folder(const std::string& dir) {
  std::vector<Entry> entries;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return entries;
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    Entry entry{name, false, false};
    if (stat((dir + "/" + name).c_str(), &st) == 0) {
      entry.folder = S_ISDIR(st.st_mode);
      entry.file = S_ISREG(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  closedir(d);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return listing_order(a.name, b.name); });
  return entries;
}

// The entry of `dir` named `name` without regard to case. An entry of exactly that name comes
// first, so that of two names differing only in case the one written is taken.
std::optional<Entry> find_entry(const std::string& dir, std::string_view name) {
  std::optional<Entry> found;
  for (Entry& e : list_folder(dir)) {
    if (e.name == name) return e;
    if (!found && same_name(e.name, name)) found = e;
  }
  return found;
}

enum class Miss { none, bad_path, escapes, no_folder, no_entry };

// A path of the batch file brought to a path of this machine: every folder named in it looked
// up without regard to case; the last part looked up too, and kept as written when missing.
struct Located {
  Miss miss = Miss::none;
  std::string folder;  // the folder that holds the last part, e.g. "./kobrast"
  std::string name;    // the last part: the name found, or as written
  std::string shown;   // the folder part as written, with its "\" ("sub\"), for copy's listing
  bool exists = false;
  bool is_folder = false;
  bool is_file = false;
  std::string path() const { return folder + "/" + name; }
};

// Walks the folders of `parts` from the current folder; nothing when one is missing.
std::optional<std::string> walk_folders(const std::vector<std::string>& parts, std::size_t count) {
  std::string dir = ".";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& p = parts[i];
    if (p == "." || p == "..") {
      dir += "/" + p;
      continue;
    }
    std::optional<Entry> e = find_entry(dir, p);
    if (!e || !e->folder) return std::nullopt;
    dir += "/" + e->name;
  }
  return dir;
}

Located locate(std::string_view written) {
  Located r;
  PathParts pp = split_path(written);
  if (pp.rooted || pp.has_slash || pp.parts.empty()) {
    r.miss = Miss::bad_path;
    return r;
  }
  if (level + climb(pp.parts).lowest < 0) {
    r.miss = Miss::escapes;
    return r;
  }
  std::optional<std::string> dir = walk_folders(pp.parts, pp.parts.size() - 1);
  if (!dir) {
    r.miss = Miss::no_folder;
    return r;
  }
  r.folder = *dir;
  std::size_t cut = written.rfind('\\');
  r.shown = cut == std::string_view::npos ? "" : std::string(written.substr(0, cut + 1));
  const std::string& last = pp.parts.back();
  if (last == "." || last == "..") {
    r.name = last;
    r.exists = r.is_folder = true;
    return r;
  }
  if (std::optional<Entry> e = find_entry(r.folder, last)) {
    r.name = e->name;
    r.exists = true;
    r.is_folder = e->folder;
    r.is_file = e->file;
  } else {
    r.name = last;
    r.miss = Miss::no_entry;
  }
  return r;
}

// Paths that the layer does not follow at all: the message, and true.
bool refused(Miss miss, std::string_view written) {
  if (miss == Miss::bad_path) {
    complain("batrun: only relative paths with \"\\\" between folders are supported: " + std::string(written));
  } else if (miss == Miss::escapes) {
    complain("batrun: the path leads out of the folder tree of this run: " + std::string(written));
  } else {
    return false;
  }
  return true;
}

// The regular files of `loc.folder` that the last part of the path takes: all that match it when
// it holds "*" or "?", else the one file of that name.
std::vector<std::string> matching_files(const Located& loc, std::string_view written) {
  std::vector<std::string> names;
  std::string pattern = split_path(written).parts.back();
  if (has_wildcard(pattern)) {
    for (const Entry& e : list_folder(loc.folder)) {
      if (e.file && wildcard_match(pattern, e.name)) names.push_back(e.name);
    }
  } else if (loc.is_file) {
    names.push_back(loc.name);
  }
  return names;
}

// Opens `path` only as a regular file (or, with O_CREAT, as a new one). O_NONBLOCK keeps the open
// of a FIFO from waiting for a reader or writer that never comes, and the test is made on the
// open descriptor, so that nothing can be put in the file's place between a look and the open.
// -1 with errno set when the open fails; kNotRegular when something else than a regular file is
// there.
constexpr int kNotRegular = -2;

int open_regular(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kNotRegular;
  }
  (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A descriptor closed when it goes out of scope.
struct ClosedAtEnd {
  int fd;
  ~ClosedAtEnd() {
    if (fd >= 0) close(fd);
  }
};

void complain_not_regular(std::string_view shown) {
  complain("batrun: only a regular file or a new one can be written: " + std::string(shown));
}

// ---- copy ----------------------------------------------------------------------------------

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = file_calls().write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// The copy being written beside its destination: removed again unless it took the destination's
// place, so that a failure at any step, or an exception on the way, leaves nothing behind.
class PartialCopy {
 public:
  PartialCopy() = default;
  PartialCopy(const PartialCopy&) = delete;
  PartialCopy& operator=(const PartialCopy&) = delete;
  ~PartialCopy() {
    if (!path.empty()) (void)unlink(path.c_str());
  }
  ClosedAtEnd file{-1};
  std::string path;  // empty once it has taken the destination's place
};

// Where a copy onto `to` must land: `to` itself, or the file that a symbolic link `to` leads to,
// so that a link stays a link and its file receives the copy, as when the file is written through
// the link. An existing destination must be a regular file that may be written: it is opened for
// writing (and left as it is) to ask, so that a read-only file is refused as a write would be.
// The message is given and nothing returned when it may not be written.
std::optional<std::string> landing_place(const std::string& to, struct stat& existing, bool& exists) {
  struct stat link {};
  exists = lstat(to.c_str(), &link) == 0;
  if (!exists) return to;
  const int fd = open_regular(to, O_WRONLY);
  if (fd < 0) {
    if (fd == kNotRegular) {
      complain_not_regular(to);
    } else {
      complain_errno("cannot write", to, errno);
    }
    return std::nullopt;
  }
  const bool known = fstat(fd, &existing) == 0;
  close(fd);
  if (!known) {
    complain_errno("cannot write", to, errno);
    return std::nullopt;
  }
  if (!S_ISLNK(link.st_mode)) return to;
  char* real = realpath(to.c_str(), nullptr);
  if (real == nullptr) {
    complain_errno("cannot write", to, errno);
    return std::nullopt;
  }
  std::string place(real);
  std::free(real);
  return place;
}

// Copies the bytes and the permission bits (the program files that the run batch file copies in
// from "sub" must stay executable). The destination is either the whole copy or exactly as it
// was: the bytes go to a new file beside it, under a name that no batch file can write (it holds
// blanks, which end a name on a batch line), and that file takes the destination's place by a
// rename only once its last byte is written and on disk. A destination that existed keeps its
// owner where the system lets batrun give it.
bool copy_bytes(const std::string& from, const std::string& to) {
  int in = open_regular(from, O_RDONLY);
  if (in < 0) {
    if (in == kNotRegular) {
      complain(kNoFile);
    } else {
      complain_errno("cannot read", from, errno);
    }
    return false;
  }
  const ClosedAtEnd input{in};
  struct stat source {};
  if (fstat(in, &source) != 0) {
    complain_errno("cannot read", from, errno);
    return false;
  }
  struct stat existing {};
  bool exists = false;
  const std::optional<std::string> place = landing_place(to, existing, exists);
  if (!place) return false;

  PartialCopy copy;
  const std::size_t cut = place->rfind('/');
  std::string templ = place->substr(0, cut + 1) + ".batrun copy XXXXXX";
  copy.file.fd = file_calls().make_temporary(templ.data());
  if (copy.file.fd < 0) {
    complain_errno("cannot write", to, errno);
    return false;
  }
  copy.path = templ;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = file_calls().read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      complain_errno("cannot read", from, errno);
      return false;
    }
    if (n == 0) break;
    if (!write_all(copy.file.fd, buf.data(), static_cast<std::size_t>(n))) {
      complain_errno("cannot write", to, errno);
      return false;
    }
  }
  if (exists) (void)fchown(copy.file.fd, existing.st_uid, existing.st_gid);
  (void)fchmod(copy.file.fd, source.st_mode & 07777);
  if (file_calls().fsync(copy.file.fd) != 0) {
    complain_errno("cannot write", to, errno);
    return false;
  }
  const int fd = copy.file.fd;
  copy.file.fd = -1;
  if (file_calls().close(fd) != 0 || file_calls().rename(copy.path.c_str(), place->c_str()) != 0) {
    complain_errno("cannot write", to, errno);
    return false;
  }
  copy.path.clear();
  return true;
}

void report_copied(int n) { say("        " + std::to_string(n) + " file(s) copied.\n"); }

void run_copy(const CommandParts& cmd) {
  if (cmd.words.size() < 2 || cmd.words.size() > 3) {
    complain(kSyntax);
    return;
  }
  const std::string& src_text = cmd.words[1];
  Located src = locate(src_text);
  if (refused(src.miss, src_text)) {
    report_copied(0);
    return;
  }
  if (src.miss == Miss::no_folder) {
    complain(kNoPath);
    report_copied(0);
    return;
  }
  const bool listing = has_wildcard(split_path(src_text).parts.back());
  std::vector<std::string> sources = matching_files(src, src_text);
  if (sources.empty()) {
    complain(kNoFile);
    report_copied(0);
    return;
  }

  // The destination: a folder (the current one when none is given) or one file.
  std::string dest_folder = ".";
  std::optional<std::string> dest_file;
  if (cmd.words.size() == 3) {
    const std::string& dest_text = cmd.words[2];
    if (has_wildcard(dest_text)) {
      complain("batrun: \"*\" and \"?\" are not supported in the destination of copy: " + dest_text);
      report_copied(0);
      return;
    }
    Located dest = locate(dest_text);
    if (refused(dest.miss, dest_text)) {
      report_copied(0);
      return;
    }
    if (dest.miss == Miss::no_folder) {
      complain(kNoPath);
      report_copied(0);
      return;
    }
    if (dest.is_folder) {
      dest_folder = dest.path();
    } else if (dest.exists && !dest.is_file) {
      complain_not_regular(dest_text);
      report_copied(0);
      return;
    } else {
      dest_file = dest.path();
      if (sources.size() > 1) {
        complain("batrun: several files cannot be copied into the one file " + dest_text);
        report_copied(0);
        return;
      }
    }
  }

  int copied = 0;
  for (const std::string& name : sources) {
    if (listing) say(src.shown + name + "\n");
    const std::string from = src.folder + "/" + name;
    std::string to;
    if (dest_file) {
      to = *dest_file;
    } else {
      // A file of that name in any case of letters is replaced under its own name.
      std::optional<Entry> existing = find_entry(dest_folder, name);
      if (existing && existing->folder) {
        complain("batrun: a folder stands in the way of " + name);
        continue;
      }
      if (existing && !existing->file) {
        complain_not_regular(existing->name);
        continue;
      }
      to = dest_folder + "/" + (existing ? existing->name : name);
    }
    if (same_file(from, to)) {
      complain("The file cannot be copied onto itself.");
      continue;
    }
    if (copy_bytes(from, to)) ++copied;
  }
  report_copied(copied);
}

// ---- del -----------------------------------------------------------------------------------

void run_del(const CommandParts& cmd) {
  if (cmd.words.size() < 2) {
    complain(kSyntax);
    return;
  }
  for (std::size_t i = 1; i < cmd.words.size(); ++i) {
    const std::string& text = cmd.words[i];
    Located loc = locate(text);
    if (refused(loc.miss, text)) {
      continue;
    }
    if (loc.miss == Miss::no_folder) {
      complain(kNoPath);
      continue;
    }
    const std::string last = split_path(text).parts.back();
    // cmd asks before it empties a folder; no batch file of the toolkit does that, so it is
    // refused rather than asked about in the middle of a run.
    if (takes_every_name(last)) {
      complain("batrun: deleting every file of a folder is refused: " + text);
      continue;
    }
    if (!has_wildcard(last) && loc.is_folder) {
      complain("batrun: del deletes files, not folders: " + text);
      continue;
    }
    std::vector<std::string> names = matching_files(loc, text);
    if (names.empty()) {
      complain("Could Not Find " + text);
      continue;
    }
    for (const std::string& name : names) {
      const std::string path = loc.folder + "/" + name;
      if (unlink(path.c_str()) != 0) complain_errno("cannot delete", path, errno);
    }
  }
}

// ---- cd ------------------------------------------------------------------------------------

void run_cd(const std::string& target) {
  if (target.empty()) {
    if (const std::optional<std::string> cwd = current_folder()) say(*cwd + "\n");
    return;
  }
  PathParts pp = split_path(target);
  const Climb moves = climb(pp.parts);
  Miss miss = Miss::none;
  if (pp.rooted || pp.has_slash) {
    miss = Miss::bad_path;
  } else if (level + moves.lowest < 0) {
    miss = Miss::escapes;
  }
  if (refused(miss, target)) return;
  std::optional<std::string> dir = walk_folders(pp.parts, pp.parts.size());
  if (!dir) {
    complain(kNoPath);
    return;
  }
  if (chdir(dir->c_str()) != 0) {
    complain_errno("cannot change to", target, errno);
    return;
  }
  level += moves.net;
}

// ---- programs ------------------------------------------------------------------------------

// How a program that started ended, when it failed: an exit code other than 0, or a signal.
void note_end(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  fail_line(WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                              : "ended by signal " + std::to_string(WTERMSIG(status)));
}

void complain_unknown(const std::string& name) {
  complain("'" + name + "' is not recognized as an internal or external command,\noperable program or batch file.");
}

// Opens the "<" and ">" files in the order written; the last of each kind is the one used.
// The paths of the ">" files it makes new go to `created`. On a failure the message is given,
// everything opened is closed and false returned.
bool open_redirects(const std::vector<Redirect>& redirects, int& in_fd, int& out_fd,
                    std::vector<std::string>& created) {
  auto replace = [](int& slot, int fd) {
    if (slot >= 0) close(slot);
    slot = fd;
  };
  for (const Redirect& r : redirects) {
    Located loc = locate(r.target);
    if (loc.miss == Miss::bad_path || loc.miss == Miss::escapes) {
      refused(loc.miss, r.target);
    } else if (loc.miss == Miss::no_folder) {
      complain(kNoPath);
    } else if (r.kind == RedirectKind::input) {
      const int fd = loc.is_file ? open_regular(loc.path(), O_RDONLY) : kNotRegular;
      if (fd >= 0) {
        replace(in_fd, fd);
        continue;
      }
      if (fd == kNotRegular) {
        complain(kNoFile);
      } else {
        complain_errno("cannot read", r.target, errno);
      }
    } else if (loc.is_folder) {
      complain("Access is denied.");
    } else {
      const int flags = O_WRONLY | O_CREAT | (r.kind == RedirectKind::append ? O_APPEND : O_TRUNC);
      const int fd = loc.exists && !loc.is_file ? kNotRegular : open_regular(loc.path(), flags);
      if (fd >= 0) {
        if (!loc.exists) created.push_back(loc.path());
        replace(out_fd, fd);
        continue;
      }
      if (fd == kNotRegular) {
        complain_not_regular(r.target);
      } else {
        complain_errno("cannot write", r.target, errno);
      }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_fd >= 0) close(out_fd);
    in_fd = out_fd = -1;
    return false;
  }
  return true;
}

// Starts the program of the line and waits for its end; false when it did not start.
bool run_program(const CommandParts& cmd) {
  const std::string& name = cmd.words[0];
  // A program starts from the current folder or a folder below it, never from one above.
  const std::vector<std::string> parts = split_path(name).parts;
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) {
    complain("batrun: a program starts only from the current folder or a folder below it: " + name);
    return false;
  }
  // Only a program file named in the batch file is started, never one found on the PATH.
  Located prog = locate(name);
  if (prog.miss != Miss::none || !prog.is_file || has_wildcard(name)) {
    complain_unknown(name);
    return false;
  }
  const std::string path = prog.path();
  // A program that cannot start leaves no ">" file behind: whether it may be executed is asked
  // before any redirection is opened, and the files that the line made are removed again when the
  // start fails all the same (a file in no format the system can run, say).
  if (access(path.c_str(), X_OK) != 0) {
    complain_errno("cannot start", name, errno);
    return false;
  }
  int in_fd = -1;
  int out_fd = -1;
  std::vector<std::string> created;
  const auto remove_created = [&created] {
    for (const std::string& p : created) (void)unlink(p.c_str());
  };
  if (!open_redirects(cmd.redirects, in_fd, out_fd, created)) {
    remove_created();
    return false;
  }

  std::vector<char*> argv;
  for (const std::string& w : cmd.words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  // The child reports a failed exec through this pipe; it closes unread when the exec succeeds.
  int start_error = 0;
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    start_error = errno;
  } else {
    flush_out();
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
      signal(SIGPIPE, sigpipe_at_start);
      signal(SIGXFSZ, sigxfsz_at_start);
      if ((in_fd < 0 || dup2(in_fd, 0) >= 0) && (out_fd < 0 || dup2(out_fd, 1) >= 0)) {
        execv(path.c_str(), argv.data());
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
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (start_error == 0) note_end(status);
    }
    close(report[0]);
    if (report[1] >= 0) close(report[1]);
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (start_error != 0) {
    remove_created();
    complain_errno("cannot start", name, start_error);
    return false;
  }
  return true;
}

// "cd.." and "cd\x" need no blank after "cd"; the rest of the word is then the folder.
std::optional<std::string> glued_cd(const std::string& word) {
  if (word.size() > 2 && same_name(word.substr(0, 2), "cd") && (word[2] == '.' || word[2] == '\\')) {
    return word.substr(2);
  }
  return std::nullopt;
}

// A batch file may start batrun on another batch file, or on itself; past a few levels the run is
// refused, so that a batch file that starts itself comes to an end. Each run passes its own depth
// to the programs it starts in the environment variable BATRUN_DEPTH, and the top of its folder
// tree in BATRUN_TREE: a run started by a run keeps the outer run's tree, wherever it starts in it.
constexpr int kMaxDepth = 8;
const char* const kDepthVariable = "BATRUN_DEPTH";
const char* const kTreeVariable = "BATRUN_TREE";

// How many batrun runs enclose this one: 0 without the variable, or when it holds anything else
// than digits (it is batrun's own; nobody else sets it).
int enclosing_runs() {
  const char* text = std::getenv(kDepthVariable);
  if (text == nullptr || *text == '\0') return 0;
  int n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = std::min(n * 10 + (*p - '0'), kMaxDepth);
  }
  return n;
}

// The top of this run's tree, and `level` set to how far below it the current folder lies. The
// outermost run takes the folder above its own; a nested run takes the enclosing run's, and is
// refused (nothing) when it was started outside that tree. A message is given on a refusal.
std::optional<std::string> settle_tree(bool nested, const std::string& written) {
  const std::optional<std::string> here = current_folder();
  if (!here) {
    complain_errno("cannot find the current folder for", written, errno);
    return std::nullopt;
  }
  const char* outer = nested ? std::getenv(kTreeVariable) : nullptr;
  if (outer == nullptr || outer[0] != '/') {
    if (*here == "/") {
      level = 0;
      return *here;
    }
    level = 1;
    const std::size_t cut = here->rfind('/');
    return cut == 0 ? std::string("/") : here->substr(0, cut);
  }
  const std::string top(outer);
  const std::string prefix = top == "/" ? top : top + "/";
  if (*here != top && here->compare(0, prefix.size(), prefix) != 0) {
    complain("batrun: the batch file lies outside the folder tree of the run that started it: " + written);
    return std::nullopt;
  }
  // One level for each "/" from the one that ends the top on.
  level = *here == top ? 0 : static_cast<int>(std::count(here->begin() + static_cast<std::ptrdiff_t>(prefix.size() - 1),
                                                         here->end(), '/'));
  return top;
}

// ---- the lines of a run ----------------------------------------------------------------------

// A batch file is read whole before its first line runs. The toolkit's largest, "cyclix.bat" of
// 9999 locations with 20 run lengths, holds about 2 MB in lines of about 120 characters; cmd takes
// lines of at most 8191 characters. A batch file or line beyond these caps is refused whole.
constexpr std::size_t kMaxBatchBytes = std::size_t{1} << 24;
constexpr std::size_t kMaxLineLength = 8191;

// Reads the batch file `name` into `text`; false, with the message given, when it cannot be read
// or is beyond the caps.
bool read_batch_file(const std::string& name, std::string& text) {
  const int fd = open_regular(name, O_RDONLY);
  if (fd < 0) {
    if (fd == kNotRegular) errno = EINVAL;
    complain_errno("cannot read the batch file", name, errno);
    return false;
  }
  const ClosedAtEnd closer{fd};
  const std::string too_large =
      "batrun: the batch file " + name + " is larger than " + std::to_string(kMaxBatchBytes) + " bytes and is not run";
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    complain_errno("cannot read the batch file", name, errno);
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxBatchBytes) {
    complain(too_large);
    return false;
  }
  // One byte more than the file holds is asked for, so that a file that grew since shows; it may
  // grow up to one byte beyond the cap.
  text.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      if (got > kMaxBatchBytes) break;
      text.resize(std::min(2 * got, kMaxBatchBytes + 1));
    }
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      complain_errno("cannot read the batch file", name, errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxBatchBytes) {
    complain(too_large);
    return false;
  }
  text.resize(got);
  std::string_view rest = text;
  std::string line;
  for (std::size_t number = 1; next_line(rest, line); ++number) {
    if (line.size() > kMaxLineLength) {
      complain("batrun: line " + std::to_string(number) + " of " + name + " is longer than " +
               std::to_string(kMaxLineLength) + " characters; the batch file is not run");
      return false;
    }
  }
  return true;
}

// What a line is, as the run's last line counts them: a program that started, a copy, del or cd
// command, or a line that ran nothing (refused, or a program not found or not started).
enum class Kind { program, copy, del, cd, not_run };
constexpr int kKinds = 5;

struct Tally {
  int taken[kKinds] = {};
  int failed[kKinds] = {};
  std::string first;  // the first failing line, quoted, and why it failed
};
Tally tally;

void count_line(Kind kind, std::string_view line) {
  const int k = static_cast<int>(kind);
  ++tally.taken[k];
  if (!line_outcome.failed) return;
  ++tally.failed[k];
  if (tally.first.empty()) tally.first = "\"" + std::string(line) + "\" (" + line_outcome.why + ")";
}

// The last line of a run in which a line failed: how many of each kind failed, and the first.
// `batrun: 2 of 30000 programs failed, 1 of 2 copy commands failed; the first: "..." (exit code 12)`
std::string summary() {
  const char* const nouns[kKinds][2] = {
      {" program", " programs"}, {" copy command", " copy commands"}, {" del command", " del commands"},
      {" cd command", " cd commands"}, {" line", " lines"}};
  std::string parts;
  for (int k = 0; k < kKinds; ++k) {
    const int failed = tally.failed[k];
    if (failed == 0) continue;
    if (!parts.empty()) parts += ", ";
    if (k == static_cast<int>(Kind::not_run)) {
      parts += std::to_string(failed) + nouns[k][failed == 1 ? 0 : 1] + " not run";
    } else {
      parts += std::to_string(failed) + " of " + std::to_string(tally.taken[k]) + nouns[k][tally.taken[k] == 1 ? 0 : 1] +
               " failed";
    }
  }
  return parts.empty() ? parts : "batrun: " + parts + "; the first: " + tally.first;
}

Kind run_line(std::string_view line) {
  // Every name and argument goes to the system as a C string, which a NUL byte would cut short
  // ("copy a b<NUL>c" would make "b").
  if (line.find('\0') != std::string_view::npos) {
    complain("batrun: a line holding a NUL byte is refused");
    return Kind::not_run;
  }
  CommandParts cmd = split_command(line);
  if (!cmd.error.empty()) {
    complain("batrun: " + cmd.error + ": " + std::string(line));
    return Kind::not_run;
  }
  if (cmd.words.empty()) {
    complain(kSyntax);
    return Kind::not_run;
  }
  const std::string& verb = cmd.words[0];
  std::optional<std::string> cd_target = glued_cd(verb);
  const bool is_cd = cd_target || same_name(verb, "cd");
  const Kind kind = is_cd                      ? Kind::cd
                    : same_name(verb, "copy") ? Kind::copy
                    : same_name(verb, "del")  ? Kind::del
                                              : Kind::program;
  if (kind != Kind::program && !cmd.redirects.empty()) {
    complain("batrun: \"<\" and \">\" are supported for programs only: " + std::string(line));
    return kind;
  }
  if (cd_target) {
    if (cmd.words.size() > 1) {
      complain(kSyntax);
    } else {
      run_cd(*cd_target);
    }
  } else if (is_cd) {
    if (cmd.words.size() > 2) {
      complain(kSyntax);
    } else {
      run_cd(cmd.words.size() == 2 ? cmd.words[1] : "");
    }
  } else if (kind == Kind::copy) {
    run_copy(cmd);
  } else if (kind == Kind::del) {
    run_del(cmd);
  } else if (!run_program(cmd)) {
    return Kind::not_run;
  }
  return kind;
}

}  // namespace

FileCalls& file_calls() {
  static FileCalls calls{
      [](int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); },
      [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); },
      [](char* templ) { return ::mkostemp(templ, O_CLOEXEC); },
      [](int fd) { return ::fsync(fd); },
      [](int fd) { return ::close(fd); },
      [](const char* from, const char* to) { return ::rename(from, to); },
  };
  return calls;
}

bool prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is taken, which is `fd` itself: those below it are open.
    const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got < 0) return false;
    if (got != fd) {
      (void)dup2(got, fd);
      close(got);
    }
  }
  sigpipe_at_start = signal(SIGPIPE, SIG_IGN);
  if (sigpipe_at_start == SIG_ERR) sigpipe_at_start = SIG_DFL;
  // Under a file-size limit a write beyond it fails with an error that batrun reports, instead of
  // ending batrun in the middle of a copy.
  sigxfsz_at_start = signal(SIGXFSZ, SIG_IGN);
  if (sigxfsz_at_start == SIG_ERR) sigxfsz_at_start = SIG_DFL;
  return true;
}

void run_command(std::string_view line) {
  line_outcome = {};
  count_line(run_line(line), line);
}

int run_batch_file(std::string_view name) {
  const std::string written(name);
  const int enclosing = enclosing_runs();
  const int depth = enclosing + 1;
  if (depth > kMaxDepth) {
    complain("batrun: batch files nested more than " + std::to_string(kMaxDepth) + " deep are refused: " + written);
    return 1;
  }
  (void)setenv(kDepthVariable, std::to_string(depth).c_str(), 1);
  if (written.empty() || written.find_first_of("/\\") != std::string::npos) {
    complain("batrun: give the name of a batch file of the current folder: " + written);
    return 1;
  }
  const std::optional<std::string> top = settle_tree(enclosing > 0, written);
  if (!top) return 1;
  (void)setenv(kTreeVariable, top->c_str(), 1);
  std::optional<Entry> entry = find_entry(".", written);
  if ((!entry || !entry->file) && written.find('.') == std::string::npos) entry = find_entry(".", written + ".bat");
  if (!entry || !entry->file) {
    complain("batrun: no batch file " + written + " in this folder");
    return 1;
  }
  std::string text;
  if (!read_batch_file(entry->name, text)) return 1;
  std::string_view rest = text;
  std::string raw;
  while (next_line(rest, raw)) {
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == ':') continue;
    std::string echo = "\n";
    echo += folder_label();
    echo += '>';
    echo += line;
    echo += '\n';
    say(echo);
    run_command(line);
  }
  flush_out();
  if (const std::string last = summary(); !last.empty()) complain(last);
  if (out_error != 0) {
    complain("batrun: cannot write standard output: " + std::string(std::strerror(out_error)));
    return 1;
  }
  return 0;
}

}  // namespace dtk::batch
