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

#include "fuzz_target.h"
#include "run_support.h"

namespace dtk::fuzz {
namespace {

namespace fs = std::filesystem;

using TargetFunction = int (*)(const std::uint8_t*, std::size_t);

// The corpus folder of each target is named after it.
TargetFunction target(const std::string& name) {
  if (name == "field_input") return field_input;
  if (name == "free_format") return free_format;
  if (name == "line_layer") return line_layer;
  if (name == "edit_round_trip") return edit_round_trip;
  if (name == "index_table") return index_table_reading;
  if (name == "orvanel") return orvanel_program;
  if (name == "mensix") return mensix_program;
  if (name == "aridex") return aridex_program;
  if (name == "tolvring") return tolvring_program;
  if (name == "perilos") return perilos_program;
  if (name == "agrolos") return agrolos_program;
  if (name == "calorix") return calorix_program;
  if (name == "pluvix") return pluvix_program;
  if (name == "vorseld") return vorseld_program;
  if (name == "feedix") return feedix_program;
  if (name == "partix") return partix_program;
  return nullptr;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, EveryInputKeepsTheInvariants) {
  const TargetFunction run = target(GetParam());
  ASSERT_NE(run, nullptr);
  const fs::path dir = fs::path(DTK_FUZZ_CORPUS) / GetParam();
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  robust::set_violation_handler([](const std::string& what) { throw std::runtime_error(what); });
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
  robust::set_violation_handler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Targets, Corpus,
                         ::testing::Values("field_input", "free_format", "line_layer", "edit_round_trip", "index_table",
                                           "orvanel",
                                           "mensix", "aridex", "tolvring", "perilos", "agrolos", "calorix",
                                           "pluvix", "vorseld", "feedix", "partix"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace dtk::fuzz
