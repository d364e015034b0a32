// The text side of the batch-file layer: cutting a batch file into command lines, splitting a
// line into words and redirections, and matching file names the way the toolkit's batch files
// expect (without regard to case, with "*" and "?" in a name). Nothing here touches a file, so
// tests can feed it any text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dtk::batch {

// The lines of a batch file: each ends at LF, and a CR right before the LF is dropped, as is one at
// the very end of the text, so CR LF and LF files read alike (the toolkit writes CR LF). Any other
// CR stays in its line, for the run to refuse the line. A last line without a line end still
// counts; a line end at the very end of the text does not start one more line.
std::vector<std::string> split_lines(std::string_view text);

// The same one line at a time: the next line of `rest` into `line` (its CR before the LF dropped),
// and `rest` moved past its line end; false when `rest` is empty. A run takes its lines this way, so a batch
// file of many short lines costs no more memory than its text.
bool next_line(std::string_view& rest, std::string& line);

// The text without the blanks and tabs around it.
std::string_view trim(std::string_view text);

// What a command line asks for, before any file is looked at.
enum class RedirectKind { input, output, append };  // "<file", ">file", ">>file"

struct Redirect {
  RedirectKind kind;
  std::string target;  // as written, in the batch file's own notation ("\" between folders)
};

struct CommandParts {
  std::vector<std::string> words;      // split at blanks and tabs; words[0] names the command
  std::vector<Redirect> redirects;     // in the order written
  std::string error;                   // empty when the line could be split
};

// Splits a trimmed command line. "<" and ">" start a redirection wherever they stand, blanks may
// follow them, and the file name runs to the next blank, tab, "<" or ">". Quotes, "%" and "^" are
// ordinary characters; "|" and "&" are refused, since no batch file of the toolkit chains commands
// and running them one by one would do something else than the user wrote.
CommandParts split_command(std::string_view line);

// ASCII letters compared without regard to case; every other byte must be equal.
bool same_name(std::string_view a, std::string_view b);

// Whether a file name matches a pattern: "*" stands for any run of characters (none included,
// dots included), "?" for exactly one character, letters match without regard to case.
bool wildcard_match(std::string_view pattern, std::string_view name);

bool has_wildcard(std::string_view name);

// Whether a del pattern names no letter at all and may take a name of any length: only "*", "?"
// and dots, with a "*" among them ("*", "*.*", "**", "?*"). Such a pattern empties the folder, the
// running batch file included.
bool takes_every_name(std::string_view pattern);

// Orders file names as a Windows folder listing does: without regard to case, ties by bytes.
bool listing_order(const std::string& a, const std::string& b);

// A path of the batch file split at "\". Empty parts (doubled or trailing "\") are dropped;
// `rooted` tells that the path began at the root or a drive ("\x", "C:x"), which the layer does
// not follow, `has_slash` that it holds a "/", which cmd reads as a switch, not a separator, and
// `names_folder` that it ends with "\", so that its last part can only be a folder.
struct PathParts {
  std::vector<std::string> parts;
  bool rooted = false;
  bool has_slash = false;
  bool names_folder = false;
};
PathParts split_path(std::string_view path);

// How far a path of such parts moves up and down the folders: +1 for a folder, -1 for "..", 0 for
// ".". `lowest` is the lowest level passed on the way (0 when it never goes above where it
// starts), `net` the level where it ends.
struct Climb {
  int lowest = 0;
  int net = 0;
};
Climb climb(const std::vector<std::string>& parts);

}  // namespace dtk::batch
