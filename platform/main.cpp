// batrun NAME: runs the batch file NAME of the current folder, as far as the toolkit's own batch
// files ("cyclix.bat", "copycalcselect.bat") need a command interpreter on this machine.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

#include "batch_run.h"
#include "partial_copy.h"

namespace {

// Memory so short that not even the exception that reports it can be made (the system then calls
// terminate): the run stops as it does on any failed allocation, with the message and exit code 1,
// never with an abort. Only calls that need no memory are made.
[[noreturn]] void stop_without_memory() {
  std::fflush(stdout);
  dtk::batch::remove_partial_copy_now();
  static const char message[] = "batrun: not enough memory; the run stops here\n";
  (void)!write(2, message, sizeof message - 1);
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(stop_without_memory);
  dtk::batch::SignalsAtStart signals;
  if (!dtk::batch::prepare_process(signals)) {
    std::fputs("batrun: cannot open /dev/null for a closed standard input, output or error\n", stderr);
    return 1;
  }
  if (argc != 2) {
    std::fputs("usage: batrun NAME  (runs the batch file NAME of the current folder)\n", stderr);
    return 2;
  }
  // No failure ends batrun in an abort: memory that cannot be had stops the run with a message.
  try {
    return dtk::batch::run_batch_file(argv[1], signals);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("batrun: not enough memory; the run stops here\n", stderr);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "batrun: %s; the run stops here\n", e.what());
  }
  return 1;
}
