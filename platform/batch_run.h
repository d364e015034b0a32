// Running a batch file of the current folder: the commands "copy", "del" and "cd" done here, and
// every other line started as a program file of the current folder, with "<" and ">" files as
// its standard input and output. Each command line is echoed on standard output before it runs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace dtk::batch {

// Readies this process for a run, before anything else opens a file: each of the descriptors 0, 1
// and 2 that is closed is opened on the null device, so that no file of the run can take its place
// (a ">" file on descriptor 1 would receive batrun's own echo), and SIGPIPE is ignored, so that a
// closed reader of standard output makes a write error rather than end batrun in the middle of a
// batch file. Programs started later get SIGPIPE back as batrun found it. False when the null
// device cannot be opened.
bool prepare_process();

// Runs the batch file `name` of the current folder (its name matched without regard to case,
// ".bat" added when the name has no extension and no file has it). Returns 0 once every line has
// been taken, whatever the commands and programs met; 1 when the batch file cannot be read, or
// when standard output could not be written (the run still goes to its end).
int run_batch_file(std::string_view name);

// Runs one trimmed, non-empty command line (no echo), and counts it for the run's last line.
void run_command(std::string_view line);

// The system calls that read and write the bytes of a copy, in one place, so that a test can make
// any of them fail. `make_temporary` is mkostemp with O_CLOEXEC.
struct FileCalls {
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  int (*make_temporary)(char* name_template);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};
FileCalls& file_calls();

}  // namespace dtk::batch
