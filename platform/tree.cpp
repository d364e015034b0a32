#include "tree.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "file_calls.h"
#include "partial_copy.h"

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

// Whether `path` is absolute and names no empty, "." or ".." part: a path as written, which the
// system takes as it reads.
bool plain_absolute(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  if (path == "/") return true;
  std::size_t b = 1;
  while (b <= path.size()) {
    std::size_t e = path.find('/', b);
    if (e == std::string_view::npos) e = path.size();
    const std::string_view part = path.substr(b, e - b);
    if (part.empty() || part == "." || part == "..") return false;
    b = e + 1;
  }
  return true;
}

// Whether two paths name the same folder.
bool same_folder(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return file_calls().stat(a.c_str(), &sa) == 0 && file_calls().stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
  if (d == nullptr) {
    // A folder that cannot be listed for want of memory is no empty folder: the run stops.
    if (errno == ENOMEM) throw std::bad_alloc();
    return entries;
  }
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

Place Place::child(const std::string& name) const {
  return {shown + "/" + name, system == "/" ? system + name : system + "/" + name};
}

std::string Tree::system_path(const std::vector<std::string>& folders) const {
  std::string path = top_;
  for (const std::string& f : folders) {
    if (path != "/") path += '/';
    path += f;
  }
  return path;
}

bool Tree::settle(Console& console, const char* outer_top, const char* outer_folder, const std::string& written) {
  const bool nested = outer_top != nullptr && plain_absolute(outer_top);
  // A nested run starts where the enclosing run stood, as that run wrote its path, when it is that
  // very folder (a program may have moved on to another before it started batrun).
  std::string here;
  if (nested && outer_folder != nullptr && plain_absolute(outer_folder) && same_folder(outer_folder, ".")) {
    here = outer_folder;
  } else {
    const std::optional<std::string> cwd = current_folder();
    if (!cwd) {
      console.complain_errno("cannot find the current folder for", written, errno);
      return false;
    }
    here = *cwd;
  }
  below_.clear();
  if (!nested) {
    if (here == "/") {
      top_ = here;
      return true;
    }
    const std::size_t cut = here.rfind('/');
    top_ = cut == 0 ? std::string("/") : here.substr(0, cut);
    below_.push_back(here.substr(cut + 1));
    return true;
  }
  const std::string top(outer_top);
  const std::string prefix = top == "/" ? top : top + "/";
  if (here != top && here.compare(0, prefix.size(), prefix) != 0) {
    console.complain("batrun: the batch file lies outside the folder tree of the run that started it: " + written);
    return false;
  }
  top_ = top;
  // The folders from the top down, one for each part after the top.
  if (here != top) {
    std::size_t b = prefix.size();
    while (b <= here.size()) {
      std::size_t e = here.find('/', b);
      if (e == std::string::npos) e = here.size();
      below_.push_back(here.substr(b, e - b));
      b = e + 1;
    }
  }
  return true;
}

std::string Tree::label() const {
  if (!below_.empty()) return below_.back();
  if (top_ == "/") return top_;
  return top_.substr(top_.rfind('/') + 1);
}

bool Tree::step(std::vector<std::string>& folders, std::string& shown, const std::string& part) const {
  if (part == "..") {
    folders.pop_back();  // a path is checked not to climb above the top before it is walked
  } else if (part != ".") {
    std::optional<Entry> e = find_entry(system_path(folders), part);
    if (!e || !e->folder) return false;
    folders.push_back(e->name);
    shown += "/" + e->name;
    return true;
  }
  shown += "/" + part;
  return true;
}

Located Tree::locate(std::string_view written) const {
  Located r;
  PathParts pp = split_path(written);
  if (pp.rooted || pp.has_slash || pp.parts.empty()) {
    r.miss = Miss::bad_path;
    return r;
  }
  if (static_cast<int>(below_.size()) + climb(pp.parts).lowest < 0) {
    r.miss = Miss::escapes;
    return r;
  }
  std::vector<std::string> folders = below_;
  std::string shown = ".";
  for (std::size_t i = 0; i + 1 < pp.parts.size(); ++i) {
    if (!step(folders, shown, pp.parts[i])) {
      r.miss = Miss::no_folder;
      return r;
    }
  }
  r.folder = {shown, system_path(folders)};
  std::size_t cut = written.rfind('\\');
  r.shown = cut == std::string_view::npos ? "" : std::string(written.substr(0, cut + 1));
  const std::string& last = pp.parts.back();
  if (last == "." || last == "..") {
    step(folders, shown, last);
    r.name = last;
    r.path = {shown, system_path(folders)};
    r.exists = r.is_folder = true;
    return r;
  }
  if (std::optional<Entry> e = find_entry(r.folder.system, last)) {
    r.name = e->name;
    r.exists = true;
    r.is_folder = e->folder;
    r.is_file = e->file;
  } else {
    r.name = last;
    r.miss = Miss::no_entry;
  }
  r.path = r.folder.child(r.name);
  // "x\\" names the folder x: when there is none, its path is missing, and nothing may be made
  // under that name.
  if (pp.names_folder && !r.is_folder) r.miss = Miss::no_folder;
  return r;
}

void Tree::change(Console& console, const std::string& target) {
  PathParts pp = split_path(target);
  Miss miss = Miss::none;
  if (pp.rooted || pp.has_slash) {
    miss = Miss::bad_path;
  } else if (static_cast<int>(below_.size()) + climb(pp.parts).lowest < 0) {
    miss = Miss::escapes;
  }
  if (refused(console, miss, target)) return;
  std::vector<std::string> folders = below_;
  std::string shown = ".";
  for (const std::string& part : pp.parts) {
    if (!step(folders, shown, part)) {
      console.complain(kNoPath);
      return;
    }
  }
  if (file_calls().chdir(system_path(folders).c_str()) != 0) {
    console.complain_errno("cannot change to", target, errno);
    return;
  }
  below_ = std::move(folders);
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
    for (const Entry& e : list_folder(loc.folder.system)) {
      if (e.file && wildcard_match(pattern, e.name) && !is_partial_copy_name(e.name)) names.push_back(e.name);
    }
  } else if (loc.is_file) {
    names.push_back(loc.name);
  }
  return names;
}

void run_cd(Console& console, Tree& tree, const std::string& target) {
  if (target.empty()) {
    console.say(tree.folder() + "\n");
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
      const Place path = loc->folder.child(name);
      // A read-only file is kept, as the batch files' own system keeps it, for every user: only its
      // folder's permission would otherwise decide. A symbolic link is taken away, not the file it
      // leads to, and has no read-only bit of its own.
      struct stat st {};
      if (file_calls().lstat(path.system.c_str(), &st) == 0 && !owner_may_write(st)) {
        console.complain_errno("cannot delete", path.shown, EACCES);
        continue;
      }
      if (file_calls().unlink(path.system.c_str()) != 0) console.complain_errno("cannot delete", path.shown, errno);
    }
  }
}

}  // namespace dtk::batch
