/*
 * The console remembers the first write error of each stream and whether the current line failed;
 * complain ties the two together by writing the message and then failing the line, and start_line
 * clears the failure before each line.
 */
#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dtk::batch {

void Console::say(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && out_error_ == 0) out_error_ = errno;
}

void Console::flush() {
  if (std::fflush(stdout) != 0 && out_error_ == 0) out_error_ = errno;
}

void Console::complain(std::string_view text) {
  flush();
  const bool written = std::fwrite(text.data(), 1, text.size(), stderr) == text.size() &&
                       std::fputc('\n', stderr) != EOF && std::fflush(stderr) == 0;
  // When the failed call left errno at 0, EIO is recorded, so that err_error still reports a
  // failure.
  if (!written && err_error_ == 0) err_error_ = errno != 0 ? errno : EIO;
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.substr(0, 8) == "batrun: ") first.remove_prefix(8);
  // A first line ending in "," loses the comma, so the reason reads as a whole.
  if (!first.empty() && first.back() == ',') first.remove_suffix(1);
  fail_line(std::string(first));
}

void Console::complain_errno(std::string_view what, const std::string& name, int err) {
  complain("batrun: " + std::string(what) + " " + name + ": " + std::strerror(err));
}

void Console::complain_not_regular(std::string_view name) {
  complain("batrun: only a regular file or a new one can be written: " + std::string(name));
}

void Console::start_line() {
  failed_ = false;
  why_.clear();
}

void Console::fail_line(std::string why) {
  // Only the first reason of a line is kept; later messages are written but leave it unchanged.
  if (failed_) return;
  failed_ = true;
  why_ = std::move(why);
}

}  // namespace dtk::batch
