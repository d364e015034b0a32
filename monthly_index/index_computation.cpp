// The index computation of Calorix and Pluvix and the index table of one location.
//
// Built with -ffp-contract=off, as the whole toolkit is (CMakeLists.txt): each product and sum below
// is rounded on its own, as the printed index values have always been formed. A fused multiply-add
// of a window sum and 1/k, or of a slot and the calibration mean, would change the last bit of a
// stored value and with it, now and then, the second decimal that users compare across runs.

#include "index_computation.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "failure.h"
#include "index_table.h"
#include "record_io.h"

namespace dtk {

namespace {

constexpr int kColumnUnit = 1;
constexpr int kTableUnit = 2;
constexpr const char* kColumnFile = "ms_temp.txt";

const FieldList kSkip("(4X)");

std::string period(std::int64_t begin, std::int64_t end) { return std::to_string(begin) + "-" + std::to_string(end); }

// The k-month mean of the window of k records that ends at record t (1-based), taken through the
// logarithm step when it is asked for.
float window_mean(const IndexWork& w, std::int32_t t, std::int32_t k, double reciprocal_k, bool logarithm_step) {
  double sum = 0.0;
  for (std::int32_t s = t; s > t - k; --s) sum += static_cast<double>(w.monthly[static_cast<std::size_t>(s - 1)]);
  const double p = static_cast<double>(static_cast<float>(sum)) * reciprocal_k;
  if (!logarithm_step) return static_cast<float>(p);
  // A dry spell (a mean of 1.0 or less, or a NaN) enters the index as 0.
  if (!(p > 1.0)) return 0.0f;
  return static_cast<float>(std::log(static_cast<double>(static_cast<float>(p))));
}

}  // namespace

void check_calibration_period(std::int32_t cal_begin, std::int32_t cal_end, std::int32_t first_year,
                              std::int32_t records) {
  if (cal_end < cal_begin) fail_limit("Calibration period " + period(cal_begin, cal_end) + " ends before it begins.");
  const std::int64_t whole_years = records / 12;
  if (whole_years < 1) {
    fail_limit("Calibration period " + period(cal_begin, cal_end) +
               " is not within the whole years of the series, which has none.");
  }
  const std::int64_t last_whole = static_cast<std::int64_t>(first_year) + whole_years - 1;
  if (cal_begin < first_year || cal_end > last_whole) {
    fail_limit("Calibration period " + period(cal_begin, cal_end) + " is not within the whole years " +
               period(first_year, last_whole) + " of the series.");
  }
}

void index_values(std::int32_t records, std::int32_t first_cal, std::int32_t last_cal,
                  std::span<const std::int32_t> run_lengths, bool logarithm_step, IndexWork& w) {
  check_capacity("Number of records", records, kMaxRecords);
  check_capacity("Number of run lengths", static_cast<std::int64_t>(run_lengths.size()), kMaxRunLengths);
  for (std::int32_t k : run_lengths) check_run_length(k);
  const std::int32_t ny = records / 12;
  if (first_cal < 1 || last_cal > ny || last_cal < first_cal) {
    throw std::logic_error("calibration year numbers " + std::to_string(first_cal) + " to " + std::to_string(last_cal) +
                           " are not whole years of the series");
  }
  for (std::size_t j = 0; j < run_lengths.size(); ++j) {
    const std::int32_t k = run_lengths[j];
    // k = 12 ky + km with km from 1 to 12.
    std::int32_t ky = k / 12;
    std::int32_t km = k - 12 * ky;
    if (km == 0) {
      ky -= 1;
      km = 12;
    }
    const double reciprocal_k = 1.0 / static_cast<double>(k);
    for (std::int32_t m = 1; m <= 12; ++m) {
      // The first year whose k-month window ending in month m lies wholly within the series.
      const std::int32_t y0 = km <= m ? ky + 1 : ky + 2;
      for (std::int32_t y = y0; y <= ny; ++y) {
        w.years[static_cast<std::size_t>(y - 1)] = window_mean(w, 12 * (y - 1) + m, k, reciprocal_k, logarithm_step);
      }
      // Calibration years before y0 have no k-month mean of this month.
      const std::int32_t from = first_cal > y0 ? first_cal : y0;
      const bool no_mean = from > last_cal;
      double mean = 0.0;
      if (!no_mean) {
        double sum = 0.0;
        for (std::int32_t y = from; y <= last_cal; ++y) sum += static_cast<double>(w.years[static_cast<std::size_t>(y - 1)]);
        mean = sum * (1.0 / static_cast<double>(last_cal - from + 1));
      }
      for (std::int32_t y = 1; y <= ny; ++y) {
        const float value = (no_mean || y < y0)
                                ? kMissingValue
                                : static_cast<float>(static_cast<double>(w.years[static_cast<std::size_t>(y - 1)]) - mean);
        w.values[static_cast<std::size_t>(12 * (y - 1) + m - 1)][j] = value;
      }
    }
  }
  // The months of an incomplete last year have no index value.
  for (std::int32_t r = 12 * ny; r < records; ++r) {
    for (std::size_t j = 0; j < run_lengths.size(); ++j) w.values[static_cast<std::size_t>(r)][j] = kMissingValue;
  }
}

void compute_index(const RunSettings& s, bool logarithm_step, std::string_view table_name, IndexWork& w) {
  // The run checks these before any file is written; they are checked again here, before the first
  // read, because the tables below rely on them.
  const std::int32_t records = s.records;
  check_capacity("Number of records", records, kMaxRecords);
  check_capacity("Number of run lengths", s.run_count, kMaxRunLengths);
  const std::span<const std::int32_t> lengths = s.used_run_lengths();
  for (std::int32_t k : lengths) check_run_length(k);
  check_calibration_period(s.cal_begin, s.cal_end, s.first_year, records);

  // Read pass: the values as the location column file holds them, rounded to one decimal.
  std::int32_t year = 0;
  std::int32_t month = 0;
  open_existing(kColumnUnit, kColumnFile);
  read_fields(kColumnUnit, kSkip);
  for (std::int32_t r = 0; r < records; ++r) {
    read_free(kColumnUnit, year, month, w.monthly[static_cast<std::size_t>(r)]);
  }
  close_unit(kColumnUnit);

  index_values(records, s.cal_begin - s.first_year + 1, s.cal_end - s.first_year + 1, lengths, logarithm_step, w);

  // Write pass: each row carries the year and month of its line in the location column file.
  std::int32_t location = 0;
  open_existing(kColumnUnit, kColumnFile);
  open_existing(kTableUnit, table_name);
  read_free(kColumnUnit, location);
  write_index_table_head(kTableUnit, location, s.cal_begin, s.cal_end, lengths);
  for (std::int32_t r = 0; r < records; ++r) {
    read_free(kColumnUnit, year, month);
    write_index_table_row(kTableUnit, year, month,
                          std::span<const float>(w.values[static_cast<std::size_t>(r)]).first(lengths.size()));
  }
  close_unit(kColumnUnit);
  close_unit(kTableUnit);
}

}  // namespace dtk
