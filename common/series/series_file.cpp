// Series files: their names, the reset, the groups of 100 locations and the column steps.
#include "series_file.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "canonical_reals.h"
#include "failure.h"
#include "number_edit.h"
#include "record_io.h"
#include "units.h"

namespace dtk {

// The header as a group start writes it ("Calibration period: 1961-1990", 29 characters), and as
// every copy reads and writes it (40 characters, so a copy pads it with blanks). A row is written
// with its year and month and read without them: they come from the index table.
const FieldList kSeriesHeaderStart("(2(A,I4))");
const FieldList kSeriesHeader("(A)");
const FieldList kSeriesNumbers("(6X,10000I7)");
const FieldList kSeriesRow("(I4,I2,10000F7.2)");
const FieldList kSeriesRowValues("(6X,10000F7.2)");

namespace {

constexpr std::int32_t kGroupSize = 100;
constexpr const char* kScratchFile = "work.ser";
constexpr int kStartUnit = 7;
// The columns of a row before its values, which a read of the values skips (kSeriesRowValues), and
// the width of a location number (kSeriesNumbers).
constexpr std::size_t kRowHead = 6;
constexpr int kNumberWidth = 7;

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
    write_fields(unit, kSeriesNumbers, run(w.numbers, count, "Number of locations"));
  } else {
    write_fields(unit, kSeriesNumbers, run(w.numbers, count, "Number of locations"), t.location);
  }
}

// Row `row`: year and month of the index table, `count` values of the working row, then the new
// column's value when there is one.
void write_row(int unit, std::int32_t row, std::int32_t count, const IndexTable& t, std::int32_t column,
               SeriesWork& w) {
  const auto r = static_cast<std::size_t>(row);
  if (column == kNoColumn) {
    write_fields(unit, kSeriesRow, t.year[r], t.month[r], row_values(w, 0, count));
  } else {
    write_fields(unit, kSeriesRow, t.year[r], t.month[r], row_values(w, 0, count), table_value(t, row, column));
  }
}

// `count` columns of the series file open on `unit`, which take the working record's places from
// `from` on.
struct Columns {
  int unit;
  std::int32_t from;
  std::int32_t count;
};

// Whether what the editing wrote reads back as the same text: everything but the asterisks of a
// number too wide for its field.
bool reads_back(std::string_view edited) { return edited.find('*') == std::string_view::npos; }

// Whether the location-number record written (`count` numbers, then the new location's number when
// there is a new column) reads back as written. A number of at most six digits always fits its
// seven columns; a wider one is edited to see.
bool numbers_read_back(std::int32_t count, const IndexTable& t, std::int32_t column, SeriesWork& w) {
  constexpr std::int32_t kSurelyFits = 999999;
  w.edited.clear();
  const auto check = [&](std::int32_t number) {
    if (number < -kSurelyFits || number > kSurelyFits) put_integer(w.edited, number, kNumberWidth);
  };
  for (std::int32_t k = 0; k < count; ++k) check(w.numbers[static_cast<std::size_t>(k)]);
  if (column != kNoColumn) check(t.location);
  return reads_back(w.edited);
}

// Whether the values of the new column, as written in the rows, read back as written. A value below
// 999 in magnitude, an infinity and a NaN always do; any other is edited to see.
bool column_reads_back(const IndexTable& t, std::int32_t column, SeriesWork& w) {
  if (column == kNoColumn) return true;
  constexpr float kSurelyFits = 999.0f;
  w.edited.clear();
  for (std::int32_t row = 0; row < t.rows; ++row) {
    const float value = table_value(t, row, column);
    if (std::fabs(value) >= kSurelyFits) put_real(w.edited, value, kValueWidth, 2);
  }
  return reads_back(w.edited);
}

// The values of the next row of `s` into the working record. A row of fields in the form the
// writer gives them, as nearly every row is, is checked and copied as a whole; any other row is read
// field by field, each field turned into that form, failing where the reading of a real fails.
// True when the values read back as they are written: all but asterisks.
bool read_row(const Columns& s, SeriesWork& w) {
  std::string_view line;
  if (!read_line(s.unit, line)) fail_end_of_file(s.unit);
  const std::span<char> to = values_from(w, s.from);
  const std::size_t count = s.count > 0 ? static_cast<std::size_t>(s.count) : 0;
  const std::size_t width = count * kValueWidth;
  if (width <= to.size() && line.size() >= kRowHead + width &&
      copy_canonical_reals(line.data() + kRowHead, to.data(), count) == count) {
    return true;
  }
  unread_line(s.unit, line);
  read_fields(s.unit, kSeriesRowValues, row_values(w, s.from, s.count));
  return reads_back(std::string_view(to.data(), std::min(width, to.size())));
}

// Every copy of the column steps: the columns of one or two series files side by side, then the new
// column of the index table when `column` is not kNoColumn, into the series file open on unit `to`.
// Each source gives its header and location numbers in turn (the header written is the last one
// read), then row by row its values; the rows take their year and month from the index table. The
// caller opens and closes the units. Returns true when everything written reads back as written, so
// that a copy of the file written gives the same bytes as its reading and writing again.
bool copy_columns(std::initializer_list<Columns> sources, int to, const IndexTable& t, std::int32_t column,
                  SeriesWork& w) {
  std::int32_t all = 0;
  for (const Columns& s : sources) {
    read_fields(s.unit, kSeriesHeader, w.header);
    read_fields(s.unit, kSeriesNumbers, run(numbers_from(w, s.from), s.count, "Number of locations"));
    all += s.count;
  }
  write_fields(to, kSeriesHeader, w.header);
  write_numbers(to, all, t, column, w);
  bool as_written = numbers_read_back(all, t, column, w) && column_reads_back(t, column, w);
  for (std::int32_t row = 0; row < t.rows; ++row) {
    for (const Columns& s : sources) {
      if (!read_row(s, w)) as_written = false;
    }
    write_row(to, row, all, t, column, w);
  }
  return as_written;
}

// The second pass of a rewrite: the scratch file on unit `scratch`, just written by a first pass
// that wrote `columns` columns, back into the file on unit `to`. When everything the first pass
// wrote reads back as written (`as_written`), reading and writing it again gives its own bytes, and
// they are copied as they stand; otherwise it is read and written again, and fails at the first
// field that does not read.
void copy_back(int scratch, int to, std::int32_t columns, bool as_written, const IndexTable& t, SeriesWork& w) {
  if (as_written) {
    copy_rest(scratch, to);
  } else {
    copy_columns({{scratch, 0, columns}}, to, t, kNoColumn, w);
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
  write_fields(kStartUnit, kSeriesHeaderStart, "Calibration period: ", cal_begin, "-", cal_end);
  write_fields(kStartUnit, kSeriesNumbers, t.location);
  for (std::int32_t row = 0; row < t.rows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    write_fields(kStartUnit, kSeriesRow, t.year[r], t.month[r], table_value(t, row, column));
  }
  close_unit(kStartUnit);
}

void column_append(const Text<12>& file, std::int32_t keep, const IndexTable& t, std::int32_t column,
                   SeriesWork& w) {
  // First pass: the kept columns and the new one into the scratch file.
  open_existing(1, file);
  open_existing(2, kScratchFile);
  const bool as_written = copy_columns({{1, 0, keep}}, 2, t, column, w);
  close_unit(1);
  close_unit(2);
  // Second pass: back into the file.
  open_existing(1, file);
  open_existing(2, kScratchFile);
  copy_back(2, 1, keep + 1, as_written, t, w);
  close_unit(1);
  close_unit(2);
}

void merge_at_101(const Text<12>& group, const Text<12>& index, const IndexTable& t, std::int32_t column,
                  SeriesWork& w) {
  // The index series file holds only the empty line of the reset: it is written, not read.
  open_existing(1, group);
  open_existing(2, index);
  copy_columns({{1, 0, kGroupSize}}, 2, t, column, w);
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
  const bool as_written = copy_columns({{1, before, in_group}, {2, 0, before}}, 3, t, column, w);
  close_unit(1);
  close_unit(2);
  close_unit(3);
  if (column == kNoColumn) {
    open_existing(1, kScratchFile);
    open_existing(2, index);
    copy_back(1, 2, merged, as_written, t, w);
    close_unit(1);
    close_unit(2);
  } else {
    // The last location as the first of a group: the merged file is the whole index series file.
    open_existing(2, index);
    open_existing(3, kScratchFile);
    copy_back(3, 2, merged + 1, as_written, t, w);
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

void column_steps(std::int32_t location, std::int32_t locations, std::span<const std::int32_t> run_lengths,
                  std::int32_t cal_begin, std::int32_t cal_end, const IndexTable& table,
                  const SeriesNames& index_names, const SeriesNames& group_names, SeriesWork& work) {
  for (std::size_t j = 0; j < run_lengths.size(); ++j) {
    ColumnStep step;
    step.location = location;
    step.locations = locations;
    step.run_length = run_lengths[j];
    step.column = static_cast<std::int32_t>(j + 1);
    step.cal_begin = cal_begin;
    step.cal_end = cal_end;
    column_step(step, table, index_names, group_names, work);
  }
}

}  // namespace dtk
