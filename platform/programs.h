// Starting the program of a line: found as a file of the current folder or a folder below it (never
// on the PATH), with its "<" and ">" files as standard input and output, the signal settings that
// batrun found at its start, and the depth and tree of the run in its environment.
#pragma once

#include "batch_text.h"
#include "run_state.h"

namespace dtk::batch {

// Starts the program of the line and waits for its end; false when it did not start (the message
// is given). A program that ends with an exit code other than 0, or by a signal, fails the line.
bool run_program(Run& run, const CommandParts& cmd);

}  // namespace dtk::batch
