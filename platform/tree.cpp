#include "tree.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "file_calls.h"

namespace dtk::batch {

namespace {

// The path of the current folder; nothing, with errno set, when the system cannot give it.
std::optional<std::string> current_folder() {
  std::vector<char> buf(4096);
  while (file_calls().getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

// Walks the folders of `parts` from the current folder; nothing when one is missing.
std::optional<std::string> walk_folders(const std::vector<std::string>& parts, std::size_t count) {
  std::string dir = ".";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& p = parts[i];
    if (p == "." || p == "..") {
      dir += "/" + p;
      continue;
    }
    std::optional<Entry> e = find_entry(dir, p);
    if (!e || !e->folder) return std::nullopt;
    dir += "/" + e->name;
  }
  return dir;
}

// Paths that the layer does not follow at all: the message, and true.
bool refused(Console& console, Miss miss, std::string_view written) {
  if (miss == Miss::bad_path) {
    console.complain("batrun: only relative paths with \"\\\" between folders are supported: " + std::string(written));
  } else if (miss == Miss::escapes) {
    console.complain("batrun: the path leads out of the folder tree of this run: " + std::string(written));
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::vector<Entry> list_folder(const std::string& dir) {
  std::vector<Entry> entries;
  DIR* d = file_calls().opendir(dir.c_str());
  if (d == nullptr) return entries;
  while (const dirent* e = file_calls().readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    Entry entry{name, false, false};
    if (file_calls().stat((dir + "/" + name).c_str(), &st) == 0) {
      entry.folder = S_ISDIR(st.st_mode);
      entry.file = S_ISREG(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  (void)file_calls().closedir(d);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return listing_order(a.name, b.name); });
  return entries;
}

std::optional<Entry> find_entry(const std::string& dir, std::string_view name) {
  std::optional<Entry> found;
  for (Entry& e : list_folder(dir)) {
    if (e.name == name) return e;
    if (!found && same_name(e.name, name)) found = e;
  }
  return found;
}

bool Tree::settle(Console& console, const char* outer_top, const std::string& written) {
  const std::optional<std::string> here = current_folder();
  if (!here) {
    console.complain_errno("cannot find the current folder for", written, errno);
    return false;
  }
  if (outer_top == nullptr || outer_top[0] != '/') {
    if (*here == "/") {
      level_ = 0;
      top_ = *here;
      return true;
    }
    level_ = 1;
    const std::size_t cut = here->rfind('/');
    top_ = cut == 0 ? std::string("/") : here->substr(0, cut);
    return true;
  }
  const std::string top(outer_top);
  const std::string prefix = top == "/" ? top : top + "/";
  if (*here != top && here->compare(0, prefix.size(), prefix) != 0) {
    console.complain("batrun: the batch file lies outside the folder tree of the run that started it: " + written);
    return false;
  }
  // One level for each "/" from the one that ends the top on.
  level_ = *here == top ? 0
                        : static_cast<int>(std::count(here->begin() + static_cast<std::ptrdiff_t>(prefix.size() - 1),
                                                      here->end(), '/'));
  top_ = top;
  return true;
}

std::optional<std::string> Tree::folder() const { return current_folder(); }

std::string Tree::label() const {
  const std::optional<std::string> cwd = current_folder();
  if (!cwd) return "?";
  if (*cwd == "/") return *cwd;
  return cwd->substr(cwd->rfind('/') + 1);
}

Located Tree::locate(std::string_view written) const {
  Located r;
  PathParts pp = split_path(written);
  if (pp.rooted || pp.has_slash || pp.parts.empty()) {
    r.miss = Miss::bad_path;
    return r;
  }
  if (level_ + climb(pp.parts).lowest < 0) {
    r.miss = Miss::escapes;
    return r;
  }
  std::optional<std::string> dir = walk_folders(pp.parts, pp.parts.size() - 1);
  if (!dir) {
    r.miss = Miss::no_folder;
    return r;
  }
  r.folder = *dir;
  std::size_t cut = written.rfind('\\');
  r.shown = cut == std::string_view::npos ? "" : std::string(written.substr(0, cut + 1));
  const std::string& last = pp.parts.back();
  if (last == "." || last == "..") {
    r.name = last;
    r.exists = r.is_folder = true;
    return r;
  }
  if (std::optional<Entry> e = find_entry(r.folder, last)) {
    r.name = e->name;
    r.exists = true;
    r.is_folder = e->folder;
    r.is_file = e->file;
  } else {
    r.name = last;
    r.miss = Miss::no_entry;
  }
  // "x\" names the folder x: when there is none, its path is missing, and nothing may be made
  // under that name.
  if (pp.names_folder && !r.is_folder) r.miss = Miss::no_folder;
  return r;
}

void Tree::change(Console& console, const std::string& target) {
  PathParts pp = split_path(target);
  const Climb moves = climb(pp.parts);
  Miss miss = Miss::none;
  if (pp.rooted || pp.has_slash) {
    miss = Miss::bad_path;
  } else if (level_ + moves.lowest < 0) {
    miss = Miss::escapes;
  }
  if (refused(console, miss, target)) return;
  std::optional<std::string> dir = walk_folders(pp.parts, pp.parts.size());
  if (!dir) {
    console.complain(kNoPath);
    return;
  }
  if (file_calls().chdir(dir->c_str()) != 0) {
    console.complain_errno("cannot change to", target, errno);
    return;
  }
  level_ += moves.net;
}

std::optional<Located> look_up(Console& console, const Tree& tree, std::string_view written) {
  Located loc = tree.locate(written);
  if (refused(console, loc.miss, written)) return std::nullopt;
  if (loc.miss == Miss::no_folder) {
    console.complain(kNoPath);
    return std::nullopt;
  }
  return loc;
}

std::vector<std::string> matching_files(const Located& loc, std::string_view written) {
  std::vector<std::string> names;
  std::string pattern = split_path(written).parts.back();
  if (has_wildcard(pattern)) {
    for (const Entry& e : list_folder(loc.folder)) {
      if (e.file && wildcard_match(pattern, e.name)) names.push_back(e.name);
    }
  } else if (loc.is_file) {
    names.push_back(loc.name);
  }
  return names;
}

void run_cd(Console& console, Tree& tree, const std::string& target) {
  if (target.empty()) {
    if (const std::optional<std::string> cwd = tree.folder()) console.say(*cwd + "\n");
    return;
  }
  tree.change(console, target);
}

void run_del(Console& console, const Tree& tree, const CommandParts& cmd) {
  if (cmd.words.size() < 2) {
    console.complain(kSyntax);
    return;
  }
  for (std::size_t i = 1; i < cmd.words.size(); ++i) {
    const std::string& text = cmd.words[i];
    const std::optional<Located> loc = look_up(console, tree, text);
    if (!loc) continue;
    const std::string last = split_path(text).parts.back();
    // cmd asks before it empties a folder; no batch file of the toolkit does that, so it is
    // refused rather than asked about in the middle of a run.
    if (takes_every_name(last)) {
      console.complain("batrun: deleting every file of a folder is refused: " + text);
      continue;
    }
    if (!has_wildcard(last) && loc->is_folder) {
      console.complain("batrun: del deletes files, not folders: " + text);
      continue;
    }
    std::vector<std::string> names = matching_files(*loc, text);
    if (names.empty()) {
      console.complain("Could Not Find " + text);
      continue;
    }
    for (const std::string& name : names) {
      const std::string path = loc->folder + "/" + name;
      if (file_calls().unlink(path.c_str()) != 0) console.complain_errno("cannot delete", path, errno);
    }
  }
}

}  // namespace dtk::batch
