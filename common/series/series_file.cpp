#include "series_file.h"

#include <stdexcept>
#include <string>

#include "failure.h"
#include "record_io.h"

namespace dtk {

namespace {

constexpr std::int32_t kGroupSize = 100;
constexpr const char* kScratchFile = "work.ser";
constexpr int kStartUnit = 7;

// The header as a group start writes it ("Calibration period: 1961-1990", 29 characters), and as
// every copy reads and writes it (40 characters, so a copy pads it with blanks).
const FieldList kHeaderStart("(2(A,I4))");
const FieldList kHeaderText("(A)");
const FieldList kNumbers("(6X,10000I7)");
// A row is written with its year and month and read without them: they come from the index table.
const FieldList kRowOut("(I4,I2,10000F7.2)");
const FieldList kRowIn("(6X,10000F7.2)");
const FieldList kEmptyLine("(1X)");

// Entries of the working record from `from` on.
std::span<std::int32_t> numbers_from(SeriesWork& w, std::int32_t from) {
  return std::span<std::int32_t>(w.numbers).subspan(static_cast<std::size_t>(from));
}
std::span<char> values_from(SeriesWork& w, std::int32_t from) {
  return std::span<char>(w.values).subspan(static_cast<std::size_t>(from) * kValueWidth);
}

// The values of a row, `count` of them from `from` on, as the text of their fields.
Run row_values(SeriesWork& w, std::int32_t from, std::int32_t count) {
  return real_texts(values_from(w, from), kValueWidth, count, "Number of locations");
}

float table_value(const IndexTable& t, std::int32_t row, std::int32_t column) {
  return t.values[static_cast<std::size_t>(row)][static_cast<std::size_t>(column - 1)];
}

// The location-number record of `count` numbers, then the new location's number when there is a new
// column.
void write_numbers(int unit, std::int32_t count, const IndexTable& t, std::int32_t column, SeriesWork& w) {
  if (column == kNoColumn) {
    write_fields(unit, kNumbers, run(w.numbers, count, "Number of locations"));
  } else {
    write_fields(unit, kNumbers, run(w.numbers, count, "Number of locations"), t.location);
  }
}

// Row `row`: year and month of the index table, `count` values of the working row, then the new
// column's value when there is one.
void write_row(int unit, std::int32_t row, std::int32_t count, const IndexTable& t, std::int32_t column,
               SeriesWork& w) {
  const auto r = static_cast<std::size_t>(row);
  if (column == kNoColumn) {
    write_fields(unit, kRowOut, t.year[r], t.month[r], row_values(w, 0, count));
  } else {
    write_fields(unit, kRowOut, t.year[r], t.month[r], row_values(w, 0, count),
                 table_value(t, row, column));
  }
}

// Copies a series file of `count` columns from unit `from` to unit `to`: the header, the numbers and
// one row per row of the index table. Both units are open; the caller closes them.
void copy_series(int from, int to, std::int32_t count, const IndexTable& t, SeriesWork& w) {
  read_fields(from, kHeaderText, w.header);
  read_fields(from, kNumbers, run(w.numbers, count, "Number of locations"));
  write_fields(to, kHeaderText, w.header);
  write_fields(to, kNumbers, run(w.numbers, count, "Number of locations"));
  for (std::int32_t row = 0; row < t.rows; ++row) {
    read_fields(from, kRowIn, row_values(w, 0, count));
    write_row(to, row, count, t, kNoColumn, w);
  }
}

}  // namespace

SeriesNames series_names(std::string_view prefix) {
  // The run lengths as they appear in file names.
  static constexpr std::string_view kDigits[kLongestRun] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                                            "9",  "10", "11", "12", "13", "14", "15", "16",
                                                            "17", "18", "19", "20", "21", "22", "23", "24"};
  SeriesNames names;
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::string name(prefix);
    name += kDigits[k];
    name += ".ser";
    if (name.size() > Text<12>::size()) throw std::logic_error("series file name " + name + " is longer than 12");
    names[k].assign(name);
  }
  return names;
}

void reset_series_files(const SeriesNames& names) {
  constexpr int kResetUnit = 1;
  for (const Text<12>& name : names) {
    open_existing(kResetUnit, name);
    write_fields(kResetUnit, kEmptyLine);
    close_unit(kResetUnit);
  }
}

GroupPlace group_place(std::int32_t i, std::int32_t n) {
  GroupPlace g;
  g.q1 = n / kGroupSize;
  g.r1 = n - kGroupSize * g.q1;
  if (g.r1 == 0) {
    g.r1 = kGroupSize;
    g.q1 -= 1;
  }
  g.q2 = i / kGroupSize;
  g.r2 = i - kGroupSize * g.q2;
  if (g.r2 == 0) g.r2 = kGroupSize;
  g.p = kGroupSize * (g.q2 - 1);
  return g;
}

ColumnCase column_case(std::int32_t i, std::int32_t n) {
  const GroupPlace g = group_place(i, n);
  const bool grouped = n > kGroupSize;
  if (g.r2 == 1) {
    if (!grouped) return ColumnCase::start_index;
    if (i == 1) return ColumnCase::start_group;
    if (i == kGroupSize + 1) return n != kGroupSize + 1 ? ColumnCase::merge_101_then_start : ColumnCase::merge_101_with_column;
    return i != n ? ColumnCase::merge_then_start : ColumnCase::merge_with_column;
  }
  if (!grouped) return ColumnCase::append_index;
  return i != n ? ColumnCase::append_group : ColumnCase::append_group_merge_last;
}

void group_start(const Text<12>& file, std::int32_t cal_begin, std::int32_t cal_end, const IndexTable& t,
                 std::int32_t column) {
  open_existing(kStartUnit, file);
  write_fields(kStartUnit, kHeaderStart, "Calibration period: ", cal_begin, "-", cal_end);
  write_fields(kStartUnit, kNumbers, t.location);
  for (std::int32_t row = 0; row < t.rows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    write_fields(kStartUnit, kRowOut, t.year[r], t.month[r], table_value(t, row, column));
  }
  close_unit(kStartUnit);
}

void column_append(const Text<12>& file, std::int32_t keep, const IndexTable& t, std::int32_t column,
                   SeriesWork& w) {
  // First pass: the kept columns and the new one into the scratch file.
  open_existing(1, file);
  open_existing(2, kScratchFile);
  read_fields(1, kHeaderText, w.header);
  read_fields(1, kNumbers, run(w.numbers, keep, "Number of locations"));
  write_fields(2, kHeaderText, w.header);
  write_numbers(2, keep, t, column, w);
  for (std::int32_t row = 0; row < t.rows; ++row) {
    read_fields(1, kRowIn, row_values(w, 0, keep));
    write_row(2, row, keep, t, column, w);
  }
  close_unit(1);
  close_unit(2);
  // Second pass: back into the file.
  open_existing(1, file);
  open_existing(2, kScratchFile);
  copy_series(2, 1, keep + 1, t, w);
  close_unit(1);
  close_unit(2);
}

void merge_at_101(const Text<12>& group, const Text<12>& index, const IndexTable& t, std::int32_t column,
                  SeriesWork& w) {
  // The index series file holds only the empty line of the reset: it is written, not read.
  open_existing(1, group);
  open_existing(2, index);
  read_fields(1, kHeaderText, w.header);
  read_fields(1, kNumbers, run(w.numbers, kGroupSize, "Number of locations"));
  write_fields(2, kHeaderText, w.header);
  write_numbers(2, kGroupSize, t, column, w);
  for (std::int32_t row = 0; row < t.rows; ++row) {
    read_fields(1, kRowIn, row_values(w, 0, kGroupSize));
    write_row(2, row, kGroupSize, t, column, w);
  }
  close_unit(1);
  close_unit(2);
}

namespace {

// The group merges after location 101: the `before` columns of the index series file, the
// `in_group` columns of the group file and, where there is one, the new column, first into the
// scratch file, then back into the index series file. The columns of the index series file come
// first, so the group's columns are read in behind them.
void merge_through_scratch(const Text<12>& group, const Text<12>& index, std::int32_t before, std::int32_t in_group,
                           const IndexTable& t, std::int32_t column, SeriesWork& w) {
  const std::int32_t merged = before + in_group;
  open_existing(1, group);
  open_existing(2, index);
  open_existing(3, kScratchFile);
  read_fields(1, kHeaderText, w.header);
  read_fields(1, kNumbers, run(numbers_from(w, before), in_group, "Number of locations"));
  read_fields(2, kHeaderText, w.header);
  read_fields(2, kNumbers, run(w.numbers, before, "Number of locations"));
  write_fields(3, kHeaderText, w.header);
  write_numbers(3, merged, t, column, w);
  for (std::int32_t row = 0; row < t.rows; ++row) {
    read_fields(1, kRowIn, row_values(w, before, in_group));
    read_fields(2, kRowIn, row_values(w, 0, before));
    write_row(3, row, merged, t, column, w);
  }
  close_unit(1);
  close_unit(2);
  close_unit(3);
  if (column == kNoColumn) {
    open_existing(1, kScratchFile);
    open_existing(2, index);
    copy_series(1, 2, merged, t, w);
    close_unit(1);
    close_unit(2);
  } else {
    // The last location as the first of a group: the merged file is the whole index series file.
    open_existing(2, index);
    open_existing(3, kScratchFile);
    copy_series(3, 2, merged + 1, t, w);
    close_unit(2);
    close_unit(3);
  }
}

}  // namespace

void merge_at_first(const Text<12>& group, const Text<12>& index, std::int32_t before, const IndexTable& t,
                    std::int32_t column, SeriesWork& w) {
  merge_through_scratch(group, index, before, kGroupSize, t, column, w);
}

void merge_at_last(const Text<12>& group, const Text<12>& index, std::int32_t before, std::int32_t in_group,
                   const IndexTable& t, SeriesWork& w) {
  merge_through_scratch(group, index, before, in_group, t, kNoColumn, w);
}

void column_step(const ColumnStep& step, const IndexTable& t, const SeriesNames& index_names,
                 const SeriesNames& group_names, SeriesWork& w) {
  const std::int32_t i = step.location;
  const std::int32_t n = step.locations;
  check_capacity("Number of locations", n, kMaxLocations);
  if (i < 1 || i > n) fail_limit("Location " + std::to_string(i) + " is outside 1 to " + std::to_string(n) + ".");
  check_run_length(step.run_length);
  if (step.column < 1 || step.column > kMaxRunLengths) {
    throw std::logic_error("index table column " + std::to_string(step.column) + " is outside 1 to 24");
  }
  const auto k = static_cast<std::size_t>(step.run_length - 1);
  const Text<12>& index = index_names[k];
  const Text<12>& group = group_names[k];
  const GroupPlace g = group_place(i, n);
  const std::int32_t j = step.column;
  switch (column_case(i, n)) {
    case ColumnCase::start_index:
      group_start(index, step.cal_begin, step.cal_end, t, j);
      break;
    case ColumnCase::start_group:
      group_start(group, step.cal_begin, step.cal_end, t, j);
      break;
    case ColumnCase::merge_101_then_start:
      merge_at_101(group, index, t, kNoColumn, w);
      group_start(group, step.cal_begin, step.cal_end, t, j);
      break;
    case ColumnCase::merge_101_with_column:
      merge_at_101(group, index, t, j, w);
      break;
    case ColumnCase::merge_then_start:
      merge_at_first(group, index, g.p, t, kNoColumn, w);
      group_start(group, step.cal_begin, step.cal_end, t, j);
      break;
    case ColumnCase::merge_with_column:
      merge_at_first(group, index, g.p, t, j, w);
      break;
    case ColumnCase::append_index:
      column_append(index, g.r2 - 1, t, j, w);
      break;
    case ColumnCase::append_group:
      column_append(group, g.r2 - 1, t, j, w);
      break;
    case ColumnCase::append_group_merge_last:
      column_append(group, g.r2 - 1, t, j, w);
      merge_at_last(group, index, kGroupSize * g.q1, g.r1, t, w);
      break;
  }
}

}  // namespace dtk
