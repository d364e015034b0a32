// The partial copy: the new file that a copy writes beside its destination, under a name that no
// batch line can write (".batrun copy XXXXXX": it holds a blank, which ends a name on a batch
// line), until it takes the destination's place. It never stays behind: it is removed when the
// copy fails, when an exception passes, when memory runs out, and when a signal whose default action
// ends the process ends batrun during the copy (Ctrl-C, Ctrl-\, kill, a closed window, a CPU-time
// limit, an alarm...: batrun then ends by that signal, as it would have without it). Only what
// cannot be caught (SIGKILL, a power cut) leaves it.
#pragma once

#include <signal.h>

#include <string>
#include <string_view>

#include "file_calls.h"

namespace dtk::batch {

class PartialCopy {
 public:
  // Makes the new file in `folder` (a path as the system is given it); made() tells whether it
  // could, with errno set when not. While it exists, every signal that would end batrun (those not
  // ignored at batrun's start) removes it before it ends batrun.
  explicit PartialCopy(const std::string& folder);
  ~PartialCopy();
  PartialCopy(const PartialCopy&) = delete;
  PartialCopy& operator=(const PartialCopy&) = delete;

  bool made() const { return !path_.empty(); }
  int fd() const { return file_.get(); }
  // Closes the file; the result of close.
  int close() { return file_.close(); }
  // The copy takes the place of `place` (renamed there); false, with errno set, when it cannot.
  bool land(const std::string& place);

 private:
  Descriptor file_;
  std::string path_;  // the file's path while it lies beside the destination, else empty
  // The actions of the signals that end batrun, by signal number, as they were before; put back after.
  struct sigaction kept_[NSIG] {};
};

// Whether a file name has the form of a partial copy; a wildcard never takes such a file.
bool is_partial_copy_name(std::string_view name);

// Removes the partial copy under way, if there is one, with nothing but async-signal-safe calls: for
// a run that cannot go on (memory that cannot be had).
void remove_partial_copy_now();

}  // namespace dtk::batch
