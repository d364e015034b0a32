// The run files of an index run, which carry it from Vorseld through every pass of the run batch
// file: the run parameter file "spi1.par" and the location counter file "spi2.par".
//
// "spi1.par" holds three lines: the number of locations, the number of month lines of the monthly
// series file, the calibration years and the number of run lengths (4I4,I2); the run lengths, two
// columns each (20I2); and the name of the monthly series file (A, 30 characters). Its four-column
// and one-line fields are what bound an index run to 9999 locations and 20 run lengths.
//
// "spi2.par" holds the location counter as one free-format integer: 0 after Vorseld, then the
// location that the current pass of the run batch file feeds, counted from 1. Feedix advances it;
// Partix only reads it.
#pragma once

#include <cstdint>
#include <string_view>

#include "field_list.h"
#include "run_settings.h"
#include "text.h"

namespace dtk::index_run {

inline constexpr std::int32_t kRunLocations = 9999;  // four columns of "spi1.par"
inline constexpr std::int32_t kRunLengths = 20;      // one line of "spi1.par"

inline constexpr std::string_view kParameterFile = "spi1.par";
inline constexpr std::string_view kCounterFile = "spi2.par";

// Line 1: locations, records, calibration begin and end, number of run lengths.
extern const FieldList kParameterCounts;
// Line 2: the run lengths, in the order of the dialogue.
extern const FieldList kParameterLengths;
// Line 3: the monthly series file name.
extern const FieldList kParameterName;

// Writes "spi1.par" on `unit` from the settings of the run dialogue and the year count.
void write_run_parameters(int unit, const RunSettings& settings, const Text<30>& series_file);

// Reads the location counter from "spi2.par" on `unit` (the first value of the first line that
// holds one).
std::int32_t read_location_counter(int unit);

// Writes "spi2.par" on `unit` anew with `counter` (" 0", " 12").
void write_location_counter(int unit, std::int32_t counter);

// A counter outside 1 to `locations` names no location of the run: the run batch file has been run
// again without Vorseld, or a program was started by hand. "Location counter 13 is outside 1 to 12."
void check_location_counter(std::int32_t counter, std::int32_t locations);

}  // namespace dtk::index_run
