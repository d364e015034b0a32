// Running a batch file of the current folder: the commands "copy", "del" and "cd" done here, and
// every other line started as a program file of the current folder, with "<" and ">" files as
// its standard input and output. Each command line is echoed on standard output before it runs.
#pragma once

#include <string_view>

#include "file_calls.h"
#include "run_state.h"

namespace dtk::batch {

// Readies this process for a run, before anything else opens a file: each of the descriptors 0, 1
// and 2 that is closed is opened on the null device, so that no file of the run can take its place
// (a ">" file on descriptor 1 would receive batrun's own echo); SIGPIPE and SIGXFSZ are ignored,
// so that a closed reader of standard output or a file-size limit makes a write error rather than
// end batrun in the middle of a batch file; and SIGCHLD is taken back to its default, so that the
// exit code of every program can be had. `found` receives the settings of the three as batrun
// found them, which the programs started later get back. False when the null device cannot be
// opened.
bool prepare_process(SignalsAtStart& found);

// Runs the batch file `name` of the current folder (its name matched without regard to case,
// ".bat" added when the name has no extension and no file has it). Every line is taken, whatever
// the commands and programs meet; then the run returns 0 when every line went well, 3 when a line
// failed, and 1 when standard output or a message on standard error could not be written (before
// 3: the failures may have reached nobody). 1 as well when the batch file cannot be read.
int run_batch_file(std::string_view name, const SignalsAtStart& signals = {});

// Runs one trimmed, non-empty command line (no echo) as a run of its own in the current folder.
void run_command(std::string_view line);

}  // namespace dtk::batch
