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
// A file written in several opens (a scratch file rewritten at every location, an index series file
// reset and later rewritten) goes through these states once per writing open: within its k-th
// writing open, "older content" is what the run left after the (k-1)-th, and "what the fault-free
// run leaves" is what it left after the k-th.
//
// The operations of the fault-free run are learnt from the failing runs themselves: the run that
// fails the n-th operation names it. So is what a file holds between two of its writing opens: the
// run that fails the first operation after the close of the k-th has done everything the fault-free
// run did up to there, and the file is not open when the frame closes the units that are, so it
// shows the file as the fault-free run left it; the run whose close of the k-th fails, and every
// failing run up to the next writing open, must leave the same. The last writing open is checked
// against the fault-free run itself. Standard input, output and error are no file units and never
// fail.
//
// A run that ends in a failure of its own without a fault sweeps too: an operation that fails
// before that failure ends the run in its place; one that fails while the frame closes the files
// after it adds the system failure below the first message, and the exit code is 12.
//
// Every write of the fault-free run is also made short once (the platform takes half of its bytes):
// the run must go on with the rest and end exactly as the fault-free run.
//
// Adding a program: a FaultCase with its body, the folder it runs in, its standard input, and the
// units on which it writes which files. Every open in which a unit writes must be named: a writing
// open that names no file fails the sweep, so the story of the run's files is told in full.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "folders.h"
#include "texts.h"

namespace dtk::testing {

// A file the run writes in one open: the `writing_open`-th open of `unit` in which anything is
// written (a unit may write several files one after another). A file written in several opens is
// named once for each.
struct OutputFile {
  std::string name;
  int unit = 0;
  int writing_open = 1;
};

struct FaultCase {
  std::function<void()> body;
  Files files;                      // the folder before every run
  std::string input;                // standard input
  std::vector<OutputFile> outputs;  // every writing open of the run
  int exit_code = 0;                // of the run without a fault

  // Names the files of the writing opens of `unit`, in order from its first writing open on.
  void unit_writes(int unit, const std::vector<std::string>& names) {
    int seen = 0;
    for (const OutputFile& f : outputs) seen = f.unit == unit && f.writing_open > seen ? f.writing_open : seen;
    for (const std::string& name : names) outputs.push_back(OutputFile{name, unit, ++seen});
  }
};

struct Operation {
  std::string call;  // open, read, write, lseek, ftruncate, close
  int unit = 0;
};

// Runs the sweep with GoogleTest expectations and returns the operations of the fault-free run.
std::vector<Operation> sweep(const FaultCase& c);

std::string to_string(const std::vector<Operation>& ops);

}  // namespace dtk::testing
