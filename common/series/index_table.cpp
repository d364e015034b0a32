// Reading and writing the current index table.
#include "index_table.h"

#include "failure.h"
#include "record_io.h"

namespace dtk {

namespace {

constexpr int kTableUnit = 3;
// Read with no items, this list passes over one line.
const FieldList kSkip("(4X)");

const FieldList kNumberLine("(I7)");
const FieldList kCalibrationLine("(A,I4,A,I4)");
const FieldList kLengthLine("(A,24I7)");
const FieldList kRow("(I4,I3,24F7.2)");

}  // namespace

void read_index_table(std::string_view name, std::int32_t run_count, IndexTable& table) {
  open_existing(kTableUnit, name);
  read_free(kTableUnit, table.location);
  // These two skips pass over the calibration and length lines that write_index_table_head puts
  // after the location number.
  read_fields(kTableUnit, kSkip);
  read_fields(kTableUnit, kSkip);
  std::int32_t row = 0;
  for (;;) {
    const auto r = static_cast<std::size_t>(row);
    // False at the end of the file ends the table; each row takes year, month and run_count
    // values.
    if (!read_free_or_end(kTableUnit, table.year[r], table.month[r],
                          run(table.values[r], run_count, "Number of run lengths"))) {
      break;
    }
    ++row;
    // Checked after each row, against the count of rows read so far.
    check_capacity("Number of index table rows", row, kMaxRecords);
  }
  table.rows = row;
  close_unit(kTableUnit);
}

void write_index_table_head(int unit, std::int32_t location, std::int32_t cal_begin, std::int32_t cal_end,
                            std::span<const std::int32_t> run_lengths) {
  // The span's own size is the count, so run writes every length, one I7 field each, up to the 24
  // the list holds.
  const auto count = static_cast<std::int32_t>(run_lengths.size());
  write_fields(unit, kNumberLine, location);
  write_fields(unit, kCalibrationLine, "Calibration period:", cal_begin, "-", cal_end);
  write_fields(unit, kLengthLine, "Length:", run(run_lengths, count, "Number of run lengths"));
}

void write_index_table_row(int unit, std::int32_t year, std::int32_t month, std::span<const float> values) {
  const auto count = static_cast<std::int32_t>(values.size());
  write_fields(unit, kRow, year, month, run(values, count, "Number of run lengths"));
}

}  // namespace dtk
