// The settings of an index run and where they come from: the run dialogue on the console, the run
// summary file "spi.par", and the year count of a series file. Calorix and Pluvix take them from
// "spi.par" or the dialogue; Vorseld asks the dialogue, counts the years and writes "spi.par".
//
// Every capacity is checked as soon as its value is known, before the value is used to index a
// table and before the caller opens any file for writing: a limit failure (exit 16) names the
// quantity, its value and the limit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace dtk {

inline constexpr std::int32_t kMaxLocations = 10000;   // columns of a series file
inline constexpr std::int32_t kMaxRecords = 2000;      // month lines of a series held in a table
inline constexpr std::int32_t kMaxRunLengths = 24;     // run lengths in a run (slots of an index table)
inline constexpr std::int32_t kLongestRun = 24;        // run lengths are 1 to 24 months
inline constexpr std::int32_t kRunListSize = 30;       // entries of the run-length list

// One run's settings; every number is zero until something sets it (a null answer on the console
// leaves a value as it was).
struct RunSettings {
  std::int32_t locations = 0;
  std::int32_t first_year = 0;
  std::int32_t last_year = 0;
  std::int32_t records = 0;      // month lines after the location-number line
  std::int32_t cal_begin = 0;
  std::int32_t cal_end = 0;
  std::int32_t run_count = 0;    // entries of run_lengths in use
  std::array<std::int32_t, kRunListSize> run_lengths{};

  // The run lengths in use (none when run_count is 0 or less).
  std::span<const std::int32_t> used_run_lengths() const;
};

// What a program's tables hold. The index run carries fewer (9999 locations, 20 run lengths) because
// its run parameter file has no room for more.
struct RunLimits {
  std::int32_t locations = kMaxLocations;
  std::int32_t run_lengths = kMaxRunLengths;
};

// The run dialogue: number of locations, calibration begin and end, number of run lengths and each
// run length, every answer one free-format read from standard input.
void ask_run_dialogue(RunSettings& settings, const RunLimits& limits = {});

// Reads "spi.par" on unit 1: the number of locations (and the two years of line 1, which the year
// count replaces), the calibration years, the number of run lengths and the run lengths.
void read_run_summary(RunSettings& settings, const RunLimits& limits = {});

// Writes "spi.par" on unit 1 in the layout read_run_summary reads.
void write_run_summary(const RunSettings& settings);

// The year count of a series file on `unit`: skips line 1, takes the first year from columns 1-4 of
// line 2 and the last year from columns 1-4 of the last line; `records` becomes the number of lines
// after line 1 (an empty last line counts, with year 0). With a single line after line 1 the last
// year keeps the value it had.
void count_years(int unit, std::string_view file_name, std::int32_t& first_year, std::int32_t& last_year,
                 std::int32_t& records);

// "Run length 25 is outside 1 to 24." for a run length that names no index series file.
void check_run_length(std::int32_t run_length);

}  // namespace dtk
