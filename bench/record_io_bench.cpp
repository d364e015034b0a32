// Throughput of the record reader and writer on the toolkit's widest lines: index series rows of
// 10,000 locations, (I4,I2,10000F7.2), and monthly lines of 10,000 values read free format.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frame.h"
#include "record_io.h"

namespace {

// A row is 6 columns of year and month plus 7 per value; with a two-byte line end the byte counts
// below take 6 + 70000 + 2 = 70008 per row.
constexpr std::int32_t kLocations = 10000;
const dtk::FieldList kRow("(I4,I2,10000F7.2)");
// 6X skips the year and month, so the read fills only the 10,000 values.
const dtk::FieldList kRowValues("(6X,10000F7.2)");

// The fixed seed gives the same values in every benchmark; -3.5 to 3.5 fit F7.2 with room to
// spare.
std::vector<float> sample_values() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-3.5f, 3.5f);
  std::vector<float> v(kLocations);
  for (float& x : v) x = d(rng);
  return v;
}

struct Folder {
  std::string path;
  Folder() {
    // The folder is named by process id and removed with its contents when Folder goes out of
    // scope; each benchmark makes its own.
    path = (std::filesystem::temp_directory_path() / ("dtk-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string file(const char* name) const { return path + "/" + name; }
};

// Creates or empties the file, so that open_existing finds it.
void touch(const std::string& name) { std::fclose(std::fopen(name.c_str(), "w")); }

void BM_WriteSeriesRows(benchmark::State& state) {
  Folder folder;
  const std::string name = folder.file("series.ser");
  touch(name);
  const std::vector<float> values = sample_values();
  const std::int32_t rows = static_cast<std::int32_t>(state.range(0));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    dtk::RunScope run;
    dtk::open_existing(1, name);
    // Months run from January 1961, the year from t / 12 and the month from t % 12 + 1.
    for (std::int32_t t = 0; t < rows; ++t) dtk::write_fields(1, kRow, 1961 + t / 12, t % 12 + 1, dtk::run(values, kLocations));
    dtk::close_unit(1);
    bytes += static_cast<std::int64_t>(rows) * (6 + 7 * kLocations + 2);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteSeriesRows)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_ReadSeriesRows(benchmark::State& state) {
  Folder folder;
  const std::string name = folder.file("series.ser");
  touch(name);
  const std::int32_t rows = static_cast<std::int32_t>(state.range(0));
  std::vector<float> values = sample_values();
  {
    dtk::RunScope run;
    dtk::open_existing(1, name);
    // The file is written once, every row with 1961 and month 1, before the timed loop.
    for (std::int32_t t = 0; t < rows; ++t) dtk::write_fields(1, kRow, 1961, 1, dtk::run(values, kLocations));
    dtk::close_unit(1);
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    dtk::RunScope run;
    dtk::open_existing(1, name);
    for (std::int32_t t = 0; t < rows; ++t) dtk::read_fields(1, kRowValues, dtk::run(values, kLocations));
    dtk::close_unit(1);
    bytes += static_cast<std::int64_t>(rows) * (6 + 7 * kLocations + 2);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadSeriesRows)->Arg(120)->Unit(benchmark::kMillisecond);

// A monthly file of `rows` lines of 10,000 values with one decimal, tab-separated.
std::string monthly_file(const Folder& folder, std::int32_t rows) {
  const std::string name = folder.file("precmonthly.ser");
  // Every line is the same, so each iteration reads the same text on every row.
  std::string line = "1961\t1";
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> d(0, 3000);
  for (int j = 0; j < kLocations; ++j) {
    line += '\t';
    // Two separate draws give the integer part (0 to 300) and the decimal: 1234 and 2007 give
    // "123.7".
    line += std::to_string(d(rng) / 10);
    line += '.';
    line += std::to_string(d(rng) % 10);
  }
  std::string text;
  for (int t = 0; t < rows; ++t) text += line + "\r\n";
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return name;
}

void BM_ReadMonthlyLinesFree(benchmark::State& state) {
  Folder folder;
  const std::int32_t rows = static_cast<std::int32_t>(state.range(0));
  const std::string name = monthly_file(folder, rows);
  std::vector<float> values(kLocations);
  std::int32_t year = 0, month = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    dtk::RunScope run;
    dtk::open_existing(1, name);
    for (std::int32_t t = 0; t < rows; ++t) dtk::read_free(1, year, month, dtk::run(values, kLocations));
    dtk::close_unit(1);
    // The byte count is taken from the file itself, since its lines vary in length.
    bytes += static_cast<std::int64_t>(std::filesystem::file_size(name));
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadMonthlyLinesFree)->Arg(120)->Unit(benchmark::kMillisecond);

// The location extraction's read: the last location's value kept, every other value checked.
void BM_ReadMonthlyLinesChecked(benchmark::State& state) {
  Folder folder;
  const std::int32_t rows = static_cast<std::int32_t>(state.range(0));
  const std::string name = monthly_file(folder, rows);
  // The first 9,999 values are only checked, and the 10,000th goes into own.
  const std::int32_t before = kLocations - 1;
  std::int32_t year = 0, month = 0;
  float own = 0.0f;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    dtk::RunScope run;
    dtk::open_existing(1, name);
    for (std::int32_t t = 0; t < rows; ++t) dtk::read_free(1, year, month, dtk::checked_reals(before), own);
    dtk::close_unit(1);
    bytes += static_cast<std::int64_t>(std::filesystem::file_size(name));
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadMonthlyLinesChecked)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
