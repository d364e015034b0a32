// batrun NAME: runs the batch file NAME of the current folder, as far as the toolkit's own batch
// files ("cyclix.bat", "copycalcselect.bat") need a command interpreter on this machine.
#include <cstdio>

#include "batch_run.h"

int main(int argc, char** argv) {
  if (!dtk::batch::prepare_process()) {
    std::fputs("batrun: cannot open /dev/null for a closed standard input, output or error\n", stderr);
    return 1;
  }
  if (argc != 2) {
    std::fputs("usage: batrun NAME  (runs the batch file NAME of the current folder)\n", stderr);
    return 2;
  }
  return dtk::batch::run_batch_file(argv[1]);
}
