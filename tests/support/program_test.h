// Program tests: run a built executable in a fresh temporary folder with its input files and
// standard input, then compare standard output, standard error, the exit code and every file of
// the folder byte for byte.
//
//   ProgramCase c("aridex");
//   c.file("risk.par", crlf({"     2  1961  1990"})).file("aridex.ser", "").stdin_text("0.05\n");
//   RunResult r = c.run();
//   EXPECT_EQ(r.exit_code, 0);
//   EXPECT_TRUE(same_bytes(r.err, kPause));
//   r.expect_files({{"aridex.ser", crlf({...})}, {"risk.par", crlf({...})}});
//
// A case may go on with further programs in the same folder, one after the other, as a user runs
// them (each step may lay files first):
//
//   c.then({"batrun", {"cyclix.bat"}, "", "kobrast"}).then({"batrun", {"copycalcselect.bat"}, "", "kobrast"});
//   RunResult r = c.run();   // r.steps[0], r.steps[1]; r.after is the folder after the last step
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "texts.h"

namespace dtk::testing {

// Path of a built program (build/bin/<name>).
std::string program_path(const std::string& name);

// Equal bytes, or a message with the first differing offset, its line and both texts around it.
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected);

// What one program of a case ended with.
struct StepResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A further program run after the case's own one, in the same folder.
struct Step {
  std::string program;                 // a built program, as for ProgramCase
  std::vector<std::string> args;
  std::string stdin_text;
  std::string working_folder;          // subfolder of the case folder; empty: the case folder
  std::vector<std::pair<std::string, std::string>> files;  // laid (or replaced) just before it starts
};

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> before;  // every file of the folder before the run
  std::map<std::string, std::string> after;   // every file of the folder after the run (the last step)
  std::vector<StepResult> steps;              // the steps added by then(), in order

  // The files named hold exactly the given bytes; every other file is as it was before the run,
  // and no file appeared or vanished.
  void expect_files(const std::map<std::string, std::string>& changed) const;
  // The content of one file after the run ("" with a test failure when it is missing).
  const std::string& file(const std::string& name) const;
};

class ProgramCase {
 public:
  explicit ProgramCase(std::string program);

  ProgramCase& file(const std::string& name, std::string content);      // name may hold a folder
  ProgramCase& executable(const std::string& name, const std::string& source);  // a copy, mode 755
  ProgramCase& folder(const std::string& name);                         // an empty folder
  ProgramCase& stdin_text(std::string text);
  ProgramCase& args(std::vector<std::string> args);
  ProgramCase& working_folder(const std::string& sub);  // run in this subfolder of the case folder
  ProgramCase& then(Step step);                         // run this program next, in the same folder

  RunResult run(int timeout_seconds = 120) const;

 private:
  std::string program_;
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<std::pair<std::string, std::string>> executables_;
  std::vector<std::string> folders_;
  std::string stdin_;
  std::vector<std::string> args_;
  std::string sub_;
  std::vector<Step> steps_;
};

}  // namespace dtk::testing
