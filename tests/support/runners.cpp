// In-process runs on memory files.
#include "runners.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "folders.h"
#include "frame.h"

namespace dtk::testing {

namespace {

// Makes an anonymous in-memory file; MFD_CLOEXEC keeps it from passing to any program started
// through exec, and a failure throws with the system's error text.
int memory_file(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
  return fd;
}

// Both steps are needed: truncation alone leaves the offset where the last run stopped, so the
// next writes would land past a gap of zero bytes.
void reset(int fd) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) throw std::runtime_error("cannot reset a stream");
}

// The run leaves the offset at the end of what it wrote, so it is moved back to read everything.
std::string contents(int fd) {
  if (lseek(fd, 0, SEEK_SET) != 0) throw std::runtime_error("cannot rewind a stream");
  return read_all(fd);
}

}  // namespace

Runner::Runner() : in_(memory_file("dtk-in")), out_(memory_file("dtk-out")), err_(memory_file("dtk-err")) {}

Runner::~Runner() {
  ::close(in_);
  ::close(out_);
  ::close(err_);
}

// The input is written and then rewound so that the body reads it from its first byte; all three
// streams start empty on each call.
void Runner::prepare(std::string_view input) {
  reset(in_);
  reset(out_);
  reset(err_);
  write_all(in_, input);
  if (lseek(in_, 0, SEEK_SET) != 0) throw std::runtime_error("cannot rewind standard input");
}

Outcome Runner::run(const std::function<void()>& body, std::string_view input) {
  prepare(input);
  Outcome o;
  o.exit_code = run_program(body, RunStreams{in_, out_, err_});
  o.out = contents(out_);
  o.err = contents(err_);
  return o;
}

std::string Runner::scoped(const std::function<void()>& body, std::string_view input) {
  prepare(input);
  {
    // The inner block ends the RunScope before standard output is read; if body throws, the
    // exception passes the read and nothing is returned.
    RunScope scope(RunStreams{in_, out_, err_});
    body();
  }
  return contents(out_);
}

// Each call builds its own Runner, so it creates three memory files and closes them on return.
Outcome run_in_process(const std::function<void()>& body, std::string_view input) {
  Runner runner;
  return runner.run(body, input);
}

std::string scoped_output(const std::function<void()>& body, std::string_view input) {
  Runner runner;
  return runner.scoped(body, input);
}

}  // namespace dtk::testing
