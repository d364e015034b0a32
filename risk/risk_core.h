// The risk core: what Tolvring, Perilos and Agrolos share. Each program opens its yield series file
// on unit 1, its drought-flag file on unit 2 and its risk report on unit 3, then calls these in the
// order of its run: yield head, flag head (drought_files.h), the label lines it writes before the
// tally, window tally, tally means, and for the PD variant the PD average and the labels after the
// tally, and last the location lines.
//
// Yield series files: "yieldpercent.ser" (header line, location-number record, year lines) and
// "yield.ser" (no header line). A year line is (I4,10000F8.2); its k-th line goes with the k-th year
// line of the drought-flag file, and the year that decides the window is the flag line's.
//
// Nothing here checks its input beyond the table capacity: every failure travels to the end-of-run
// frame. Callers refuse more than kMaxLocations locations before any report is opened.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "drought_files.h"
#include "text.h"

namespace dtk::risk {

inline constexpr int kYieldUnit = 1;
inline constexpr int kFlagUnit = 2;
inline constexpr int kReportUnit = 3;

inline constexpr std::int32_t kMaxLocations = drought::kMaxLocations;

// Loss and Risk of a location without drought years or without other years in the window.
inline constexpr float kNoEstimate = -999.0f;

// The first 45 characters of line 1 of "yieldpercent.ser", copied into the report.
using YieldHeader = Text<45>;

template <class T>
using LocationTable = std::array<T, kMaxLocations>;

// Per-location state of one run, entry j for location j + 1. About 300 KB: hold it on the heap,
// made once per run (std::make_unique value-initializes it, so every entry starts at zero, which is
// also the flag each location keeps until a flag line sets it).
struct RiskTables {
  LocationTable<float> yield;                 // the current yield line
  LocationTable<std::int32_t> flag;           // the current flag line
  LocationTable<std::int32_t> location_number;  // read from the yield file, never used
  LocationTable<float> other;                 // other-year sum, then mean
  LocationTable<float> drought;               // drought-year sum, then mean
  LocationTable<std::int32_t> other_count;
  LocationTable<std::int32_t> drought_count;
  LocationTable<float> pd;                    // drought-year count / window length (PD variant)
};

// Yield head: line 1 of a yield file that has a header line ...
YieldHeader read_yield_header();
// ... and the location-number record (4X,10000I8), n numbers; with n of 0 or less the line is still
// passed.
void read_location_record(std::int32_t n, RiskTables& t);

// Label lines of the risk report (unit 3).
void write_header_copy(const YieldHeader& header);
void write_interval_line(std::int32_t first_year, std::int32_t last_year);
void write_probability_line(float probability);
void write_pd_average_line(float average);
void write_column_header();     // Location, Loss(%), Risk
void write_column_header_pd();  // Location, Loss, Risk, PD

// Reads the yield file and the flag file in step and adds each window year's yields to the sums of
// locations 1 to n. Ends at the end of the yield file or at the first flag line beyond the last
// year, and leaves both files there.
void window_tally(std::int32_t n, std::int32_t first_year, std::int32_t last_year, RiskTables& t);

// Turns the sums into means (a sum of no years stays 0.0).
void tally_means(std::int32_t n, RiskTables& t);
// The same, and PD for every location with a drought year; the others keep PD 0.0.
void tally_means_with_pd(std::int32_t n, std::int32_t window_length, RiskTables& t);

// The mean PD over locations 1 to n. With no location this is 0/0: a NaN with its sign bit set.
float pd_average(std::int32_t n, const RiskTables& t);

struct LossAndRisk {
  float loss;
  float risk;
};
// Loss = other-year mean - drought-year mean; Risk = that difference, before it is rounded for Loss,
// times the probability.
LossAndRisk loss_and_risk(float other_mean, float drought_mean, float probability);

// Location lines 1 to n: with one probability for all (I8,F10.2,F10.3), or with each location's own
// PD (I8,F10.2,2F10.3).
void write_location_lines(std::int32_t n, const RiskTables& t, float probability);
void write_location_lines_pd(std::int32_t n, const RiskTables& t);

// Perilos and Agrolos after their head lines: the window tally, the means with PD, the PD average
// line, the column header line of the PD variant and the location lines.
void tally_and_report_pd(std::int32_t n, std::int32_t first_year, std::int32_t last_year,
                         std::int32_t window_length, RiskTables& t);

// The end of every risk program: the yield file, the flag file and the report closed in this
// order, then the result line (/,A,/) on the console.
void close_and_announce(std::string_view result_line);

}  // namespace dtk::risk
