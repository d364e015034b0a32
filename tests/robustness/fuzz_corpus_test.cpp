// The fuzz targets in `make test`: every file of each target's corpus (the seeds and the regression
// cases of earlier findings) runs through the target as libFuzzer would run it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_check.h"
#include "fuzz_target.h"

namespace dtk::fuzz {
namespace {

namespace fs = std::filesystem;

// The corpus folder of each target is named after it.
TargetFunction target(const std::string& name) {
  for (const Target& t : kTargets) {
    if (name == t.name) return t.function;
  }
  return nullptr;
}

std::vector<std::string> target_names() {
  std::vector<std::string> names;
  for (const Target& t : kTargets) names.emplace_back(t.name);
  return names;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, EveryInputKeepsTheInvariants) {
  const TargetFunction run = target(GetParam());
  ASSERT_NE(run, nullptr);
  const fs::path dir = fs::path(DTK_FUZZ_CORPUS) / GetParam();
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  testing::set_violation_handler([](const std::string& what) { throw std::runtime_error(what); });
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(dir)) inputs.push_back(e.path());
  EXPECT_FALSE(inputs.empty());
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& e) {
      ADD_FAILURE() << p.filename().string() << ": " << e.what();
    }
  }
  testing::set_violation_handler(nullptr);
}

// A corpus folder that no line of the table names would never be replayed.
TEST(Corpus, EveryFolderHasItsTarget) {
  for (const auto& e : fs::directory_iterator(DTK_FUZZ_CORPUS)) {
    EXPECT_NE(target(e.path().filename().string()), nullptr) << e.path().filename() << " is in no line of fuzz_targets.def";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Corpus, ::testing::ValuesIn(target_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace dtk::fuzz
