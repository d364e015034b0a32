// Feedix writes the counter back before it opens the monthly series file, so a run that fails on
// the series still moves the counter on: the next pass of the run batch file feeds the next
// location instead of failing on the same one again.

#include <cstdint>

#include "index_run_programs.h"
#include "location_column.h"
#include "record_io.h"
#include "run_files.h"
#include "text.h"

namespace dtk {

namespace {

constexpr int kFileUnit = 1;

const FieldList kSkip("(4X)");

// One step up, as a 32-bit counter steps: past the largest value it turns negative, which the
// counter check then refuses.
std::int32_t advanced(std::int32_t counter) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

}  // namespace

void feedix_body() {
  const char separator = read_separator();

  // The calibration years are read with the counts but not used; the number of run lengths and the
  // run lengths are not read at all.
  std::int32_t locations = 0;
  std::int32_t records = 0;
  std::int32_t cal_begin = 0;
  std::int32_t cal_end = 0;
  Text<30> series_file;
  open_existing(kFileUnit, index_run::kParameterFile);
  read_fields(kFileUnit, index_run::kParameterCounts, locations, records, cal_begin, cal_end);
  read_fields(kFileUnit, kSkip);
  read_fields(kFileUnit, index_run::kParameterName, series_file);
  close_unit(kFileUnit);

  const std::int32_t counter = advanced(index_run::read_location_counter(kFileUnit));
  index_run::write_location_counter(kFileUnit, counter);
  index_run::check_location_counter(counter, locations);

  // The SPI calculator fits a distribution to positive totals, so no month goes to it below 0.5.
  write_location_column(counter, locations, records, series_file.view(), "ms_precip.txt", separator,
                        precipitation_floor);
}

}  // namespace dtk
