// The harness of the whole-program fuzz targets.
#include "program_harness.h"

#include <string_view>

#include "folders.h"
#include "frame_check.h"
#include "runners.h"

namespace dtk::fuzz {

using testing::violation;

int run_target(const ProgramTarget& t, const std::uint8_t* data, std::size_t size) {
  return run_target(t, testing::Files{}, data, size);
}

// The scratch folder and runner are static, so every input reuses them, and clearing the folder
// first keeps a previous input's files out of this run. Laid files go in before the parts, so a
// part with the same name overwrites a laid file.
int run_target(const ProgramTarget& t, const testing::Files& laid, const std::uint8_t* data, std::size_t size) {
  static testing::ScratchFolder folder;
  static testing::Runner runner;
  folder.enter();
  folder.clear();
  testing::put_files(laid);

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string input;
  bool more = true;
  // Parts are taken in list order. Once no separator is left, later names get no part and are
  // either absent or keep their laid content, and parts beyond the list are ignored. Example: list
  // {a, b, c} and input "x\x1Ey" give a = "x", b = "y" and no c.
  for (std::size_t k = 0; k < t.parts.size() && more; ++k) {  // files without a part do not exist
    const std::size_t cut = rest.find(kPartSeparator);
    const std::string_view part = rest.substr(0, cut);
    more = cut != std::string_view::npos;
    if (more) rest.remove_prefix(cut + 1);
    if (t.parts[k] == kStandardInput) {
      // Returning 0 here skips the run and every check for this input.
      if (t.names_files_on_console && part.find('/') != std::string_view::npos) return 0;
      input = std::string(part);
    } else {
      testing::put_file(t.parts[k], part);
    }
  }

  // The snapshots are taken right around the run, after the parts are written, so only the
  // program's own changes show as differences.
  const testing::Files before = testing::snapshot();
  const testing::Outcome o = runner.run(t.body, input);
  const testing::Files after = testing::snapshot();

  const std::string what = std::string(t.name) + ": ";
  const std::string frame = testing::frame_violation(o);
  if (!frame.empty()) violation(what + frame + "\nstandard error:\n" + o.err);
  for (const auto& [name, content] : after) {
    if (before.count(name) == 0) violation(what + "the run made the file " + name);
  }
  for (const auto& [name, content] : before) {
    if (after.count(name) == 0) violation(what + "the run removed the file " + name);
  }
  for (const auto& [name, content] : after) {
    auto b = before.find(name);
    // A file counts as written only when its bytes changed. A changed file must end in CR LF, so a
    // changed file that is now empty or one byte long also fails.
    if (b != before.end() && content != b->second && (content.size() < 2 || content.compare(content.size() - 2, 2, "\r\n") != 0)) {
      violation(what + "the run wrote " + name + " but it does not end with a line end");
    }
  }
  for (const std::string& name : t.only_read) {
    auto b = before.find(name);
    if (b != before.end() && after.at(name) != b->second) violation(what + "the run changed " + name + ", which it only reads");
  }
  // The target's own check runs last and sees the same outcome and snapshots.
  if (t.check) t.check(o, before, after);
  return 0;
}

// Cuts at the separator the same way run_target does, so part k here is what run_target gives to
// t.parts[k].
std::string_view input_part(const std::uint8_t* data, std::size_t size, std::size_t k) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (; k > 0; --k) {
    const std::size_t cut = rest.find(kPartSeparator);
    if (cut == std::string_view::npos) return {};
    rest.remove_prefix(cut + 1);
  }
  return rest.substr(0, rest.find(kPartSeparator));
}

// join_parts reverses the cutting: n parts without a separator inside come back from input_part as
// the same n parts.
std::string join_parts(const std::vector<std::string>& parts) {
  std::string s;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) s += kPartSeparator;
    s += parts[k];
  }
  return s;
}

}  // namespace dtk::fuzz
