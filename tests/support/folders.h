// Scratch folders and the files in them. A test or a fuzz target works in a fresh temporary folder
// that is its working folder while it lives and is removed at its end.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dtk::testing {

// A fresh temporary folder, the working folder for the life of the object (the one before is
// restored at its end).
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  // Makes the folder the working folder again (several folders may live in one process).
  void enter() const;
  // Removes everything in the folder (a fuzz target reuses one folder for all its runs).
  void clear() const;

 private:
  std::string path_;
  std::string previous_;
};

// A fresh temporary folder that the caller removes ("/tmp/dtk-case-XXXXXX" for the prefix
// "dtk-case").
std::string make_temporary_folder(const std::string& prefix);

// Files of the working folder by name.
using Files = std::map<std::string, std::string>;

// Writes all of `s` to the descriptor / reads the descriptor from where it stands to its end
// (interrupted calls are made again; any other error is thrown).
void write_all(int fd, std::string_view s);
std::string read_all(int fd);

// Writes the file anew with `content`.
void put_file(const std::string& name, std::string_view content);
// Writes each file of `files`.
void put_files(const Files& files);
// The bytes of a file; nothing when there is no such file.
std::optional<std::string> read_file(const std::string& name);
// The bytes of a file; empty when there is no such file.
std::string get_file(const std::string& name);
bool file_exists(const std::string& name);
// Every regular file of the working folder.
Files snapshot();

}  // namespace dtk::testing
