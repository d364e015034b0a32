// batrun NAME: runs the batch file NAME of the current folder, as far as the toolkit's own batch
// files ("cyclix.bat", "copycalcselect.bat") need a command interpreter on this machine.
#include <cstdio>

#include "batch_run.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: batrun NAME  (runs the batch file NAME of the current folder)\n", stderr);
    return 2;
  }
  return dtk::batch::run_batch_file(argv[1]);
}
