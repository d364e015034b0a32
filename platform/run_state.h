// The state of one run of a batch file, made afresh for each run: its console and the outcome of
// the line being run, its place in the folder tree, the tally of its lines, how deep it is nested,
// and the signal settings that batrun found at its start. Nothing of a run lives outside it.
#pragma once

#include <signal.h>

#include <string>

#include "console.h"
#include "tree.h"

namespace dtk::batch {

// What SIGPIPE, SIGXFSZ and SIGCHLD were set to when batrun started (the default, or ignored by
// whoever started it); a started program gets them back, since batrun ignores the first two and
// takes the third back to its default only for itself.
struct SignalsAtStart {
  void (*pipe)(int) = SIG_DFL;
  void (*file_size)(int) = SIG_DFL;
  void (*child)(int) = SIG_DFL;
};

// What a line is, as the run's last line counts them: a program that started, a copy, del or cd
// command, or a line that ran nothing (refused, or a program not found or not started).
enum class Kind { program, copy, del, cd, not_run };
constexpr int kKinds = 5;

struct Tally {
  int taken[kKinds] = {};
  int failed[kKinds] = {};
  std::string first;  // the first failing line, quoted, and why it failed
};

// A batch file may start batrun on another batch file, or on itself. Each run passes its own depth
// to the programs it starts in the environment variable BATRUN_DEPTH, the top of its folder tree in
// BATRUN_TREE and its current folder as written in BATRUN_FOLDER: a run started by a run keeps the
// outer run's tree, wherever it starts in it, and its current folder as written when it starts
// there.
inline constexpr const char* kDepthVariable = "BATRUN_DEPTH";
inline constexpr const char* kTreeVariable = "BATRUN_TREE";
inline constexpr const char* kFolderVariable = "BATRUN_FOLDER";

struct Run {
  Console console;
  Tree tree;
  Tally tally;
  SignalsAtStart signals;
  int depth = 1;  // 1 for a run started from a shell, 2 for one started by it, ...
};

}  // namespace dtk::batch
