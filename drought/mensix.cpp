// Mensix reads the chosen index series file three times from its start instead of holding it: once
// for the first and the last year, once for the header, the location numbers and the number of lines
// before the first selected line, and once to copy every twelfth line from there. Only one line of
// values is held at a time, however many years the file spans.
//
// Both output files are opened only after the two passes, so a month that never has a value (month
// 13, say) ends the run at the end of the file with "lastspi.txt" and "spi.ser" untouched.

#include "mensix.h"

#include <cstdint>
#include <vector>

#include "drought_files.h"
#include "failure.h"
#include "record_io.h"
#include "series_file.h"
#include "yearly_series.h"

namespace dtk {
namespace {

constexpr int kIndexUnit = 1;  // "spi.par" first, then the chosen index series file
constexpr int kNoteUnit = 2;
constexpr int kYearlyUnit = 3;

// Index series files write -99.00 where a run length's window reaches before the start of the
// series; a first-location value below this bound (or a NaN) is taken as missing.
constexpr float kMissingBound = -98.0f;

// Lines of the index series file per year: after a copied line, 11 are passed to reach the same
// month of the next year.
constexpr int kMonthsPerYear = 12;

}  // namespace

void mensix_body() {
  static const FieldList kQuestion("(A,/)");
  static const FieldList kAnswerText("(A)");
  static const FieldList kSummaryLine("(3I6)");
  static const FieldList kPassLine("(4X)");
  static const FieldList kNoteLine("(A,I2,4X,A)");

  std::vector<std::int32_t> locations(static_cast<std::size_t>(drought::kMaxLocations), 0);
  std::vector<float> values(static_cast<std::size_t>(drought::kMaxLocations), 0.0f);

  // The name as typed, cut or padded to 15 characters; a blank one makes each opening below ask
  // for a name on the console.
  Text<15> source_name;
  write_fields(kStdout, kQuestion, " Input file with SPI data?");
  read_fields(kStdin, kAnswerText, source_name);

  // Only the number of locations is taken from the run summary file.
  std::int32_t n = 0;
  open_existing(kIndexUnit, "spi.par");
  read_fields(kIndexUnit, kSummaryLine, n);
  close_unit(kIndexUnit);
  check_capacity("Number of locations", n, drought::kMaxLocations);

  // Not compared with 1 to 12: a month that no line holds ends the search at the end of the file.
  std::int32_t month = 0;
  write_fields(kStdout, kQuestion, " Month?");
  read_free(kStdin, month);

  // First pass: the first year is that of the first line of the month on which location 1 has a
  // value; the last year is that of the file's last line. The search has no end-of-file branch.
  // Rows are read by the row layout of the index series files; a read with fewer items stops at
  // the first field it has none for, so only the year, the month and the value it needs are read.
  std::int32_t year = 0;
  std::int32_t line_month = 0;
  float first_value = 0.0f;
  open_existing(kIndexUnit, source_name);
  read_fields(kIndexUnit, kPassLine);
  read_fields(kIndexUnit, kPassLine);
  for (;;) {
    read_fields(kIndexUnit, kSeriesRow, year, line_month, first_value);
    if (line_month == month && first_value >= kMissingBound) break;  // false for a NaN
  }
  const std::int32_t first_year = year;
  // With no line after the first selected one, the last year is the first year: one year line.
  std::int32_t last_year = first_year;
  while (read_fields_or_end(kIndexUnit, kSeriesRow, last_year)) {
  }
  close_unit(kIndexUnit);
  // Years are I4 fields, so the difference cannot overflow.
  const std::int32_t years = last_year - first_year + 1;

  // Second pass: the header, the location numbers and the lines before the first selected line
  // (the two head lines included).
  Text<32> header;
  open_existing(kIndexUnit, source_name);
  read_fields(kIndexUnit, kSeriesHeader, header);
  read_fields(kIndexUnit, kSeriesNumbers, run(locations, n, "Number of locations"));
  std::int32_t skip_count = 2;
  while (read_fields_or_end(kIndexUnit, kSeriesRow, year, line_month)) {
    ++skip_count;
    if (year == first_year && line_month == month) break;
  }
  --skip_count;
  close_unit(kIndexUnit);

  // The copy.
  open_existing(kIndexUnit, source_name);

  open_existing(kNoteUnit, "lastspi.txt");
  write_fields(kNoteUnit, kNoteLine, "Month:", month, source_name);
  close_unit(kNoteUnit);

  open_existing(kYearlyUnit, "spi.ser");
  drought::write_yearly_head(kYearlyUnit, header, month, source_name, locations, n);

  for (std::int32_t k = 0; k < skip_count; ++k) read_fields(kIndexUnit, kPassLine);
  // From the first selected line on, the file holds twelve months a year without gaps: every
  // twelfth line is copied, and neither its month nor its year is checked.
  for (std::int32_t i = 1; i <= years; ++i) {
    read_fields(kIndexUnit, kSeriesRow, year, line_month, run(values, n, "Number of locations"));
    drought::write_yearly_line(kYearlyUnit, year, values, n);
    if (i < years) {
      for (int k = 1; k < kMonthsPerYear; ++k) read_fields(kIndexUnit, kPassLine);
    }
  }

  close_unit(kIndexUnit);
  close_unit(kYearlyUnit);
}

}  // namespace dtk
