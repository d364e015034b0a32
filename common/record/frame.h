// The end-of-run frame: every program's main is
//
//   int main() {
//     dtk::start_process();
//     return dtk::run_program(body);
//   }
//
// The frame runs the body; at a failure it writes the message and its following lines to standard
// error; then, either way, it closes every open unit, puts out the held-back line feed, writes
// "Program Completed" and "Press Enter to Continue.", waits for Enter when standard input and
// standard error are both terminals, and returns the exit code (0, 4, 8, 12 or 16).
//
// All state of a run (the unit table, the held-back line feed) lives in the run, so a body can be run
// in-process many times over, by a test or a fuzzer.
#pragma once

#include <functional>

namespace dtk {

// The streams a run uses; a test may hand in files or pipes of its own.
struct RunStreams {
  int in = 0;
  int out = 1;
  int err = 2;
};

int run_program(const std::function<void()>& body, const RunStreams& streams = {});

// The first step of a program's process, before anything else. A program started with standard
// input, output or error closed would give that descriptor to the first file it opens, and then
// read its answers from that file or write its console lines and messages into it: so every one of
// the three that is closed is opened on the null device (a closed standard input then reads as
// the end of input). SIGPIPE (the reader of a pipe gone) and SIGXFSZ (a file-size limit) are
// ignored, so that such a write is refused like any other and the run ends with the system failure
// and its message instead of dying silently. Only mains call it: in-process runs of a body (tests,
// fuzzers) hand their own streams to run_program and keep their process as it is.
void start_process();

// A run in progress without the frame, for unit tests of the record reader and writer: the scope
// owns the unit table; its end closes every unit still open.
class RunScope {
 public:
  explicit RunScope(const RunStreams& streams = {});
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

}  // namespace dtk
