// The separator of "tab_char.txt" and the location column file.
#include "location_column.h"

#include <string>
#include <vector>

#include "failure.h"
#include "record_io.h"
#include "run_settings.h"

namespace dtk {

namespace {

constexpr int kSeparatorUnit = 10;
constexpr int kSeriesUnit = 1;
constexpr int kColumnUnit = 2;

const FieldList kSeparatorLine("(A1)");
const FieldList kSkip("(4X)");
const FieldList kNumberLine("(I7)");
const FieldList kMonthLine("(I4,A,I2,A,F7.1)");

}  // namespace

char read_separator() {
  Text<1> separator;
  open_existing(kSeparatorUnit, "tab_char.txt");
  read_fields(kSeparatorUnit, kSeparatorLine, separator);
  close_unit(kSeparatorUnit);
  return separator[0];
}

float precipitation_floor(float value) { return value > 0.5f ? value : 0.5f; }

void write_location_column(std::int32_t location, std::int32_t locations, std::int32_t records,
                           std::string_view series_file, std::string_view column_file, char separator,
                           ValueTransform transform) {
  check_capacity("Number of locations", locations, kMaxLocations);
  if (location < 1 || location > locations) {
    fail_limit("Location " + std::to_string(location) + " is outside 1 to " + std::to_string(locations) + ".");
  }
  // The location numbers are kept; of each month line only the location's own value is, while the
  // values before and after it are read and checked as they stand, so a malformed value anywhere in
  // the line ends the run just as if every value were kept.
  std::vector<std::int32_t> numbers(static_cast<std::size_t>(locations));
  const auto at = static_cast<std::size_t>(location - 1);
  const std::int32_t before = location - 1;
  const std::int32_t after = locations - location;
  Text<1> sep;
  sep.assign(std::string_view(&separator, 1));

  // The location numbers may run over several lines; the month lines are found again by position,
  // so the file is read anew from its start and exactly one line is passed.
  open_existing(kSeriesUnit, series_file);
  read_free(kSeriesUnit, run(numbers, locations, "Number of locations"));
  close_unit(kSeriesUnit);

  open_existing(kSeriesUnit, series_file);
  open_existing(kColumnUnit, column_file);
  write_fields(kColumnUnit, kNumberLine, numbers[at]);
  read_fields(kSeriesUnit, kSkip);
  std::int32_t year = 0;
  std::int32_t month = 0;
  float own = 0.0f;  // keeps its value over a line that leaves it unchanged (a null value, "/")
  const std::int32_t count = records;
  for (std::int32_t r = 0; r < count; ++r) {
    read_free(kSeriesUnit, year, month, checked_reals(before), own, checked_reals(after));
    const float value = transform != nullptr ? transform(own) : own;
    write_fields(kColumnUnit, kMonthLine, year, sep, month, sep, value);
  }
  close_unit(kSeriesUnit);
  close_unit(kColumnUnit);
}

}  // namespace dtk
