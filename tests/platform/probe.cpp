// A stand-in for the programs that a batch file starts (Feedix, the outside calculator, Partix).
// Each run appends one line to "probe.log" in its current folder: where its program file lies
// (folder and name), its arguments, what came on standard input and the files of the folder;
// then it writes "probe " and its argv[0] to standard output, followed by " SIGCHLD ignored" or
// " SIGCHLD default" when one argument is "--sigchld". It exits with 7 when one argument is
// "--fail", else 0.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string escaped(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\r') r += "\\r";
    else if (c == '\n') r += "\\n";
    else if (c == '\t') r += "\\t";
    else r += c;
  }
  return r;
}

std::string own_file() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "?";
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t last = path.rfind('/');
  std::size_t before = last == 0 ? 0 : path.rfind('/', last - 1);
  return path.substr(before + 1);
}

std::string folder_files() {
  std::vector<std::string> names;
  if (DIR* d = opendir(".")) {
    while (const dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (e->d_type == DT_REG && name != "probe.log") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string r;
  for (const std::string& n : names) r += (r.empty() ? "" : ",") + n;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input;
  char buf[4096];
  ssize_t n;
  while ((n = read(0, buf, sizeof buf)) > 0) input.append(buf, static_cast<std::size_t>(n));

  std::string line = own_file() + " [";
  bool fail = false;
  bool child_signal = false;
  for (int i = 0; i < argc; ++i) {
    line += (i ? "|" : "") + std::string(argv[i]);
    if (std::string(argv[i]) == "--fail") fail = true;
    if (std::string(argv[i]) == "--sigchld") child_signal = true;
  }
  line += "] in=" + escaped(input) + " files=" + folder_files() + "\n";
  int log = open("probe.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (log >= 0) {
    (void)!write(log, line.data(), line.size());
    close(log);
  }
  std::string out = "probe " + std::string(argv[0]);
  if (child_signal) {
    struct sigaction found {};
    sigaction(SIGCHLD, nullptr, &found);
    out += found.sa_handler == SIG_IGN ? " SIGCHLD ignored" : " SIGCHLD default";
  }
  out += "\n";
  (void)!write(1, out.data(), out.size());
  return fail ? 7 : 0;
}
