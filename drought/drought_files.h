// The risk parameter file "risk.par" and the drought-flag files ("aridex.ser", written by Aridex;
// "drought.ser", supplied by the user), shared by Aridex and the risk programs.
//
// "risk.par": one line (3I6,F6.2): number of locations, first and last year of the year window and,
// once Aridex has run, the probability of drought.
//
// Drought-flag file: head lines (two in "aridex.ser", one in "drought.ser"), then one year line per
// year: the year and one flag per location, 1 for a drought year and 0 otherwise. Readers pass the
// head lines unread and read each year line free format.
#pragma once

#include <cstdint>
#include <span>

#include "field_list.h"
#include "text.h"

namespace dtk::drought {

// Locations the per-location tables of Aridex and the risk programs hold.
inline constexpr std::int32_t kMaxLocations = 10000;

struct RiskParameters {
  std::int32_t locations = 0;
  std::int32_t first_year = 0;
  std::int32_t last_year = 0;
  float probability = 0.0f;
};

// Reads the first line of "risk.par" on `unit`: the three fields, or all four with the probability
// (a line that ends after column 18 gives a probability of 0).
void read_risk_parameters(int unit, RiskParameters& p, bool with_probability);
// Writes the one line (3I6,F6.2); the file then ends after it.
void write_risk_parameters(int unit, const RiskParameters& p);

inline constexpr int kAridexHeadLines = 2;
inline constexpr int kDroughtHeadLines = 1;

// Passes the head lines of a drought-flag file without reading them.
void pass_flag_head(int unit, int head_lines);

// Reads the next year line of a drought-flag file free format into the year and flags 1 to n, with
// no end-of-file branch (over further lines while values are missing). `flags` must hold n entries.
void read_flag_line(int unit, std::int32_t& year, std::span<std::int32_t> flags, std::int32_t n);

// Writes the two head lines of "aridex.ser": the header text (the first 60 characters of the yearly
// series file's header line), "Probability of Drought:" and the probability (2A,F6.2); then the
// location numbers 1 to n (4X,10000I6).
void write_aridex_head(int unit, const Text<60>& header, float probability, std::span<const std::int32_t> locations,
                       std::int32_t n);
// Writes one year line of "aridex.ser" (I4,10000I6): the year and flags 1 to n.
void write_flag_line(int unit, std::int32_t year, std::span<const std::int32_t> flags, std::int32_t n);

}  // namespace dtk::drought
