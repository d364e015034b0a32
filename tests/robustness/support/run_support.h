// In-process runs for the robustness tests and the fuzz targets: a scratch folder, whole-folder
// snapshots, a run of a body through the end-of-run frame with its standard streams captured, and
// the invariants that every run of the frame must keep, whatever its input.
//
// Nothing here uses GoogleTest, so the fuzz targets (built with clang and libFuzzer) share it with
// the tests of `make test`.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dtk::robust {

// What the frame writes to standard error after every run.
extern const std::string kPause;

// Makes a fresh temporary folder the working folder for the life of the object, and removes it at
// the end.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return path_; }
  // Makes the folder the working folder again (several folders may live in one process).
  void enter() const;
  // Removes every file of the folder (a fuzz target reuses one folder for all its runs).
  void clear() const;

 private:
  std::string path_;
  std::string previous_;
};

using Files = std::map<std::string, std::string>;

void put_file(const std::string& name, std::string_view content);
std::optional<std::string> read_file(const std::string& name);
// Every regular file of the working folder by name.
Files snapshot();
// Writes each file of `files` into the working folder.
void put_files(const Files& files);

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs a body through the frame with standard input from `input` and standard output and error
// captured. The three streams are memory files made once and reused, so a fuzz target pays for no
// file creation per run.
class Runner {
 public:
  Runner();
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  Outcome run(const std::function<void()>& body, std::string_view input = {});

 private:
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// The lines, each followed by CR LF.
std::string crlf(const std::vector<std::string>& lines);

// What the frame must always do, whatever the input: an exit code of 0, 4, 8, 12 or 16; standard
// error that ends with the pause and holds nothing else after a normal end; after a failure, one
// message of a known form with the lines that follow it, and the exit code that belongs to it.
// A message of the frame's internal failure (a program fault, or no memory) breaks the invariants
// too: no input may cause one. Returns what is wrong, or an empty text.
std::string frame_violation(const Outcome& o);

// The lines of standard error before the pause (empty when the error stream breaks its form).
std::vector<std::string> message_lines(const std::string& err);

// Aborts with a report on standard error (a finding for libFuzzer), or, when a test has installed a
// handler, hands the report to it.
[[noreturn]] void violation(const std::string& what);
void set_violation_handler(std::function<void(const std::string&)> handler);

}  // namespace dtk::robust
