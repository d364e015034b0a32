// The copy command: files copied byte for byte, each landing whole or not at all.
#pragma once

#include "batch_text.h"
#include "run_state.h"

namespace dtk::batch {

// "copy SRC [DEST]": SRC one file or a wildcard of files, DEST a folder (the current one when left
// out) or one file; "N file(s) copied." at the end, whatever happened.
void run_copy(Run& run, const CommandParts& cmd);

}  // namespace dtk::batch
