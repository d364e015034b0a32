// The separator of "tab_char.txt" and the location column file.
#include "location_column.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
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

namespace {

void check_location(std::int32_t location, std::int32_t locations) {
  check_capacity("Number of locations", locations, kMaxLocations);
  if (location < 1 || location > locations) {
    fail_limit("Location " + std::to_string(location) + " is outside 1 to " + std::to_string(locations) + ".");
  }
}

Text<1> separator_text(char separator) {
  Text<1> sep;
  sep.assign(std::string_view(&separator, 1));
  return sep;
}

// The extraction from the file. Without `keep`, of each month line only the location's own value is
// kept, while the values before and after it are read and checked as they stand, so a malformed
// value anywhere in the line ends the run just as if every value were kept; with `keep`, every
// value is.
void extract(std::int32_t location, std::int32_t locations, std::int32_t records, std::string_view series_file,
             std::string_view column_file, char separator, ValueTransform transform, MonthlyValues* keep) {
  check_location(location, locations);
  std::vector<std::int32_t> numbers(static_cast<std::size_t>(locations));
  const auto at = static_cast<std::size_t>(location - 1);
  const std::int32_t before = location - 1;
  const std::int32_t after = locations - location;
  const Text<1> sep = separator_text(separator);
  const auto width = static_cast<std::size_t>(locations);
  const std::int32_t count = records;
  if (keep != nullptr) {
    // Allocated before any file is opened: a run short of memory ends with nothing written.
    keep->kept = false;
    const auto rows = static_cast<std::size_t>(count > 0 ? count : 0);
    keep->years.assign(rows, 0);
    keep->months.assign(rows, 0);
    keep->values.assign(rows * width, 0.0f);
  }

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
  for (std::int32_t r = 0; r < count; ++r) {
    if (keep == nullptr) {
      read_free(kSeriesUnit, year, month, checked_reals(before), own, checked_reals(after));
    } else {
      // The row starts as the one before it, so a value the line leaves unchanged keeps its value.
      const auto row = static_cast<std::size_t>(r);
      float* values = keep->values.data() + row * width;
      if (r > 0) std::copy_n(values - width, width, values);
      read_free(kSeriesUnit, year, month, run(std::span<float>(values, width), locations));
      keep->years[row] = year;
      keep->months[row] = month;
      own = values[at];
    }
    const float value = transform != nullptr ? transform(own) : own;
    write_fields(kColumnUnit, kMonthLine, year, sep, month, sep, value);
  }
  close_unit(kSeriesUnit);
  close_unit(kColumnUnit);
  if (keep != nullptr) {
    keep->numbers = std::move(numbers);
    keep->locations = locations;
    keep->records = count;
    keep->kept = true;
  }
}

}  // namespace

void write_location_column(std::int32_t location, std::int32_t locations, std::int32_t records,
                           std::string_view series_file, std::string_view column_file, char separator,
                           ValueTransform transform) {
  extract(location, locations, records, series_file, column_file, separator, transform, nullptr);
}

void write_location_column(std::int32_t location, std::int32_t locations, std::int32_t records,
                           std::string_view series_file, std::string_view column_file, char separator,
                           MonthlyValues& kept) {
  extract(location, locations, records, series_file, column_file, separator, nullptr, &kept);
}

bool MonthlyValues::holds(std::int32_t n, std::int32_t rows) const {
  return kept && locations == n && records == rows;
}

void write_kept_column(std::int32_t location, const MonthlyValues& kept, std::string_view column_file,
                       char separator) {
  check_location(location, kept.locations);
  const auto at = static_cast<std::size_t>(location - 1);
  const auto width = static_cast<std::size_t>(kept.locations);
  const Text<1> sep = separator_text(separator);
  open_existing(kColumnUnit, column_file);
  write_fields(kColumnUnit, kNumberLine, kept.numbers[at]);
  for (std::int32_t r = 0; r < kept.records; ++r) {
    const auto row = static_cast<std::size_t>(r);
    write_fields(kColumnUnit, kMonthLine, kept.years[row], sep, kept.months[row], sep,
                 kept.values[row * width + at]);
  }
  close_unit(kColumnUnit);
}

}  // namespace dtk
