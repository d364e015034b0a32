// The two pieces under the series files' rewrites, at a run's capacity:
//
//   CopyCanonicalReals/...  a row of 9,900 F7.2 fields (values -3.50 to 3.50) checked and copied as
//                           the first pass of a merge does it: the way the programs take (widest),
//                           and each way by its name (portable, vector16, vector32; vector_way.h)
//   CopyRest                the way back of the merge at location 9,901: a scratch file of 9,900
//                           columns and 2,000 months (about 139 MB) copied onto the index series file
//
// Bytes per second count the bytes copied.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "canonical_reals.h"
#include "frame.h"
#include "record_io.h"
#include "units.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFields = 9900;
constexpr int kRows = 2000;

std::string row_of_fields(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> hundredths(-350, 350);
  std::string row;
  char field[16];
  for (std::size_t k = 0; k < kFields; ++k) {
    std::snprintf(field, sizeof field, "%7.2f", hundredths(rng) / 100.0);
    row += field;
  }
  return row;
}

template <class Copy>
void copy_row(benchmark::State& state, Copy copy) {
  const std::string row = row_of_fields(1);
  std::string out(row.size(), ' ');
  for (auto _ : state) {
    if (copy(row.data(), out.data(), kFields) != kFields) state.SkipWithError("a field was not taken");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * row.size()));
}

void BM_CopyCanonicalReals(benchmark::State& state) { copy_row(state, dtk::copy_canonical_reals); }
BENCHMARK(BM_CopyCanonicalReals)->Name("CopyCanonicalReals/widest");

void BM_CopyCanonicalRealsBy(benchmark::State& state, dtk::detail::VectorWay way) {
  if (!dtk::detail::canonical_reals_way_available(way)) {
    state.SkipWithError("not on this machine");
    return;
  }
  copy_row(state, [way](const char* from, char* to, std::size_t n) {
    return dtk::detail::copy_canonical_reals_by(way, from, to, n);
  });
}
const bool kByWay = [] {
  for (const dtk::detail::VectorWay way : dtk::detail::kVectorWays) {
    benchmark::RegisterBenchmark((std::string("CopyCanonicalReals/") + dtk::detail::vector_way_name(way)).c_str(),
                                 BM_CopyCanonicalRealsBy, way);
  }
  return true;
}();

void write_file(const fs::path& p, const std::string& text) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    throw std::runtime_error("cannot write " + p.string());
  }
}

void BM_CopyRest(benchmark::State& state) {
  char name[] = "/tmp/dtk-row-copy-bench-XXXXXX";
  if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path folder = name;
  const std::string row = row_of_fields(2);
  std::string scratch = "Calibration period: 1961-1990           \r\n" + std::string(6 + 7 * kFields, '1') + "\r\n";
  for (int r = 0; r < kRows; ++r) scratch += "1850 1" + row + "\r\n";
  write_file(folder / "work.ser", scratch);
  write_file(folder / "ti1.ser", scratch);
  const std::string from = (folder / "work.ser").string();
  const std::string to = (folder / "ti1.ser").string();
  for (auto _ : state) {
    dtk::RunScope run;
    dtk::open_existing(1, from);
    dtk::open_existing(2, to);
    dtk::copy_rest(1, 2);
    dtk::close_unit(1);
    dtk::close_unit(2);
  }
  if (fs::file_size(folder / "ti1.ser") != scratch.size()) state.SkipWithError("the copy differs in size");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scratch.size()));
  fs::remove_all(folder);
}
BENCHMARK(BM_CopyRest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
