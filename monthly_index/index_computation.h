// The temperature and precipitation indexes of one location. For each run length k and each month
// of the whole years of the series, the index is the k-month mean ending in that month less the
// calibration mean: the mean of the k-month means of the same calendar month over the calibration
// years. The precipitation index first takes every k-month mean through the logarithm step (its
// natural logarithm when it is above 1.0, else 0). A month whose k-month window reaches before the
// first month of the series, and every month after the last whole year, carries the missing value.
//
// Months are taken by position: record 12(y-1)+m is month m of year number y, so the series is taken
// to begin with a January and to run without gaps.
//
// The printed digits depend on where values are rounded to single precision, so the arithmetic
// follows fixed rules (see index_values); index_computation.cpp is built without contraction of
// products and sums.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "run_settings.h"

namespace dtk {

inline constexpr float kMissingValue = -99.0f;
inline constexpr std::int32_t kYearSlots = 200;  // 2000 records make at most 166 whole years

// Working storage of the computation, allocated once per run.
struct IndexWork {
  std::array<float, kMaxRecords> monthly{};  // the location's values of records 1 to nrec
  std::array<float, kYearSlots> years{};     // one calendar month's values, one slot per year number
  std::array<std::array<float, kMaxRunLengths>, kMaxRecords> values{};  // [record][run-length column]
};

// Refuses, as a limit failure, a calibration period that ends before it begins or does not lie
// within the whole years of a series of `records` month lines from `first_year` on: its means would
// be formed from slots that hold no k-month mean.
void check_calibration_period(std::int32_t cal_begin, std::int32_t cal_end, std::int32_t first_year,
                              std::int32_t records);

// The index values of records 1 to `records` for each run length, from work.monthly into
// work.values (column j for the j-th run length). Calibration year numbers `first_cal` to `last_cal`
// must lie within the whole years (check_calibration_period; year numbers outside them are a program
// fault, std::logic_error). More than 2000 records or 24 run lengths, or a run length outside 1 to 24,
// is a limit failure.
//
// Precision: 1/ncal and 1/k are doubles; a window sum is a double sum, latest record first, rounded
// to single; the k-month mean is that single sum times 1/k in double, stored as single (Pluvix: p
// above 1.0 is rounded to single, its logarithm taken in double and rounded to single; otherwise 0);
// the calibration mean is a double sum of the slots in ascending order times the double reciprocal
// of their number, never rounded; an index value is slot less mean in double, rounded to single.
//
// When the calibration period begins before the first complete year of a calendar month, that
// month's calibration mean is taken over the calibration years that have a complete window, by the
// same arithmetic; when none has, every value of that month and run length is the missing value.
void index_values(std::int32_t records, std::int32_t first_cal, std::int32_t last_cal,
                  std::span<const std::int32_t> run_lengths, bool logarithm_step, IndexWork& work);

// One location: reads its monthly values from "ms_temp.txt" (unit 1), computes, and writes the index
// table `table_name` (unit 2) with one row per record.
void compute_index(const RunSettings& settings, bool logarithm_step, std::string_view table_name, IndexWork& work);

}  // namespace dtk
