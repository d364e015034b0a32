// A program for the batch files of the tests to start: makes a FIFO under each name given, in the
// current folder, so that a batch file meets something other than a regular file where it writes.
// Exits with 1 when one cannot be made.
#include <sys/stat.h>

int main(int argc, char** argv) {
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    if (mkfifo(argv[i], 0644) != 0) code = 1;
  }
  return code;
}
