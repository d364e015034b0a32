// The console of a run: the echo and listings on standard output, the messages on standard error,
// and whether the line being run has failed, and why, for the run's last line.
#pragma once

#include <string>
#include <string_view>

namespace dtk::batch {

// The command interpreter's own messages.
inline constexpr const char* kNoFile = "The system cannot find the file specified.";
inline constexpr const char* kNoPath = "The system cannot find the path specified.";
inline constexpr const char* kSyntax = "The syntax of the command is incorrect.";

class Console {
 public:
  // Text on standard output. A write that fails is remembered: the run goes on without its echo,
  // since the files are what the batch file is for, and ends with a message and exit code 1.
  void say(std::string_view text);
  // Standard output flushed, as before a program starts.
  void flush();
  // A message on standard error, one line or more. Standard output is flushed first, so that on a
  // console the message stands after the echo of the line that caused it. Every message fails the
  // line, with the first line of the first message as why (without "batrun: ").
  void complain(std::string_view text);
  // "batrun: WHAT NAME: the system's text for `err`".
  void complain_errno(std::string_view what, const std::string& name, int err);
  // A copy destination or ">" file that is there but is no regular file.
  void complain_not_regular(std::string_view name);

  // The line about to run has not failed yet.
  void start_line();
  // Fails the line without a message (a program's exit code), unless it failed already.
  void fail_line(std::string why);
  bool line_failed() const { return failed_; }
  const std::string& why() const { return why_; }

  // The first error met in writing standard output, and in writing standard error (0: none). A
  // message that could not be written ends the run with exit code 1, as lost output does.
  int out_error() const { return out_error_; }
  int err_error() const { return err_error_; }

 private:
  int out_error_ = 0;
  int err_error_ = 0;
  bool failed_ = false;
  std::string why_;
};

}  // namespace dtk::batch
