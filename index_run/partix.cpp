// Partix is the location's column step over the index run's files: the same reading of the index
// table and the same group start, column append and group merge as Calorix and Pluvix, with the
// location, the number of locations, the calibration years and the run lengths taken from the run
// files instead of a running program.
//
// Everything that would make a column step go wrong is refused before the first series file is
// opened. Above all the location counter: after the last location, a second pass of the run batch
// file would otherwise go on appending columns to finished index series files.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "failure.h"
#include "index_run_programs.h"
#include "index_table.h"
#include "record_io.h"
#include "run_files.h"
#include "run_settings.h"
#include "series_file.h"

namespace dtk {

namespace {

constexpr int kCounterUnit = 4;
constexpr int kParameterUnit = 2;

// The calculator's table and the working storage of the column step, allocated once per run.
struct PartixTables {
  IndexTable table;
  SeriesWork series;
};

}  // namespace

void partix_body() {
  const std::int32_t location = index_run::read_location_counter(kCounterUnit);

  // The number of months on line 1 is read and replaced: every series file gets as many rows as the
  // calculator's table holds.
  std::int32_t locations = 0;
  std::int32_t months = 0;
  std::int32_t cal_begin = 0;
  std::int32_t cal_end = 0;
  std::int32_t run_count = 0;
  std::array<std::int32_t, kRunListSize> run_lengths{};
  open_existing(kParameterUnit, index_run::kParameterFile);
  read_fields(kParameterUnit, index_run::kParameterCounts, locations, months, cal_begin, cal_end, run_count);
  index_run::check_location_counter(location, locations);
  check_capacity("Number of run lengths", run_count, index_run::kRunLengths);
  read_fields(kParameterUnit, index_run::kParameterLengths, run(run_lengths, run_count, "Number of run lengths"));
  close_unit(kParameterUnit);
  const std::span<const std::int32_t> lengths =
      std::span<const std::int32_t>(run_lengths).first(run_count > 0 ? static_cast<std::size_t>(run_count) : 0);
  for (std::int32_t k : lengths) check_run_length(k);

  auto tables = std::make_unique<PartixTables>();
  read_index_table("ms.spi", run_count, tables->table);

  const SeriesNames index_names = series_names("spi");
  const SeriesNames group_names = series_names("wor");
  column_steps(location, locations, lengths, cal_begin, cal_end, tables->table, index_names, group_names,
               tables->series);
}

}  // namespace dtk
