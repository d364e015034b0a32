// Whole programs in-process on a fuzzed folder. The input is cut at each byte 0x1E (the ASCII
// record separator) into parts: part k becomes the k-th file of the target's list, or standard
// input where the list says so; files without a part do not exist. The program's body runs through
// the end-of-run frame, which must end every run with one of its failures or a normal end; no file
// may appear or vanish, the files a program only reads must keep their bytes, a file the run wrote
// ends with the line end of its last line (the cut at close), and each target adds what its program
// promises about its own output files.
//
// Adding a program: one ProgramTarget (its body, its files, its own check), a function that hands
// the input to run_target, its line in fuzz_targets.def and its seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "folders.h"
#include "runners.h"

namespace dtk::fuzz {

inline const std::string kStandardInput = "<standard input>";
inline constexpr char kPartSeparator = '\x1e';

struct ProgramTarget {
  const char* name = "";
  void (*body)() = nullptr;
  std::vector<std::string> parts;          // file names in the order of the input's parts
  std::vector<std::string> only_read;      // files the program never writes
  // True for a standard input that names a file outside the scratch folder: such an input is not
  // run (a fuzzed name must not reach /dev/zero or the repository).
  bool names_files_on_console = false;
  // What the program promises beyond the frame: the outcome, the folder before and after the run.
  std::function<void(const testing::Outcome&, const testing::Files&, const testing::Files&)> check;
};

int run_target(const ProgramTarget& t, const std::uint8_t* data, std::size_t size);

// The same, with `laid` files put in the folder before the parts: the many output files that a
// program opens (an index series file per run length, say), with an older content, so that a run
// can get far without spelling each of them out in its input. A part of the same name replaces one.
int run_target(const ProgramTarget& t, const testing::Files& laid, const std::uint8_t* data, std::size_t size);

// Joins parts into one input (for writing seeds).
std::string join_parts(const std::vector<std::string>& parts);

// The k-th part of an input (from 0), empty when it has fewer parts: for a target that looks at its
// input before it runs it.
std::string_view input_part(const std::uint8_t* data, std::size_t size, std::size_t k);

}  // namespace dtk::fuzz
