// Running a batch file of the current folder: the commands "copy", "del" and "cd" done here, and
// every other line started as a program file of the current folder, with "<" and ">" files as
// its standard input and output. Each command line is echoed on standard output before it runs.
#pragma once

#include <string_view>

namespace dtk::batch {

// Runs the batch file `name` of the current folder (its name matched without regard to case,
// ".bat" added when the name has no extension and no file has it). Returns 0 once every line has
// been taken, whatever the commands and programs met; 1 when the batch file cannot be read.
int run_batch_file(std::string_view name);

// Runs one trimmed, non-empty command line (no echo).
void run_command(std::string_view line);

}  // namespace dtk::batch
