// Agrolos: as Perilos, over "yield.ser" (no header line), with the number of locations asked at the
// console and the year window proposed from the years of "yield.ser", to be kept or replaced.

#include <cstdint>
#include <memory>

#include "drought_files.h"
#include "failure.h"
#include "record_io.h"
#include "risk_core.h"
#include "risk_programs.h"
#include "run_settings.h"

namespace dtk {

namespace {

struct YearWindow {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

// The first year of "yield.ser" (line 2) and the year of its last line, by the year count of the
// monthly programs (its line count is not used). A file with a single year line proposes that year
// to that year. An empty last line reads as year 0.
YearWindow years_of_yield_file() {
  YearWindow years;
  std::int32_t lines = 0;
  count_years(1, "yield.ser", years.first, years.last, lines);
  if (lines == 1) years.last = years.first;
  return years;
}

}  // namespace

void agrolos_body() {
  using namespace risk;
  static const FieldList kQuestion("(A,/)");
  static const FieldList kIntervalQuestion("(A,I5,A,I4,A,/)");
  static const FieldList kAnswer("(A)");

  std::int32_t n = 0;
  write_fields(kStdout, kQuestion, " Number of locations?");
  read_free(kStdin, n);
  check_capacity("Number of locations", n, drought::kMaxLocations);

  // Only a lower-case "n" as the first character of the answer asks for other years; anything
  // else, an empty line included, keeps the years of the file.
  YearWindow window = years_of_yield_file();
  write_fields(kStdout, kIntervalQuestion, " Is interval", window.first, "-", window.last, " OK? (y(es),n(o))");
  Text<1> answer;
  read_fields(kStdin, kAnswer, answer);
  if (answer[0] == 'n') {
    write_fields(kStdout, kQuestion, " First year?");
    read_free(kStdin, window.first);
    write_fields(kStdout, kQuestion, " Last year?");
    read_free(kStdin, window.last);
  }
  // Years typed at the console may lie anywhere in the 32-bit range: the length is formed wide and
  // wraps to 32 bits instead of overflowing.
  const auto window_length = static_cast<std::int32_t>(std::int64_t{window.last} - window.first + 1);

  const auto tables = std::make_unique<RiskTables>();
  open_existing(kYieldUnit, "yield.ser");
  open_existing(kFlagUnit, "drought.ser");
  open_existing(kReportUnit, "agrolos.res");

  read_location_record(n, *tables);
  drought::pass_flag_head(kFlagUnit, drought::kDroughtHeadLines);

  write_interval_line(window.first, window.last);

  tally_and_report_pd(n, window.first, window.last, window_length, *tables);
  close_and_announce(" Result: Agrolos.res");
}

}  // namespace dtk
