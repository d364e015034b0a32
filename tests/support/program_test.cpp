// Program tests: the built programs run in fresh temporary folders, their results compared byte for
// byte.
#include "program_test.h"

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "folders.h"
#include "launcher.h"

namespace dtk::testing {

namespace fs = std::filesystem;

// Joins the folder held in the DTK_PROGRAM_DIR macro and name with "/".
std::string program_path(const std::string& name) { return std::string(DTK_PROGRAM_DIR) + "/" + name; }

namespace {

// A missing file reads as empty text.
std::string read_path(const fs::path& p) { return get_file(p.string()); }

void write_path(const fs::path& p, const std::string& content) {
  // Parent folders are made first so that names with subfolders, such as "sub/a.txt", can be
  // written.
  fs::create_directories(p.parent_path());
  put_file(p.string(), content);
}

std::map<std::string, std::string> files_under(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Keys are paths relative to root, such as "sub/a.txt". Only regular files are kept, so
    // folders, including empty ones, never appear in the result.
    if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = read_path(it->path());
  }
  return files;
}

// Shows a stretch of bytes with CR, LF and tabs made visible.
std::string visible(const std::string& s, std::size_t from, std::size_t n) {
  std::string v;
  for (std::size_t i = from; i < s.size() && i < from + n; ++i) {
    char c = s[i];
    if (c == '\r') v += "\\r";
    else if (c == '\n') v += "\\n";
    else if (c == '\t') v += "\\t";
    else if (static_cast<unsigned char>(c) < 32) v += "\\x" + std::to_string(static_cast<unsigned char>(c));
    else v += c;
  }
  return v;
}

}  // namespace

::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  std::size_t line = 1 + static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(i), '\n'));
  std::size_t from = i > 40 ? i - 40 : 0;
  return ::testing::AssertionFailure() << "first difference at byte " << i << " (line " << line << "), sizes "
                                       << actual.size() << " and " << expected.size() << "\n  actual:   \""
                                       << visible(actual, from, 100) << "\"\n  expected: \""
                                       << visible(expected, from, 100) << "\"";
}

// Runs three passes. Each named file must exist with the given bytes. Every other file after the
// run must have existed before with the same bytes. No file that existed before may be gone.
void RunResult::expect_files(const std::map<std::string, std::string>& changed) const {
  for (const auto& [name, content] : changed) {
    auto it = after.find(name);
    if (it == after.end()) {
      ADD_FAILURE() << "file " << name << " is missing after the run";
      continue;
    }
    EXPECT_TRUE(same_bytes(it->second, content)) << "file " << name;
  }
  for (const auto& [name, content] : after) {
    if (changed.count(name)) continue;
    auto it = before.find(name);
    if (it == before.end()) {
      ADD_FAILURE() << "file " << name << " appeared during the run";
      continue;
    }
    EXPECT_TRUE(same_bytes(content, it->second)) << "file " << name << " changed";
  }
  for (const auto& [name, content] : before) {
    if (!after.count(name)) ADD_FAILURE() << "file " << name << " vanished during the run";
  }
}

const std::string& RunResult::file(const std::string& name) const {
  // A static empty text is returned so that the reference stays valid when the file is missing.
  static const std::string none;
  auto it = after.find(name);
  if (it == after.end()) {
    ADD_FAILURE() << "file " << name << " is missing after the run";
    return none;
  }
  return it->second;
}

ProgramCase::ProgramCase(std::string program) : program_(std::move(program)) {}

// Each builder returns *this so calls can be chained. Files, executables and folders accumulate in
// call order, while stdin_text, args and working_folder replace the earlier value.
ProgramCase& ProgramCase::file(const std::string& name, std::string content) {
  files_.emplace_back(name, std::move(content));
  return *this;
}
ProgramCase& ProgramCase::executable(const std::string& name, const std::string& source) {
  executables_.emplace_back(name, source);
  return *this;
}
ProgramCase& ProgramCase::folder(const std::string& name) {
  folders_.push_back(name);
  return *this;
}
ProgramCase& ProgramCase::stdin_text(std::string text) {
  stdin_ = std::move(text);
  return *this;
}
ProgramCase& ProgramCase::args(std::vector<std::string> args) {
  args_ = std::move(args);
  return *this;
}
ProgramCase& ProgramCase::working_folder(const std::string& sub) {
  sub_ = sub;
  return *this;
}

// Steps run after the first program, in the order they were added.
ProgramCase& ProgramCase::then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

namespace {

// Runs one program in `cwd` with standard input from `stdin_text`; its standard output and error
// pass through files of `root`.
StepResult run_one(const std::string& program, const std::vector<std::string>& args, const std::string& stdin_text,
                   const fs::path& root, const fs::path& cwd, int timeout_seconds) {
  StepResult r;
  // The stdin file is rewritten for each run. The stream files live in root, outside work, so they
  // never show in the before and after snapshots.
  write_path(root / "stdin", stdin_text);
  ProgramStart start;
  start.exe = program_path(program);
  start.args = args;
  start.folder = cwd.string();
  start.in = (root / "stdin").string();
  start.out = (root / "stdout").string();
  start.err = (root / "stderr").string();
  const int status = wait_guarded(start_program(start), program, timeout_seconds);
  // After a signal, r.exit_code keeps the value it was made with, and only the failure is
  // recorded.
  if (WIFEXITED(status)) {
    r.exit_code = WEXITSTATUS(status);
  } else {
    ADD_FAILURE() << program << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
  }
  // 127 is the exit code of exec_program when execv fails.
  if (r.exit_code == 127) ADD_FAILURE() << "could not start " << start.exe;
  r.out = read_path(root / "stdout");
  r.err = read_path(root / "stderr");
  return r;
}

}  // namespace

RunResult ProgramCase::run(int timeout_seconds) const {
  RunResult r;
  fs::path root;
  try {
    // A failure to make the folder is recorded and an empty result is returned.
    root = make_temporary_folder("dtk-case");
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
    return r;
  }
  const fs::path work = root / "case";
  fs::create_directories(work);
  for (const auto& f : folders_) fs::create_directories(work / f);
  for (const auto& [name, content] : files_) write_path(work / name, content);
  for (const auto& [name, source] : executables_) {
    fs::create_directories((work / name).parent_path());
    // Each executable is copied from source and given read, write and execute for the owner and
    // read and execute for group and others, so the program under test can run it.
    fs::copy_file(source, work / name, fs::copy_options::overwrite_existing);
    fs::permissions(work / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  }
  // The before snapshot is taken after all setup and before the first program runs.
  r.before = files_under(work);

  // The first program's results go into the top-level fields; each step's results are appended to
  // steps in order.
  const StepResult first = run_one(program_, args_, stdin_, root, sub_.empty() ? work : work / sub_, timeout_seconds);
  r.exit_code = first.exit_code;
  r.out = first.out;
  r.err = first.err;
  for (const Step& step : steps_) {
    // A step's files are written before its program runs, and relative to work, not to the step's
    // working folder.
    for (const auto& [name, content] : step.files) write_path(work / name, content);
    const fs::path cwd = step.working_folder.empty() ? work : work / step.working_folder;
    r.steps.push_back(run_one(step.program, step.args, step.stdin_text, root, cwd, timeout_seconds));
  }
  // The after snapshot follows the last step, so expect_files compares the setup against the end
  // of all the runs.
  r.after = files_under(work);
  std::error_code ec;
  // The whole root is removed, stream files included, and errors are ignored.
  fs::remove_all(root, ec);
  return r;
}

}  // namespace dtk::testing
