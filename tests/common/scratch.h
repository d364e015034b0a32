// In-process runs for the unit tests of common/: a fresh temporary working folder, and a run of a
// body with standard input, output and error on files.
#pragma once

#include <functional>
#include <string>

namespace dtk::testing {

// Makes a fresh temporary folder the working folder for the life of the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void put_file(const std::string& name, const std::string& content);
std::string get_file(const std::string& name);
bool file_exists(const std::string& name);

struct InProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `body` through the end-of-run frame with the given standard input; needs a ScratchFolder.
InProcessResult run_in_process(const std::function<void()>& body, const std::string& input = "");

// Runs `body` inside a RunScope (no frame) with the given standard input and returns standard output.
std::string scoped_output(const std::function<void()>& body, const std::string& input = "");

}  // namespace dtk::testing
