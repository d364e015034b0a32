/*
 * Gives each unit test a private temporary working folder and runs a test body with standard
 * input, output and error on files in it. ScratchFolder makes the folder, changes into it and,
 * when destroyed, goes back and removes it. Streams, run_in_process and scoped_output use the
 * names .stdin, .stdout and .stderr relative to the working folder, so they need a live
 * ScratchFolder. run_in_process runs the body through run_program and reports its exit code and
 * both outputs; scoped_output runs it inside a RunScope and returns only standard output.
 */
#include "scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "frame.h"

namespace dtk::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/dtk-unit-XXXXXX";
  // mkdtemp fills in the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the template.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overloads keep the destructor from throwing if the old folder is gone.
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void put_file(const std::string& name, const std::string& content) {
  // Binary mode writes CR LF and other bytes exactly as given.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string get_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool file_exists(const std::string& name) { return fs::exists(name); }

namespace {

struct Streams {
  int in, out, err;
  Streams(const std::string& input) {
    put_file(".stdin", input);
    in = open(".stdin", O_RDONLY);
    out = open(".stdout", O_RDWR | O_CREAT | O_TRUNC, 0644);
    err = open(".stderr", O_RDWR | O_CREAT | O_TRUNC, 0644);
  }
  ~Streams() {
    close(in);
    close(out);
    close(err);
    unlink(".stdin");
    unlink(".stdout");
    unlink(".stderr");
  }
};

}  // namespace

InProcessResult run_in_process(const std::function<void()>& body, const std::string& input) {
  InProcessResult r;
  {
    Streams s(input);
    r.exit_code = run_program(body, RunStreams{s.in, s.out, s.err});
    r.out = get_file(".stdout");
    r.err = get_file(".stderr");
  }
  return r;
}

std::string scoped_output(const std::function<void()>& body, const std::string& input) {
  std::string out;
  {
    Streams s(input);
    {
      RunScope scope(RunStreams{s.in, s.out, s.err});
      body();
    }
    out = get_file(".stdout");
  }
  return out;
}

}  // namespace dtk::testing
