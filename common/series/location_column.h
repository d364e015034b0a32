// The location column file: one location's monthly series, handed to an index calculator. Line 1
// holds the location number (I7); then one line per month with the year, the separator character,
// the month, the separator character and the value rounded to one decimal (I4,A,I2,A,F7.1).
//
// The separator comes from the installation file "tab_char.txt" (its first character, a tab), so
// the calculator's free-format reading takes the fields apart.
//
// Calorix and Pluvix write "ms_temp.txt" once per location (their `input`); Feedix reads the separator
// first, then its own run files, then writes "ms_precip.txt" with the precipitation floor:
//
//   const char sep = read_separator();
//   ... read "spi1.par" and advance the counter in "spi2.par" ...
//   write_location_column(counter, n, records, name, "ms_precip.txt", sep, precipitation_floor);
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text.h"

namespace dtk {

// Reads the separator character: the first character of line 1 of "tab_char.txt" (unit 10), a
// blank when that line is empty.
char read_separator();

// Applied to the location's value of each month before it is written.
using ValueTransform = float (*)(float);

// Feedix's rule for the SPI calculator, which needs positive precipitation: a value that is not above
// 0.5 (a NaN included) becomes 0.5.
float precipitation_floor(float value);

// Writes the location column file `column_file` (unit 2) for location `location` (1 to `locations`)
// of the monthly series file `series_file` (unit 1): the location numbers are read free format from
// its start, then the file is read again from its start, its first line skipped, and `records` month
// lines are read free format, each holding the year, the month and `locations` values.
//
// A location outside 1 to `locations`, or more than 10000 locations, is a limit failure before any
// file is opened.
void write_location_column(std::int32_t location, std::int32_t locations, std::int32_t records,
                           std::string_view series_file, std::string_view column_file, char separator,
                           ValueTransform transform = nullptr);

// Every value of a monthly series file as an extraction read it, so that Calorix and Pluvix read
// the file's values once per run: the location numbers, the year and month of each month line, and
// each location's value after each month line. A line that leaves a value unchanged (a null value,
// "/") leaves the one of the line before, 0 before the first line, just as a location's own value
// does when its extraction reads the file.
struct MonthlyValues {
  bool kept = false;  // set once an extraction has read the whole file
  std::int32_t locations = 0;
  std::int32_t records = 0;
  std::vector<std::int32_t> numbers;  // [location - 1]
  std::vector<std::int32_t> years;    // [record]
  std::vector<std::int32_t> months;   // [record]
  std::vector<float> values;          // [record * locations + location - 1]

  // True when the values of a file of `locations` locations and `records` month lines are kept.
  bool holds(std::int32_t locations, std::int32_t records) const;
};

// write_location_column without a transform, reading every value of every month line into `kept`
// (sized to the file, `locations` x `records` values) instead of only checking the others'
// values: the same reads, checks, failures and lines.
void write_location_column(std::int32_t location, std::int32_t locations, std::int32_t records,
                           std::string_view series_file, std::string_view column_file, char separator,
                           MonthlyValues& kept);

// Writes the location column file `column_file` (unit 2) of location `location` from the values
// that an extraction kept, without opening the monthly series file: the lines that
// write_location_column would write for it.
void write_kept_column(std::int32_t location, const MonthlyValues& kept, std::string_view column_file,
                       char separator);

}  // namespace dtk
