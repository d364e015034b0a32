// In-process runs: a program body, or any code of the record reader and writer, with standard
// input given and standard output and error captured. The streams are memory files made once per
// Runner and reused, so a fuzz target pays for no file creation per run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dtk::testing {

// What a run ended with.
struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class Runner {
 public:
  Runner();
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Runs `body` through the end-of-run frame.
  Outcome run(const std::function<void()>& body, std::string_view input = {});
  // Runs `body` inside a RunScope, without the frame: a failure reaches the caller as it is thrown,
  // after the scope has closed the units. Returns standard output.
  std::string scoped(const std::function<void()>& body, std::string_view input = {});

 private:
  void prepare(std::string_view input);
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// The same with a Runner of their own.
Outcome run_in_process(const std::function<void()>& body, std::string_view input = {});
std::string scoped_output(const std::function<void()>& body, std::string_view input = {});

}  // namespace dtk::testing
