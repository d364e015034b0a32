// batrun started by hand: the launcher of the batrun tests.
#include "batrun_cases.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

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

// Starts batrun as the shell of the user would (SIGPIPE and SIGXFSZ as by default), with what
// `how` says, and waits for its end.
[[noreturn]] void start_batrun(const Launch& how, const fs::path& root, int pipe_out) {
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  int fds[3] = {open((root / "io/stdin").c_str(), O_RDONLY),
                open((root / "io/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                open((root / "io/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
  if (how.out == Std::broken_pipe) fds[1] = pipe_out;
  const Std kinds[3] = {how.in, how.out, how.err};
  for (int fd = 1; fd < 3; ++fd) {
    if (kinds[fd] != Std::full) continue;
    close(fds[fd]);
    fds[fd] = open("/dev/full", O_WRONLY);
  }
  if (chdir((root / "tree" / how.folder).c_str()) != 0) _exit(126);
  for (int fd = 0; fd < 3; ++fd) {
    if (kinds[fd] != Std::closed) dup2(fds[fd], fd);
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (kinds[fd] == Std::closed) close(fd);
  }
  for (int fd : fds) {
    if (fd > 2) close(fd);
  }
  const std::pair<int, rlim_t> limits[] = {{RLIMIT_FSIZE, how.file_size_limit}, {RLIMIT_AS, how.memory_limit}};
  for (const auto& [resource, value] : limits) {
    const rlimit limit{value, value};
    if (value > 0 && setrlimit(resource, &limit) != 0) _exit(126);
  }
  for (const auto& [name, value] : how.env) {
    std::string v = value;
    for (std::size_t at; (at = v.find("@TREE@")) != std::string::npos;) v.replace(at, 6, (root / "tree").string());
    setenv(name.c_str(), v.c_str(), 1);
  }
  const std::string exe = dtk::testing::program_path("batrun");
  execl(exe.c_str(), "batrun", how.batch.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Waits until a partial copy appears in the folder that `watch` watches and sends `sig` to `pid`
// then; false when batrun ended first. Batrun is not reaped here.
bool signal_on_partial_copy(int watch, pid_t pid, int sig) {
  alignas(inotify_event) char events[4096];
  for (;;) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->len > 0 && std::string(e->name).rfind(".batrun copy ", 0) == 0) {
          kill(pid, sig);
          return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return false;
    }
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
  for (const auto& [name, mode] : how.modes) chmod((root / "tree" / name).c_str(), mode);
  for (const auto& [name, size] : how.sparse_files) {
    put(root / "tree" / name, "");
    fs::resize_file(root / "tree" / name, static_cast<std::uintmax_t>(size));
  }
  put(root / "io/stdin", "");
  int pipe_fds[2] = {-1, -1};
  if (how.out == Std::broken_pipe) {
    EXPECT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
  }
  int watch = -1;
  if (how.signal_on_partial != 0) {
    watch = inotify_init1(IN_CLOEXEC);
    EXPECT_GE(inotify_add_watch(watch, (root / "tree" / how.partial_folder).c_str(), IN_CREATE), 0);
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (how.small_disk.empty()) start_batrun(how, root, pipe_fds[1]);
    // The small file system lives only as long as this process: its files are laid, batrun runs
    // on them, and what they are after the run is copied out beside the tree.
    const fs::path disk = root / "tree" / how.small_disk;
    fs::create_directories(disk);
    if (!mount_small_disk(disk)) _exit(125);
    for (const auto& [name, content] : how.small_disk_files) put(disk / name, content);
    const pid_t run = fork();
    if (run == 0) start_batrun(how, root, pipe_fds[1]);
    int status = 0;
    waitpid(run, &status, 0);
    for (const auto& [name, content] : regular_files(disk)) put(root / "disk-after" / name, content);
    std::ofstream(root / "io/status") << status;
    _exit(0);
  }
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  if (watch >= 0) {
    r.signal_sent = signal_on_partial_copy(watch, pid, how.signal_on_partial);
    close(watch);
  }
  waitpid(pid, &r.status, 0);
  if (!how.small_disk.empty()) {
    r.skipped = WIFEXITED(r.status) && WEXITSTATUS(r.status) == 125;
    std::istringstream(read_file(root / "io/status")) >> r.status;
  }
  r.out = read_file(root / "io/stdout");
  r.err = read_file(root / "io/stderr");
  for (const auto& [name, size] : how.sparse_files) fs::remove(root / "tree" / name);
  for (const auto& [name, mode] : how.modes) {
    struct stat st {};
    if (stat((root / "tree" / name).c_str(), &st) == 0) r.modes[name] = st.st_mode & 07777;
  }
  r.files = regular_files(root / "tree");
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
