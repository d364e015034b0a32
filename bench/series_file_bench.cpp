// Throughput of the series-file rewrites at the sizes of a run at capacity (2,000 months):
//
//   ColumnAppend/99        the 100th column of a group into the group file "wor1.ser" (99 kept), the
//                          step every location takes for every run length
//   MergeAtFirst/9800      location 9,901: the 9,800 columns of "ti1.ser" and the 100 of the group file
//                          into "work.ser" and back, the merge every hundredth location takes
//   MergeAtLast/9900/100   location 10,000 of 10,000: the last group's 100 columns behind 9,900
//
// The files live in a folder of their own under the temporary folder (TMPDIR): about 600 MB for a
// merge. Each iteration starts from the same files (copied in while the clock is stopped). Bytes per
// second count every byte read and written, both passes: the files read, the scratch file written and
// read again, and the file written back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "frame.h"
#include "index_table.h"
#include "series_file.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kRows = 2000;
constexpr std::int32_t kGroup = 100;
constexpr std::int32_t kFirstYear = 1850;

// A series file of `columns` locations and kRows months, as the column step leaves it: the header
// padded to 40 characters, (6X,10000I7) and (I4,I2,10000F7.2), values from -3.5 to 3.5.
std::string series_text(std::int32_t columns, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> hundredths(-350, 350);
  char field[16];
  std::string s = "Calibration period: 1961-1990           \r\n      ";
  s.reserve(static_cast<std::size_t>(kRows + 2) * (8 + 7 * static_cast<std::size_t>(columns)));
  for (std::int32_t j = 1; j <= columns; ++j) {
    std::snprintf(field, sizeof field, "%7d", 100000 + j);
    s += field;
  }
  s += "\r\n";
  for (std::int32_t r = 0; r < kRows; ++r) {
    std::snprintf(field, sizeof field, "%4d%2d", kFirstYear + r / 12, r % 12 + 1);
    s += field;
    for (std::int32_t j = 0; j < columns; ++j) {
      std::snprintf(field, sizeof field, "%7.2f", hundredths(rng) / 100.0);
      s += field;
    }
    s += "\r\n";
  }
  return s;
}

void write_file(const fs::path& p, const std::string& text) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    throw std::runtime_error("cannot write " + p.string());
  }
}

// A working folder of its own, made the current folder (the series files are opened by name there),
// holding "ti1.ser" with `before` columns, "wor1.ser" with `in_group`, "work.ser" and an index table of
// kRows months, and the originals of the two series files to start each iteration from.
class Folder {
 public:
  Folder(std::int32_t before, std::int32_t in_group)
      : table_(std::make_unique<dtk::IndexTable>()), work_(std::make_unique<dtk::SeriesWork>()) {
    std::string name = (fs::temp_directory_path() / "dtk-series-bench-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + name);
    path_ = name;
    previous_ = fs::current_path();
    fs::current_path(path_);
    if (before > 0) write_file(path_ / "index.orig", series_text(before, 1));
    if (in_group > 0) write_file(path_ / "group.orig", series_text(in_group, 2));
    write_file(path_ / "work.ser", "\r\n");
    restore();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-3.5f, 3.5f);
    table_->location = 100000 + before + in_group + 1;
    table_->rows = kRows;
    for (std::int32_t r = 0; r < kRows; ++r) {
      const auto i = static_cast<std::size_t>(r);
      table_->year[i] = kFirstYear + r / 12;
      table_->month[i] = r % 12 + 1;
      for (float& v : table_->values[i]) v = d(rng);
    }
  }
  ~Folder() {
    fs::current_path(previous_);
    fs::remove_all(path_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  void restore() {
    const auto over = fs::copy_options::overwrite_existing;
    if (fs::exists(path_ / "index.orig")) fs::copy_file(path_ / "index.orig", path_ / "ti1.ser", over);
    if (fs::exists(path_ / "group.orig")) fs::copy_file(path_ / "group.orig", path_ / "wor1.ser", over);
  }
  std::int64_t size(const char* name) const {
    return fs::exists(path_ / name) ? static_cast<std::int64_t>(fs::file_size(path_ / name)) : 0;
  }

  const dtk::IndexTable& table() const { return *table_; }
  dtk::SeriesWork& work() { return *work_; }

 private:
  fs::path path_;
  fs::path previous_;
  std::unique_ptr<dtk::IndexTable> table_;
  std::unique_ptr<dtk::SeriesWork> work_;
};

// The size of a series file of `columns` locations as the column step writes it.
std::int64_t series_size(std::int32_t columns) { return 42 + (8 + 7 * std::int64_t{columns}) * (kRows + 1); }

// Counts the bytes of the iterations, or marks the benchmark failed when the operation did not leave
// `name` with `columns` locations (a failure of the operation would be timed in place of its work).
void account(benchmark::State& state, const Folder& folder, const char* name, std::int32_t columns,
             std::int64_t read) {
  if (folder.size(name) != series_size(columns)) {
    state.SkipWithError("the series file was not written with every location");
    return;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (read + 3 * series_size(columns)));
}

const dtk::Text<12> kIndex("ti1.ser");
const dtk::Text<12> kGroupFile("wor1.ser");

// Each iteration times one step on the files as the folder holds them at its start; the restore is
// not timed.
template <class Step>
void time_steps(benchmark::State& state, Folder& folder, const Step& step) {
  for (auto _ : state) {
    state.PauseTiming();
    folder.restore();
    state.ResumeTiming();
    dtk::RunScope run;
    step();
  }
}

void BM_ColumnAppend(benchmark::State& state) {
  const auto keep = static_cast<std::int32_t>(state.range(0));
  Folder folder(0, keep);
  const std::int64_t read = folder.size("group.orig");
  time_steps(state, folder, [&] { dtk::column_append(kGroupFile, keep, folder.table(), 1, folder.work()); });
  account(state, folder, "wor1.ser", keep + 1, read);
}
BENCHMARK(BM_ColumnAppend)->Arg(kGroup - 1)->Unit(benchmark::kMillisecond);

void BM_MergeAtFirst(benchmark::State& state) {
  const auto before = static_cast<std::int32_t>(state.range(0));
  Folder folder(before, kGroup);
  const std::int64_t read = folder.size("index.orig") + folder.size("group.orig");
  time_steps(state, folder, [&] {
    dtk::merge_at_first(kGroupFile, kIndex, before, folder.table(), dtk::kNoColumn, folder.work());
  });
  account(state, folder, "ti1.ser", before + kGroup, read);
}
BENCHMARK(BM_MergeAtFirst)->Arg(9800)->MinTime(2.0)->Unit(benchmark::kMillisecond);

void BM_MergeAtLast(benchmark::State& state) {
  const auto before = static_cast<std::int32_t>(state.range(0));
  const auto in_group = static_cast<std::int32_t>(state.range(1));
  Folder folder(before, in_group);
  const std::int64_t read = folder.size("index.orig") + folder.size("group.orig");
  time_steps(state, folder, [&] {
    dtk::merge_at_last(kGroupFile, kIndex, before, in_group, folder.table(), folder.work());
  });
  account(state, folder, "ti1.ser", before + in_group, read);
}
BENCHMARK(BM_MergeAtLast)->Args({9900, kGroup})->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
