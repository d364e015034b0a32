// The run parameter file "spi1.par" and the location counter file "spi2.par".
#include "run_files.h"

#include <string>

#include "failure.h"
#include "record_io.h"

namespace dtk::index_run {

const FieldList kParameterCounts("(4I4,I2)");
const FieldList kParameterLengths("(20I2)");
const FieldList kParameterName("(A)");

void write_run_parameters(int unit, const RunSettings& s, const Text<30>& series_file) {
  open_existing(unit, kParameterFile);
  write_fields(unit, kParameterCounts, s.locations, s.records, s.cal_begin, s.cal_end, s.run_count);
  // Beyond 20 run lengths the list would run on into the next line and push the name down; the
  // dialogue has refused that before anything was written.
  write_fields(unit, kParameterLengths, run(std::span<const std::int32_t>(s.run_lengths).first(kRunLengths),
                                            s.run_count, "Number of run lengths"));
  write_fields(unit, kParameterName, series_file);
  close_unit(unit);
}

std::int32_t read_location_counter(int unit) {
  std::int32_t counter = 0;
  open_existing(unit, kCounterFile);
  read_free(unit, counter);
  close_unit(unit);
  return counter;
}

void write_location_counter(int unit, std::int32_t counter) {
  open_existing(unit, kCounterFile);
  write_free(unit, counter);
  close_unit(unit);
}

void check_location_counter(std::int32_t counter, std::int32_t locations) {
  if (counter < 1 || counter > locations) {
    fail_limit("Location counter " + std::to_string(counter) + " is outside 1 to " + std::to_string(locations) + ".");
  }
}

}  // namespace dtk::index_run
