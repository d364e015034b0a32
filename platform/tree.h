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

// A path twice: as a message shows it (the batch file's path in this machine's notation, with its
// ".." as written, "./../kobramund/spi3.ser"), and as the system is given it (from the top of the
// tree down, every ".." already taken away on the path as written, so that the system never takes
// ".." from a symbolic link's target).
struct Place {
  std::string shown;
  std::string system;
  Place child(const std::string& name) const;
};

// A path of the batch file brought to a path of this machine: every folder named in it looked up
// without regard to case; the last part looked up too, and kept as written when missing.
struct Located {
  Miss miss = Miss::none;
  Place folder;        // the folder that holds the last part
  Place path;          // the path itself (the folder for a last part "." or "..")
  std::string name;    // the last part: the name found, or as written
  std::string shown;   // the folder part as written, with its "\" ("sub\"), for copy's listing
  bool exists = false;
  bool is_folder = false;
  bool is_file = false;
};

// A run keeps to one folder tree: the folder above the one where the outermost run started, and
// everything below it. That is as far as the toolkit's batch files reach ("cd.." from a working
// folder to the installation, "..\kobramund" beside it); a path that climbs higher, even on the way,
// is refused. The current folder is kept as the path written, as a shell keeps its PWD: "cd mund"
// then "cd .." comes back to where it started even when "mund" is a symbolic link, and a path is
// judged on its parts as written, so that a link inside the tree counts as a folder of the tree.
class Tree {
 public:
  // Finds the top of the tree and the current folder's place in it at the start of a run. The
  // outermost run takes the folder above its own; a nested run takes the enclosing run's top
  // (`outer_top`, when it names one) and the enclosing run's current folder as written
  // (`outer_folder`, taken only when it is the very folder where this run starts), and is refused
  // when it was started outside that tree. False, with the message given, on a refusal.
  bool settle(Console& console, const char* outer_top, const char* outer_folder, const std::string& written);

  const std::string& top() const { return top_; }
  // The current folder as written, in full: what "cd" alone prints, and the path of the current
  // folder that the system is given.
  std::string folder() const { return system_path(below_); }
  Place current() const { return {".", folder()}; }
  // The last component of the current folder, as the echo shows it.
  std::string label() const;

  Located locate(std::string_view written) const;
  // Changes the current folder to `target`, or gives the message why not.
  void change(Console& console, const std::string& target);

 private:
  std::string system_path(const std::vector<std::string>& folders) const;
  // One part of a path walked on the path as written, from `folders` below the top: ".." takes away
  // the folder before it, before the system sees the path; a name is looked up as a folder. `shown`
  // grows by the part as a message shows it. False when there is no such folder.
  bool step(std::vector<std::string>& folders, std::string& shown, const std::string& part) const;

  std::string top_;
  std::vector<std::string> below_;  // the folders from the top down to the current folder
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
