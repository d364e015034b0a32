// The risk core. Every stored value is single precision and every operation is carried out in
// double and rounded to single where its result is stored, so the reports come out digit for digit
// as users have always had them: the sums are running single-precision sums in the order of the
// year lines, and Risk is formed from the unrounded double difference of the means.
//
// Built with -ffp-contract=off, as the whole toolkit is (CMakeLists.txt), so that no product and sum
// are ever fused into one rounding behind our back.

#include "risk_core.h"

#include "failure.h"
#include "record_io.h"

namespace dtk::risk {

namespace {

constexpr const char* kLocations = "Number of locations";

// The programs refuse a larger n before they open a report; checked again here so that no loop over
// the locations can ever run past the tables, whoever calls.
std::int32_t within_tables(std::int32_t n) {
  check_capacity(kLocations, n, kMaxLocations);
  return n;
}

double wide(float v) { return static_cast<double>(v); }
double wide(std::int32_t v) { return static_cast<double>(v); }

// Mean of a sum over `count` years, or the sum itself (0.0) when there were none.
float mean_of(float sum, std::int32_t count) {
  return count != 0 ? static_cast<float>(wide(sum) / wide(count)) : sum;
}

// A flag of 1 or more (the flag taken as a real and compared with 0.5) marks a drought year; 0 and
// negative flags mark other years.
bool is_drought_year(std::int32_t flag) { return wide(flag) > 0.5; }

}  // namespace

YieldHeader read_yield_header() {
  static const FieldList kHeaderLine("(A)");
  YieldHeader header;
  read_fields(kYieldUnit, kHeaderLine, header);
  return header;
}

void read_location_record(std::int32_t n, RiskTables& t) {
  static const FieldList kLocationRecord("(4X,10000I8)");
  read_fields(kYieldUnit, kLocationRecord, run(t.location_number, n, kLocations));
}

void write_header_copy(const YieldHeader& header) {
  static const FieldList kHeaderCopy("(A,/)");
  write_fields(kReportUnit, kHeaderCopy, header);
}

void write_interval_line(std::int32_t first_year, std::int32_t last_year) {
  static const FieldList kIntervalLine("(A,I5,A,I4,/)");
  write_fields(kReportUnit, kIntervalLine, "Time Interval:", first_year, "-", last_year);
}

void write_probability_line(float probability) {
  static const FieldList kProbabilityLine("(A,F6.2,/)");
  write_fields(kReportUnit, kProbabilityLine, "Probability of Drought:", probability);
}

void write_pd_average_line(float average) {
  static const FieldList kAverageLine("(A,F6.2,/)");
  write_fields(kReportUnit, kAverageLine, "Average of Probabilities of Drought (PD):", average);
}

void write_column_header() {
  static const FieldList kColumns("(3A)");
  write_fields(kReportUnit, kColumns, "Location", "   Loss(%)", "      Risk");
}

void write_column_header_pd() {
  static const FieldList kColumns("(4A)");
  write_fields(kReportUnit, kColumns, "Location", "      Loss", "      Risk", "        PD");
}

void window_tally(std::int32_t n, std::int32_t first_year, std::int32_t last_year, RiskTables& t) {
  static const FieldList kYearLine("(I4,10000F8.2)");

  const std::int32_t locations = within_tables(n);
  for (std::int32_t j = 0; j < locations; ++j) {
    t.other[j] = 0.0f;
    t.drought[j] = 0.0f;
    t.other_count[j] = 0;
    t.drought_count[j] = 0;
  }

  // One variable takes the yield line's year and then the flag line's: the flag year decides, and
  // a year left empty on the flag line keeps the yield line's. The years of the two lines are never
  // compared, so the files are paired by line order alone.
  std::int32_t year = 0;
  while (read_fields_or_end(kYieldUnit, kYearLine, year, run(t.yield, n, kLocations))) {
    drought::read_flag_line(kFlagUnit, year, t.flag, n);
    if (year < first_year) continue;
    if (year > last_year) break;
    for (std::int32_t j = 0; j < locations; ++j) {
      const double y = wide(t.yield[j]);
      if (is_drought_year(t.flag[j])) {
        t.drought[j] = static_cast<float>(wide(t.drought[j]) + y);
        ++t.drought_count[j];
      } else {
        t.other[j] = static_cast<float>(wide(t.other[j]) + y);
        ++t.other_count[j];
      }
    }
  }
}

void tally_means(std::int32_t n, RiskTables& t) {
  const std::int32_t locations = within_tables(n);
  for (std::int32_t j = 0; j < locations; ++j) {
    t.other[j] = mean_of(t.other[j], t.other_count[j]);
    t.drought[j] = mean_of(t.drought[j], t.drought_count[j]);
  }
}

void tally_means_with_pd(std::int32_t n, std::int32_t window_length, RiskTables& t) {
  tally_means(n, t);
  // PD is the share of the window asked for, not of the year lines found in it. A location without
  // a drought year keeps PD 0.0, and the division is never made for it.
  const std::int32_t locations = within_tables(n);
  for (std::int32_t j = 0; j < locations; ++j) {
    t.pd[j] = t.drought_count[j] != 0 ? static_cast<float>(wide(t.drought_count[j]) / wide(window_length)) : 0.0f;
  }
}

float pd_average(std::int32_t n, const RiskTables& t) {
  double sum = 0.0;
  const std::int32_t locations = within_tables(n);
  for (std::int32_t j = 0; j < locations; ++j) sum += wide(t.pd[j]);
  const float stored_sum = static_cast<float>(sum);
  // No guard for n = 0: the division is made at run time, and 0/0 gives the NaN of an invalid
  // operation, with its sign bit set, which the report shows as "-NaN".
  return static_cast<float>(wide(stored_sum) / wide(n));
}

LossAndRisk loss_and_risk(float other_mean, float drought_mean, float probability) {
  const double difference = wide(other_mean) - wide(drought_mean);
  return {static_cast<float>(difference), static_cast<float>(difference * wide(probability))};
}

namespace {

LossAndRisk location_estimate(const RiskTables& t, std::int32_t j, float probability) {
  if (t.other_count[j] != 0 && t.drought_count[j] != 0) return loss_and_risk(t.other[j], t.drought[j], probability);
  return {kNoEstimate, kNoEstimate};
}

}  // namespace

void write_location_lines(std::int32_t n, const RiskTables& t, float probability) {
  static const FieldList kLocationLine("(I8,F10.2,F10.3)");
  const std::int32_t locations = within_tables(n);
  for (std::int32_t j = 0; j < locations; ++j) {
    const LossAndRisk e = location_estimate(t, j, probability);
    write_fields(kReportUnit, kLocationLine, j + 1, e.loss, e.risk);
  }
}

void write_location_lines_pd(std::int32_t n, const RiskTables& t) {
  static const FieldList kLocationLine("(I8,F10.2,2F10.3)");
  const std::int32_t locations = within_tables(n);
  for (std::int32_t j = 0; j < locations; ++j) {
    const LossAndRisk e = location_estimate(t, j, t.pd[j]);
    write_fields(kReportUnit, kLocationLine, j + 1, e.loss, e.risk, t.pd[j]);
  }
}

void tally_and_report_pd(std::int32_t n, std::int32_t first_year, std::int32_t last_year,
                         std::int32_t window_length, RiskTables& t) {
  window_tally(n, first_year, last_year, t);
  tally_means_with_pd(n, window_length, t);
  write_pd_average_line(pd_average(n, t));
  write_column_header_pd();
  write_location_lines_pd(n, t);
}

void close_and_announce(std::string_view result_line) {
  static const FieldList kResultLine("(/,A,/)");
  close_unit(kYieldUnit);
  close_unit(kFlagUnit);
  close_unit(kReportUnit);
  write_fields(kStdout, kResultLine, result_line);
}

}  // namespace dtk::risk
