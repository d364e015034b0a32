// The batch-file layer run in this process, in a scratch folder, with calls of its seam made to fail:
// what the layer wrote to standard output and error is caught, and the seam is put back afterwards.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "batch_run.h"
#include "folders.h"

namespace batrun_tests {

// Standard output and error of the process, caught in files for as long as it lives.
class Caught {
 public:
  Caught() {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = dup(1);
    err_ = dup(2);
    (void)!std::freopen("caught.out", "w", stdout);
    (void)!std::freopen("caught.err", "w", stderr);
  }
  ~Caught() { release(); }
  Caught(const Caught&) = delete;
  Caught& operator=(const Caught&) = delete;
  // Ends the catching; what standard output and error received.
  void release() {
    if (out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
    out_ = err_ = -1;
    out = dtk::testing::get_file("caught.out");
    err = dtk::testing::get_file("caught.err");
    std::remove("caught.out");
    std::remove("caught.err");
  }
  std::string out;
  std::string err;

 private:
  int out_ = -1;
  int err_ = -1;
};

// The seam's table as it was, put back at the end of the scope.
class CallsKept {
 public:
  CallsKept() : saved_(dtk::batch::file_calls()) {}
  ~CallsKept() { dtk::batch::file_calls() = saved_; }
  CallsKept(const CallsKept&) = delete;
  CallsKept& operator=(const CallsKept&) = delete;
  const dtk::batch::FileCalls& system() const { return saved_; }

 private:
  dtk::batch::FileCalls saved_;
};

// One call of the seam failing: the first `passes` calls go through, the next fails with `error`,
// and every later one goes through again.
struct OneFault {
  int passes = 0;
  int error = EIO;
  int made = 0;
  // Whether this call is the one that fails (errno is then set).
  bool now() {
    if (made++ != passes) return false;
    errno = error;
    return true;
  }
};

}  // namespace batrun_tests
