// Fault injection over a whole run. A body runs in-process in a fresh scratch folder, first without
// a fault, then once for each of its file operations with that operation failing (EIO), the 1st,
// the 2nd, ... until a run meets no fault. Every failing run must end with exit code 12 and the
// system failure naming the operation and the unit, and leave every file as the end-of-run frame
// promises:
//
// - a file the run never writes keeps its bytes;
// - an output file keeps its older content while no line of it has reached the file: up to its
//   opening, and when the first write to it is the operation that fails;
// - once the run has written lines to it, it holds those lines, a prefix of whole lines of what the
//   fault-free run leaves, and nothing of its older content; the more operations succeed, the more
//   lines it holds;
// - when the cut at its close fails (the position or the cut itself), it holds everything written,
//   followed by the older content beyond it; when its close fails, everything written;
// - after its close, what the fault-free run leaves.
//
// The operations of the fault-free run are learnt from the failing runs themselves: the run that
// fails the n-th operation names it. Standard input, output and error are no file units and never
// fail.
//
// A run that ends in a failure of its own without a fault sweeps too: an operation that fails
// before that failure ends the run in its place; one that fails while the frame closes the files
// after it adds the system failure below the first message, and the exit code is 12.
//
// Adding a program: a FaultCase with its body, the folder it runs in, its standard input, and the
// units on which it writes which files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run_support.h"

namespace dtk::robust {

// A file the run writes in one open: the `writing_open`-th open of `unit` in which anything is
// written (a unit may write several files one after another).
struct OutputFile {
  std::string name;
  int unit = 0;
  int writing_open = 1;
};

struct FaultCase {
  std::function<void()> body;
  Files files;                      // the folder before every run
  std::string input;                // standard input
  std::vector<OutputFile> outputs;  // every file the run writes
  int exit_code = 0;                // of the run without a fault
};

struct Operation {
  std::string call;  // open, read, write, lseek, ftruncate, close
  int unit = 0;
};

// Runs the sweep with GoogleTest expectations and returns the operations of the fault-free run.
std::vector<Operation> sweep(const FaultCase& c);

std::string to_string(const std::vector<Operation>& ops);

}  // namespace dtk::robust
