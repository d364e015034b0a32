#include "copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_calls.h"
#include "partial_copy.h"

namespace dtk::batch {

namespace {

bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = file_calls().write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Where a copy onto `to` must land: `to` itself, or the file that a symbolic link `to` leads to,
// so that a link stays a link and its file receives the copy, as when the file is written through
// the link. An existing destination must be a regular file that may be written: it is opened for
// writing (and left as it is) to ask, so that a file that this user may not write, an immutable
// file or one on a read-only mount is refused as a write would be; and its owner must be allowed to
// write it, so that a read-only file is refused to root too. The message is given and nothing
// returned when it may not be written.
std::optional<std::string> landing_place(Console& console, const Place& to, struct stat& existing, bool& exists) {
  struct stat link {};
  exists = file_calls().lstat(to.system.c_str(), &link) == 0;
  if (!exists) return to.system;
  Descriptor probe(open_regular(to.system, O_WRONLY, &existing));
  if (probe.get() < 0) {
    if (probe.get() == kNotRegular) {
      console.complain_not_regular(to.shown);
    } else {
      console.complain_errno("cannot write", to.shown, errno);
    }
    probe.take();
    return std::nullopt;
  }
  if (probe.close() != 0) {
    console.complain_errno("cannot write", to.shown, errno);
    return std::nullopt;
  }
  if (!owner_may_write(existing)) {
    console.complain_errno("cannot write", to.shown, EACCES);
    return std::nullopt;
  }
  if (!S_ISLNK(link.st_mode)) return to.system;
  char* real = file_calls().realpath(to.system.c_str(), nullptr);
  if (real == nullptr && errno == ENOMEM) throw std::bad_alloc();
  if (real == nullptr) {
    console.complain_errno("cannot write", to.shown, errno);
    return std::nullopt;
  }
  std::string place(real);
  std::free(real);
  return place;
}

// A file by its device and inode: a destination written, however it is named.
using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> file_id(const std::string& path) {
  struct stat st {};
  if (file_calls().stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Copies the bytes and the read, write and execute bits (the program files that the run batch file
// copies in from "sub" must stay executable). The destination is either the whole copy or exactly
// as it was: the bytes go to a partial copy beside it, which takes the destination's place by a
// rename only once its last byte is written and on disk. A destination that existed keeps its owner where
// the system lets batrun give it. `landed` receives the file that the destination now is.
bool copy_bytes(Console& console, const Place& from, const Place& to, FileId& landed) {
  Descriptor input(open_regular(from.system, O_RDONLY));
  if (input.get() < 0) {
    if (input.get() == kNotRegular) {
      console.complain(kNoFile);
    } else {
      console.complain_errno("cannot read", from.shown, errno);
    }
    input.take();
    return false;
  }
  struct stat source {};
  if (file_calls().fstat(input.get(), &source) != 0) {
    console.complain_errno("cannot read", from.shown, errno);
    return false;
  }
  struct stat existing {};
  bool exists = false;
  const std::optional<std::string> place = landing_place(console, to, existing, exists);
  if (!place) return false;

  const std::size_t cut = place->rfind('/');
  PartialCopy copy(cut == 0 ? std::string("/") : place->substr(0, cut));
  if (!copy.made()) {
    console.complain_errno("cannot write", to.shown, errno);
    return false;
  }
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = file_calls().read(input.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      console.complain_errno("cannot read", from.shown, errno);
      return false;
    }
    if (n == 0) break;
    if (!write_all(copy.fd(), buf.data(), static_cast<std::size_t>(n))) {
      console.complain_errno("cannot write", to.shown, errno);
      return false;
    }
  }
  if (input.close() != 0) {
    console.complain_errno("cannot read", from.shown, errno);
    return false;
  }
  if (exists) (void)file_calls().fchown(copy.fd(), existing.st_uid, existing.st_gid);
  // The read, write and execute bits only: a copy never carries the set-user-ID, set-group-ID or
  // sticky bit, which would make a user's file a program that runs as the owner of the copy (root,
  // for a run as root).
  (void)file_calls().fchmod(copy.fd(), source.st_mode & 0777);
  struct stat written {};
  if (file_calls().fstat(copy.fd(), &written) != 0 || file_calls().fsync(copy.fd()) != 0 || copy.close() != 0) {
    console.complain_errno("cannot write", to.shown, errno);
    return false;
  }
  // A long copy takes seconds: the destination is looked at again right before it is replaced, and
  // one made read-only meanwhile is refused then, as it would have been at the start.
  struct stat now {};
  if (file_calls().stat(place->c_str(), &now) == 0 && !owner_may_write(now)) {
    console.complain_errno("cannot write", to.shown, EACCES);
    return false;
  }
  if (!copy.land(*place)) {
    console.complain_errno("cannot write", to.shown, errno);
    return false;
  }
  landed = {written.st_dev, written.st_ino};
  return true;
}

void report_copied(Console& console, int n) { console.say("        " + std::to_string(n) + " file(s) copied.\n"); }

}  // namespace

void run_copy(Run& run, const CommandParts& cmd) {
  Console& console = run.console;
  if (cmd.words.size() < 2 || cmd.words.size() > 3) {
    console.complain(kSyntax);
    return;
  }
  const std::string& src_text = cmd.words[1];
  const std::optional<Located> src = look_up(console, run.tree, src_text);
  if (!src) {
    report_copied(console, 0);
    return;
  }
  const bool listing = has_wildcard(split_path(src_text).parts.back());
  std::vector<std::string> sources = matching_files(*src, src_text);
  if (sources.empty()) {
    console.complain(kNoFile);
    report_copied(console, 0);
    return;
  }

  // The destination: a folder (the current one when none is given) or one file.
  Place dest_folder = run.tree.current();
  std::optional<Place> dest_file;
  if (cmd.words.size() == 3) {
    const std::string& dest_text = cmd.words[2];
    if (has_wildcard(dest_text)) {
      console.complain("batrun: \"*\" and \"?\" are not supported in the destination of copy: " + dest_text);
      report_copied(console, 0);
      return;
    }
    const std::optional<Located> dest = look_up(console, run.tree, dest_text);
    if (!dest) {
      report_copied(console, 0);
      return;
    }
    if (dest->is_folder) {
      dest_folder = dest->path;
    } else if (dest->exists && !dest->is_file) {
      console.complain_not_regular(dest_text);
      report_copied(console, 0);
      return;
    } else {
      dest_file = dest->path;
      if (sources.size() > 1) {
        console.complain("batrun: several files cannot be copied into the one file " + dest_text);
        report_copied(console, 0);
        return;
      }
    }
  }

  int copied = 0;
  // The files this command has written: of two sources whose names differ only in case, the second
  // would replace the first's copy.
  std::vector<FileId> landed;
  for (const std::string& name : sources) {
    if (listing) console.say(src->shown + name + "\n");
    const Place from = src->folder.child(name);
    Place to;
    if (dest_file) {
      to = *dest_file;
    } else {
      // A file of that name in any case of letters is replaced under its own name.
      std::optional<Entry> existing = find_entry(dest_folder.system, name);
      if (existing && existing->folder) {
        console.complain("batrun: a folder stands in the way of " + name);
        continue;
      }
      if (existing && !existing->file) {
        console.complain_not_regular(existing->name);
        continue;
      }
      to = dest_folder.child(existing ? existing->name : name);
    }
    const std::optional<FileId> to_id = file_id(to.system);
    if (to_id && to_id == file_id(from.system)) {
      console.complain("The file cannot be copied onto itself.");
      continue;
    }
    if (to_id && std::find(landed.begin(), landed.end(), *to_id) != landed.end()) {
      console.complain("batrun: this copy has already written " + to.shown + "; " + src->shown + name +
                       " is not copied onto it");
      continue;
    }
    FileId id;
    if (copy_bytes(console, from, to, id)) {
      ++copied;
      landed.push_back(id);
    }
  }
  report_copied(console, copied);
}

}  // namespace dtk::batch
