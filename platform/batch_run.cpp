#include "batch_run.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "batch_text.h"
#include "copy.h"
#include "programs.h"

namespace dtk::batch {

namespace {

// Past a few levels a nested run is refused, so that a batch file that starts itself comes to an
// end.
constexpr int kMaxDepth = 8;

// The exit code of a run in which a line failed, once every line has been taken: a shell or script
// that started it sees the failure ("batrun cyclix.bat && batrun copycalcselect.bat" stops), and a
// run that started it counts it as a failed program and quotes its line.
constexpr int kLineFailed = 3;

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

// A batch file is read whole before its first line runs. The toolkit's largest, "cyclix.bat" of
// 9999 locations with 20 run lengths, holds about 2 MB in lines of about 120 characters; cmd takes
// lines of at most 8191 characters. A batch file or line beyond these caps is refused whole.
constexpr std::size_t kMaxBatchBytes = std::size_t{1} << 24;
constexpr std::size_t kMaxLineLength = 8191;

// Reads the batch file `name` (at `path`) into `text`; false, with the message given, when it
// cannot be read or is beyond the caps.
bool read_batch_file(Console& console, const std::string& path, const std::string& name, std::string& text) {
  Descriptor file(open_regular(path, O_RDONLY));
  if (file.get() < 0) {
    if (file.get() == kNotRegular) errno = EINVAL;
    file.take();
    console.complain_errno("cannot read the batch file", name, errno);
    return false;
  }
  const std::string too_large =
      "batrun: the batch file " + name + " is larger than " + std::to_string(kMaxBatchBytes) + " bytes and is not run";
  struct stat st {};
  if (file_calls().fstat(file.get(), &st) != 0) {
    console.complain_errno("cannot read the batch file", name, errno);
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxBatchBytes) {
    console.complain(too_large);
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
    const ssize_t n = file_calls().read(file.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      console.complain_errno("cannot read the batch file", name, errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxBatchBytes) {
    console.complain(too_large);
    return false;
  }
  text.resize(got);
  std::string_view rest = text;
  std::string line;
  for (std::size_t number = 1; next_line(rest, line); ++number) {
    if (line.size() > kMaxLineLength) {
      console.complain("batrun: line " + std::to_string(number) + " of " + name + " is longer than " +
                       std::to_string(kMaxLineLength) + " characters; the batch file is not run");
      return false;
    }
  }
  return true;
}

void count_line(Run& run, Kind kind, std::string_view line) {
  Tally& tally = run.tally;
  const int k = static_cast<int>(kind);
  ++tally.taken[k];
  if (!run.console.line_failed()) return;
  ++tally.failed[k];
  if (tally.first.empty()) tally.first = "\"" + std::string(line) + "\" (" + run.console.why() + ")";
}

// The last line of a run in which a line failed: how many of each kind failed, and the first.
// `batrun: 2 of 30000 programs failed, 1 of 2 copy commands failed; the first: "..." (exit code 12)`
std::string summary(const Tally& tally) {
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

// "cd.." and "cd\x" need no blank after "cd"; the rest of the word is then the folder.
std::optional<std::string> glued_cd(const std::string& word) {
  if (word.size() > 2 && same_name(word.substr(0, 2), "cd") && (word[2] == '.' || word[2] == '\\')) {
    return word.substr(2);
  }
  return std::nullopt;
}

Kind run_line(Run& run, std::string_view line) {
  Console& console = run.console;
  // Every name and argument goes to the system as a C string, which a NUL byte would cut short
  // ("copy a b<NUL>c" would make "b").
  if (line.find('\0') != std::string_view::npos) {
    console.complain("batrun: a line holding a NUL byte is refused");
    return Kind::not_run;
  }
  // A CR that does not end its line stands where a line end was meant (a file with CR-only line
  // ends reads as one line made of several) or is no part of a name: the line is not run.
  if (line.find('\r') != std::string_view::npos) {
    console.complain("batrun: a line holding a CR that does not end it is refused");
    return Kind::not_run;
  }
  CommandParts cmd = split_command(line);
  if (!cmd.error.empty()) {
    console.complain("batrun: " + cmd.error + ": " + std::string(line));
    return Kind::not_run;
  }
  if (cmd.words.empty()) {
    console.complain(kSyntax);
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
    console.complain("batrun: \"<\" and \">\" are supported for programs only: " + std::string(line));
    return kind;
  }
  if (cd_target) {
    if (cmd.words.size() > 1) {
      console.complain(kSyntax);
    } else {
      run_cd(console, run.tree, *cd_target);
    }
  } else if (is_cd) {
    if (cmd.words.size() > 2) {
      console.complain(kSyntax);
    } else {
      run_cd(console, run.tree, cmd.words.size() == 2 ? cmd.words[1] : "");
    }
  } else if (kind == Kind::copy) {
    run_copy(run, cmd);
  } else if (kind == Kind::del) {
    run_del(console, run.tree, cmd);
  } else if (!run_program(run, cmd)) {
    return Kind::not_run;
  }
  return kind;
}

void take_line(Run& run, std::string_view line) {
  run.console.start_line();
  count_line(run, run_line(run, line), line);
}

}  // namespace

bool prepare_process(SignalsAtStart& found) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (file_calls().fcntl(fd, F_GETFD, 0) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is taken, which is `fd` itself: those below it are open.
    const int got = file_calls().open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    if (got < 0) return false;
    if (got != fd) {
      (void)dup2(got, fd);
      (void)file_calls().close(got);
    }
  }
  found.pipe = signal(SIGPIPE, SIG_IGN);
  if (found.pipe == SIG_ERR) found.pipe = SIG_DFL;
  // Under a file-size limit a write beyond it fails with an error that batrun reports, instead of
  // ending batrun in the middle of a copy.
  found.file_size = signal(SIGXFSZ, SIG_IGN);
  if (found.file_size == SIG_ERR) found.file_size = SIG_DFL;
  // With SIGCHLD ignored (as a starter may leave it through exec) the system reaps every program
  // at once, and no exit code could be had: batrun waits for its programs with the default.
  found.child = signal(SIGCHLD, SIG_DFL);
  if (found.child == SIG_ERR) found.child = SIG_DFL;
  return true;
}

void run_command(std::string_view line) {
  Run run;
  if (!run.tree.settle(run.console, nullptr, nullptr, "")) return;
  take_line(run, line);
}

int run_batch_file(std::string_view name, const SignalsAtStart& signals) {
  Run run;
  run.signals = signals;
  Console& console = run.console;
  const std::string written(name);
  const int enclosing = enclosing_runs();
  run.depth = enclosing + 1;
  if (run.depth > kMaxDepth) {
    console.complain("batrun: batch files nested more than " + std::to_string(kMaxDepth) + " deep are refused: " +
                     written);
    return 1;
  }
  if (written.empty() || written.find_first_of("/\\") != std::string::npos) {
    console.complain("batrun: give the name of a batch file of the current folder: " + written);
    return 1;
  }
  if (!run.tree.settle(console, enclosing > 0 ? std::getenv(kTreeVariable) : nullptr,
                       enclosing > 0 ? std::getenv(kFolderVariable) : nullptr, written)) {
    return 1;
  }
  const std::string here = run.tree.folder();
  std::optional<Entry> entry = find_entry(here, written);
  if ((!entry || !entry->file) && written.find('.') == std::string::npos) entry = find_entry(here, written + ".bat");
  if (!entry || !entry->file) {
    console.complain("batrun: no batch file " + written + " in this folder");
    return 1;
  }
  std::string text;
  if (!read_batch_file(console, run.tree.current().child(entry->name).system, entry->name, text)) return 1;
  std::string_view rest = text;
  std::string raw;
  while (next_line(rest, raw)) {
    std::string_view line = trim(raw);
    // Empty lines and labels are passed, unless a CR in them is refused.
    if ((line.empty() || line[0] == ':') && line.find('\r') == std::string_view::npos) continue;
    std::string echo = "\n";
    echo += run.tree.label();
    echo += '>';
    echo += line;
    echo += '\n';
    console.say(echo);
    take_line(run, line);
  }
  console.flush();
  const std::string last = summary(run.tally);
  if (!last.empty()) console.complain(last);
  if (console.out_error() != 0) {
    console.complain("batrun: cannot write standard output: " + std::string(std::strerror(console.out_error())));
    return 1;
  }
  // A message or the last line lost on standard error: nobody has heard of the failures.
  if (console.err_error() != 0) return 1;
  if (!last.empty()) return kLineFailed;
  return 0;
}

}  // namespace dtk::batch
