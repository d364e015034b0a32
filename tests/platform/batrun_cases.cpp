// batrun started by hand: the launcher of the batrun tests.
#include "batrun_cases.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "launcher.h"

namespace batrun_tests {

const std::string kProbe = BATRUN_PROBE;
const std::string kMakeFifo = BATRUN_MAKE_FIFO;

std::string echo(const std::string& folder, const std::string& command) {
  return "\n" + folder + ">" + command + "\n";
}

namespace {

void put(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::map<std::string, std::string> regular_files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // A symbolic link to a file is listed under its own name (fs::relative would follow it).
    if (e.is_regular_file()) files[e.path().lexically_relative(dir).string()] = read_file(e.path());
  }
  return files;
}

// Makes `dir` a tmpfs of 64 KiB in a mount namespace of this process alone (a user namespace
// first when not root); false when the machine does not allow it.
bool mount_small_disk(const fs::path& dir) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("small", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
}

dtk::testing::Stream stream(Std kind) {
  switch (kind) {
    case Std::closed:
      return dtk::testing::Stream::closed;
    case Std::broken_pipe:
      return dtk::testing::Stream::gone_reader;
    case Std::full:
      return dtk::testing::Stream::full;
    case Std::file:
      break;
  }
  return dtk::testing::Stream::file;
}

// How batrun starts for `how` in the tree under `root`, as the shell of the user would start it.
dtk::testing::ProgramStart batrun_start(const Launch& how, const fs::path& root) {
  dtk::testing::ProgramStart start;
  start.exe = dtk::testing::program_path("batrun");
  start.argv0 = "batrun";
  start.args = {how.batch};
  start.folder = (root / "tree" / how.folder).string();
  start.in = (root / "io/stdin").string();
  start.out = (root / "io/stdout").string();
  start.err = (root / "io/stderr").string();
  start.in_kind = stream(how.in);
  start.out_kind = stream(how.out);
  start.err_kind = stream(how.err);
  start.file_size_limit = how.file_size_limit;
  start.memory_limit = how.memory_limit;
  start.ignored_signals = how.ignored_signals;
  start.as_other_user = how.as_other_user;
  for (const auto& [name, value] : how.env) {
    std::string v = value;
    for (std::size_t at; (at = v.find("@TREE@")) != std::string::npos;) v.replace(at, 6, (root / "tree").string());
    start.env.emplace_back(name, v);
  }
  return start;
}

// The name of a partial copy that has appeared in the folder that `watch` watches; empty when none
// has yet. Never waits: the hang guard calls it between its looks at batrun.
std::string partial_copy_seen(int watch) {
  alignas(inotify_event) char events[4096];
  pollfd p{watch, POLLIN, 0};
  while (poll(&p, 1, 0) > 0) {
    const ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0 && std::string(e->name).rfind(".batrun copy ", 0) == 0) return e->name;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return "";
}

// Stops `pid` and waits until it is stopped: true then, false when it ended first.
bool hold_stopped(pid_t pid) {
  if (kill(pid, SIGSTOP) != 0) return false;
  const std::string stat_file = "/proc/" + std::to_string(pid) + "/stat";
  for (;;) {
    // The state follows the command name, which ends with the last ")".
    const std::string stat = read_file(stat_file);
    const std::size_t at = stat.rfind(") ");
    if (at == std::string::npos || at + 2 >= stat.size()) return false;
    const char state = stat[at + 2];
    if (state == 'T' || state == 't') return true;
    if (state == 'Z' || state == 'X') return false;
    sched_yield();
  }
}

// Gives `path`, and all below it, to the user nobody.
void give_to_nobody(const fs::path& path) {
  EXPECT_EQ(lchown(path.c_str(), dtk::testing::kOtherUser, dtk::testing::kOtherUser), 0) << path;
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& e : fs::recursive_directory_iterator(path)) {
    EXPECT_EQ(lchown(e.path().c_str(), dtk::testing::kOtherUser, dtk::testing::kOtherUser), 0) << e.path();
  }
}

}  // namespace

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

RawRun launch(const Launch& how) {
  RawRun r;
  std::string templ = (fs::temp_directory_path() / "batrun-raw-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp";
    return r;
  }
  const fs::path root(templ);
  fs::create_directories(root / "tree" / how.folder);
  for (const auto& [name, content] : how.files) put(root / "tree" / name, content);
  for (const auto& [name, source] : how.executables) {
    fs::create_directories((root / "tree" / name).parent_path());
    fs::copy_file(source, root / "tree" / name);
    fs::permissions(root / "tree" / name, fs::perms::owner_all);
  }
  for (const auto& [name, target] : how.links) {
    fs::create_directories((root / "tree" / name).parent_path());
    fs::create_symlink(target, root / "tree" / name);
  }
  if (geteuid() == 0) {
    for (const std::string& name : how.owned_by_other) give_to_nobody(root / "tree" / name);
  }
  for (const auto& [name, mode] : how.modes) chmod((root / "tree" / name).c_str(), mode);
  for (const auto& [name, size] : how.sparse_files) {
    put(root / "tree" / name, "");
    fs::resize_file(root / "tree" / name, static_cast<std::uintmax_t>(size));
  }
  put(root / "io/stdin", "");
  dtk::testing::ProgramStart start = batrun_start(how, root);
  // The user nobody may then enter the tree and write its files; a change of owner takes away the
  // set-user-ID bit, so the modes are set again. The build folder may be closed to nobody: a copy
  // of batrun beside the tree runs for anyone.
  if (how.as_other_user && geteuid() == 0) {
    fs::copy_file(start.exe, root / "batrun");
    start.exe = (root / "batrun").string();
    give_to_nobody(root);
    for (const auto& [name, mode] : how.modes) chmod((root / "tree" / name).c_str(), mode);
  }
  int watch = -1;
  if (how.signal_on_partial != 0 || !how.read_only_on_partial.empty()) {
    watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(inotify_add_watch(watch, (root / "tree" / how.partial_folder).c_str(), IN_CREATE), 0);
  }
  pid_t pid = -1;
  if (how.small_disk.empty()) {
    pid = dtk::testing::start_program(start);
  } else {
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      // The small file system lives only as long as this process: its files are laid, batrun runs
      // on them, and what they are after the run is copied out beside the tree.
      const fs::path disk = root / "tree" / how.small_disk;
      fs::create_directories(disk);
      if (!mount_small_disk(disk)) _exit(125);
      for (const auto& [name, content] : how.small_disk_files) put(disk / name, content);
      const pid_t run = fork();
      if (run == 0) dtk::testing::exec_program(start);
      int status = 0;
      waitpid(run, &status, 0);
      for (const auto& [name, content] : regular_files(disk)) put(root / "disk-after" / name, content);
      std::ofstream(root / "io/status") << status;
      _exit(0);
    }
    setpgid(pid, pid);
  }
  bool seen = false;
  const auto meanwhile = [&] {
    if (watch < 0 || seen) return;
    const std::string partial = partial_copy_seen(watch);
    if (partial.empty()) return;
    seen = true;
    if (how.signal_on_partial != 0) r.signal_sent = kill(pid, how.signal_on_partial) == 0;
    if (!how.read_only_on_partial.empty() && hold_stopped(pid)) {
      chmod((root / "tree" / how.read_only_on_partial).c_str(), 0444);
      // Made read-only in time when the partial copy has not yet taken the file's place.
      r.made_read_only = fs::exists(root / "tree" / how.partial_folder / partial);
      kill(pid, SIGCONT);
    }
  };
  r.status = dtk::testing::wait_guarded(pid, "batrun", 120, meanwhile);
  if (watch >= 0) close(watch);
  if (!how.small_disk.empty()) {
    r.skipped = WIFEXITED(r.status) && WEXITSTATUS(r.status) == 125;
    std::istringstream(read_file(root / "io/status")) >> r.status;
  }
  r.out = read_file(root / "io/stdout");
  r.err = read_file(root / "io/stderr");
  for (const auto& [name, size] : how.sparse_files) fs::remove(root / "tree" / name);
  std::vector<std::string> watched = how.modes_after;
  for (const auto& [name, mode] : how.modes) watched.push_back(name);
  for (const std::string& name : watched) {
    struct stat st {};
    if (stat((root / "tree" / name).c_str(), &st) == 0) r.modes[name] = st.st_mode & 07777;
  }
  r.files = regular_files(root / "tree");
  for (const auto& e : fs::recursive_directory_iterator(root / "tree")) {
    if (e.is_symlink()) r.links[e.path().lexically_relative(root / "tree").string()] = fs::read_symlink(e.path());
  }
  r.tree = fs::canonical(root / "tree").string();
  if (fs::exists(root / "disk-after")) {
    for (const auto& [name, content] : regular_files(root / "disk-after")) r.files[how.small_disk + "/" + name] = content;
  }
  fs::remove_all(root);
  return r;
}

// Runs batrun on "t.bat" (`lines`) in a fresh folder holding the probe as "prog.exe"; standard
// input is empty, standard output and error go to files beside the folder unless closed.
RawRun run_with(const std::vector<std::string>& lines, Std in, Std out, Std err) {
  Launch how;
  how.files["case/t.bat"] = crlf(lines);
  how.executables["case/prog.exe"] = kProbe;
  how.in = in;
  how.out = out;
  how.err = err;
  RawRun r = launch(how);
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : r.files) {
    if (name.rfind("case/", 0) == 0) files[name.substr(5)] = content;
  }
  r.files = files;
  return r;
}

// The same files, each with the same bytes; a difference shows its place, not two whole trees.
void expect_same_files(const std::map<std::string, std::string>& actual,
                       const std::map<std::string, std::string>& expected) {
  std::vector<std::string> names_actual, names_expected;
  for (const auto& [name, content] : actual) names_actual.push_back(name);
  for (const auto& [name, content] : expected) names_expected.push_back(name);
  EXPECT_EQ(names_actual, names_expected);
  for (const auto& [name, content] : expected) {
    if (auto it = actual.find(name); it != actual.end()) {
      EXPECT_TRUE(same_bytes(it->second, content)) << name;
    }
  }
}

std::vector<bool> as_other_users() {
  if (geteuid() == 0) return {false, true};
  return {false};
}

// Lines of a series file, `count` of them, each "row N" padded to 28 characters and CR LF.
std::string rows(int count, const std::string& tag) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string row = tag + " row " + std::to_string(i);
    row.resize(28, ' ');
    text += row + "\r\n";
  }
  return text;
}


}  // namespace batrun_tests
