// The run dialogue, the run summary file "spi.par" and the year count of a series file.
#include "run_settings.h"

#include <string>

#include "failure.h"
#include "record_io.h"

namespace dtk {

namespace {

constexpr int kSummaryUnit = 1;
constexpr const char* kSummaryFile = "spi.par";

// A question with an empty line after it: the answer is typed below the question.
const FieldList kQuestion("(A,/)");
// The run-length question stays on its line, so the answer is typed after it.
const FieldList kRunLengthQuestion("(A,I2,A)");
const FieldList kSummaryLine1("(3I6)");
const FieldList kSummaryLine2("(2I6,100I3)");
const FieldList kSkip("(4X)");
const FieldList kYear("(I4)");

// The run-length list as far as the run's limit reaches: a larger count is refused by the read or
// write itself, before an entry beyond the limit is touched.
std::span<std::int32_t> limited_list(RunSettings& s, std::int32_t limit) {
  const std::int32_t n = limit < 0 ? 0 : (limit > kRunListSize ? kRunListSize : limit);
  return std::span<std::int32_t>(s.run_lengths).first(static_cast<std::size_t>(n));
}

void check_run_lengths(const RunSettings& s) {
  for (std::int32_t k : s.used_run_lengths()) check_run_length(k);
}

}  // namespace

std::span<const std::int32_t> RunSettings::used_run_lengths() const {
  const std::int32_t n = run_count < 0 ? 0 : (run_count > kRunListSize ? kRunListSize : run_count);
  return std::span<const std::int32_t>(run_lengths).first(static_cast<std::size_t>(n));
}

void check_run_length(std::int32_t run_length) {
  if (run_length < 1 || run_length > kLongestRun) {
    fail_limit("Run length " + std::to_string(run_length) + " is outside 1 to " + std::to_string(kLongestRun) + ".");
  }
}

void ask_run_dialogue(RunSettings& s, const RunLimits& limits) {
  write_fields(kStdout, kQuestion, " Number of locations?");
  read_free(kStdin, s.locations);
  check_capacity("Number of locations", s.locations, limits.locations);
  write_fields(kStdout, kQuestion, " Beginning of calibration period?");
  read_free(kStdin, s.cal_begin);
  write_fields(kStdout, kQuestion, " End of calibration period?");
  read_free(kStdin, s.cal_end);
  write_fields(kStdout, kQuestion, " Specify number of run lengths:");
  read_free(kStdin, s.run_count);
  // The loop asks for as many entries as the answer says, so the count is held to the limit before
  // the first question.
  check_capacity("Number of run lengths", s.run_count, static_cast<std::int64_t>(limited_list(s, limits.run_lengths).size()));
  const std::int32_t count = s.run_count;
  for (std::int32_t i = 1; i <= count; ++i) {
    write_fields(kStdout, kRunLengthQuestion, "    Specify ", i, ". run length:");
    std::int32_t& entry = s.run_lengths[static_cast<std::size_t>(i - 1)];
    read_free(kStdin, entry);
    check_run_length(entry);
  }
}

void read_run_summary(RunSettings& s, const RunLimits& limits) {
  open_existing(kSummaryUnit, kSummaryFile);
  read_fields(kSummaryUnit, kSummaryLine1, s.locations, s.first_year, s.last_year);
  check_capacity("Number of locations", s.locations, limits.locations);
  read_fields(kSummaryUnit, kSummaryLine2, s.cal_begin, s.cal_end, s.run_count,
              run(limited_list(s, limits.run_lengths), counted_by(s.run_count), "Number of run lengths"));
  close_unit(kSummaryUnit);
  // Run lengths missing from a short line read as 0, which names no index series file.
  check_run_lengths(s);
}

void write_run_summary(const RunSettings& s) {
  open_existing(kSummaryUnit, kSummaryFile);
  write_fields(kSummaryUnit, kSummaryLine1, s.locations, s.first_year, s.last_year);
  write_fields(kSummaryUnit, kSummaryLine2, s.cal_begin, s.cal_end, s.run_count,
               run(s.run_lengths, s.run_count, "Number of run lengths"));
  close_unit(kSummaryUnit);
}

void count_years(int unit, std::string_view file_name, std::int32_t& first_year, std::int32_t& last_year,
                 std::int32_t& records) {
  open_existing(unit, file_name);
  read_fields(unit, kSkip);
  read_fields(unit, kYear, first_year);
  records = 1;
  while (read_fields_or_end(unit, kYear, last_year)) ++records;
  close_unit(unit);
}

}  // namespace dtk
