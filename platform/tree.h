// The folder tree of a run and the paths of its batch file: a path written with "\" looked up
// folder by folder without regard to case, kept inside the tree, and the commands that only move
// in it or take files out of it, cd and del.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_text.h"
#include "console.h"

namespace dtk::batch {

struct Entry {
  std::string name;
  bool folder = false;
  bool file = false;  // a regular file (symbolic links followed)
};

// The entries of a folder in listing order; empty when it cannot be read.
std::vector<Entry> list_folder(const std::string& dir);

// The entry of `dir` named `name` without regard to case. An entry of exactly that name comes
// first, so that of two names differing only in case the one written is taken.
std::optional<Entry> find_entry(const std::string& dir, std::string_view name);

enum class Miss { none, bad_path, escapes, no_folder, no_entry };

// A path of the batch file brought to a path of this machine: every folder named in it looked up
// without regard to case; the last part looked up too, and kept as written when missing.
struct Located {
  Miss miss = Miss::none;
  std::string folder;  // the folder that holds the last part, e.g. "./kobrast"
  std::string name;    // the last part: the name found, or as written
  std::string shown;   // the folder part as written, with its "\" ("sub\"), for copy's listing
  bool exists = false;
  bool is_folder = false;
  bool is_file = false;
  std::string path() const { return folder + "/" + name; }
};

// A run keeps to one folder tree: the folder above the one where the outermost run started, and
// everything below it. That is as far as the toolkit's batch files reach ("cd.." from a working
// folder to the installation, "..\kobramund" beside it); a path that climbs higher, even on the way,
// is refused.
class Tree {
 public:
  // Finds the top of the tree and the current folder's place in it at the start of a run. The
  // outermost run takes the folder above its own; a nested run takes the enclosing run's top
  // (`outer_top`, when it names one), and is refused when it was started outside that tree. False,
  // with the message given, on a refusal.
  bool settle(Console& console, const char* outer_top, const std::string& written);

  const std::string& top() const { return top_; }
  // The last component of the current folder, as the echo shows it.
  std::string label() const;
  // The current folder in full, as "cd" alone prints it; nothing when the system cannot give it.
  std::optional<std::string> folder() const;

  Located locate(std::string_view written) const;
  // Changes the current folder to `target`, or gives the message why not.
  void change(Console& console, const std::string& target);

 private:
  std::string top_;
  int level_ = 1;  // how many folders the current folder lies below the top
};

// The one lookup of a copy, del or redirection path: a path that the layer does not follow, that
// leaves the tree, or whose folder is missing, gets its message and nothing is returned; else the
// place, whether the last part exists or not.
std::optional<Located> look_up(Console& console, const Tree& tree, std::string_view written);

// The regular files of `loc.folder` that the last part of the path takes: all that match it when
// it holds "*" or "?", else the one file of that name.
std::vector<std::string> matching_files(const Located& loc, std::string_view written);

// "cd" with its target ("" for "cd" alone, which prints the current folder).
void run_cd(Console& console, Tree& tree, const std::string& target);
// "del" with its patterns.
void run_del(Console& console, const Tree& tree, const CommandParts& cmd);

}  // namespace dtk::batch
