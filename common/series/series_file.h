// Series files, and how a location's column is added to them.
//
// An index series file (one per run length: "ti3.ser", "pi12.ser", "spi1.ser") holds one column per
// location: a calibration header, the location-number record (6X,10000I7), then one row per month
// (I4,I2,10000F7.2). Locations arrive one at a time, in order. Up to 100 locations are appended to
// the index series file itself. With more, each group of 100 gathers in the group file of the run
// length ("wor3.ser") and is merged into the index series file when the next group begins, and the
// last group at the last location. Every rewrite that keeps a file's columns goes through the
// scratch series file "work.ser" and is copied back, except the merge at location 101, which writes
// the index series file straight from the group file.
//
// The files are streamed line by line: besides the index table, one location-number record and one
// row of values are held at a time (SeriesWork, allocated once per run by the caller). A row whose
// values are all in the form the writer gives them is checked and carried as a whole. The way back
// from the scratch file copies its bytes as they stand whenever reading and writing them again
// would give the same bytes, that is, unless a field of it was written as asterisks.
//
// Calorix and Pluvix take the column steps of every location; Partix does the same with its own
// index table (read_index_table) and its own names:
//
//   read_index_table("ms.spi", m, table);
//   column_steps(i, n, run_lengths, cal_begin, cal_end, table, series_names("spi"),
//                series_names("wor"), work);
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "field_list.h"
#include "index_table.h"
#include "run_settings.h"
#include "text.h"

namespace dtk {

// The layouts of an index series file, a group file and "work.ser":
//   kSeriesHeaderStart  (2(A,I4))           the header as a group start writes it
//                                           ("Calibration period: 1961-1990")
//   kSeriesHeader       (A)                 the header as every copy reads and writes it (40 characters)
//   kSeriesNumbers      (6X,10000I7)        the location-number record
//   kSeriesRow          (I4,I2,10000F7.2)   a month: its year, its month and one value per location
//   kSeriesRowValues    (6X,10000F7.2)      a month's values alone
extern const FieldList kSeriesHeaderStart;
extern const FieldList kSeriesHeader;
extern const FieldList kSeriesNumbers;
extern const FieldList kSeriesRow;
extern const FieldList kSeriesRowValues;

// Entry k-1 names the file of run length k, as a 12-character name padded with blanks.
using SeriesNames = std::array<Text<12>, kLongestRun>;

// "ti1.ser" to "ti24.ser" for the prefix "ti", "wor1.ser" to "wor24.ser" for "wor".
SeriesNames series_names(std::string_view prefix);

// Sets each of the 24 files, in order, to a single empty line (unit 1).
void reset_series_files(const SeriesNames& names);

// Where location i of n stands among the groups of 100 (integer division).
struct GroupPlace {
  std::int32_t q1 = 0;  // full groups before the last group
  std::int32_t r1 = 0;  // locations of the last group (1 to 100)
  std::int32_t q2 = 0;  // full groups before location i when it is the first of its group
  std::int32_t r2 = 0;  // place of location i in its group (1 to 100)
  std::int32_t p = 0;   // 100 (q2 - 1): from location 201 on, the locations before the group just finished
};
GroupPlace group_place(std::int32_t i, std::int32_t n);

// What the column step does for location i of n.
enum class ColumnCase : std::uint8_t {
  start_index,              // i = 1, n <= 100: group start of the index series file
  start_group,              // i = 1, n > 100: group start of the group file
  merge_101_then_start,     // i = 101 < n: merge at location 101, then group start of the group file
  merge_101_with_column,    // i = n = 101: merge at location 101 with the new column
  merge_then_start,         // first of a group from 201 on, i < n: merge, then group start
  merge_with_column,        // first of a group from 201 on, i = n: merge with the new column
  append_index,             // not first, n <= 100: column append to the index series file
  append_group,             // not first, n > 100, i < n: column append to the group file
  append_group_merge_last,  // not first, n > 100, i = n: column append, then merge at the last location
};
ColumnCase column_case(std::int32_t i, std::int32_t n);

// Working storage of the column step.
// The values of a row travel from file to file as the text of their F7.2 fields (real_texts):
// exactly what reading them and writing them again would give, without converting each one twice.
inline constexpr int kValueWidth = 7;

struct SeriesWork {
  Text<40> header;
  std::array<std::int32_t, kMaxLocations> numbers{};
  std::array<char, kMaxLocations * kValueWidth> values{};
  std::string edited;  // fields edited to see whether they read back
};

// One column step: location `location` of `locations`, its column `column` (1 to 24) of the index
// table, for run length `run_length` (1 to 24), whose index series file and group file are
// `index_names[run_length-1]` and `group_names[run_length-1]`. The calibration years go into the
// header of a group start.
struct ColumnStep {
  std::int32_t location = 0;
  std::int32_t locations = 0;
  std::int32_t run_length = 0;
  std::int32_t column = 0;
  std::int32_t cal_begin = 0;
  std::int32_t cal_end = 0;
};

// Checks the step (a location outside 1 to n, more than 10000 locations, a run length outside 1 to
// 24: limit failures) before any file is opened, then does what column_case says.
void column_step(const ColumnStep& step, const IndexTable& table, const SeriesNames& index_names,
                 const SeriesNames& group_names, SeriesWork& work);

// The column steps of location `location` of `locations`, one per run length in list order: the
// j-th run length takes column j of the index table.
void column_steps(std::int32_t location, std::int32_t locations, std::span<const std::int32_t> run_lengths,
                  std::int32_t cal_begin, std::int32_t cal_end, const IndexTable& table,
                  const SeriesNames& index_names, const SeriesNames& group_names, SeriesWork& work);

// The operations of the column step, each over whole files. `column` 0 means none: no new column is
// added.
inline constexpr std::int32_t kNoColumn = 0;

// Writes `file` anew (unit 7) with the one column `column` of the index table.
void group_start(const Text<12>& file, std::int32_t cal_begin, std::int32_t cal_end, const IndexTable& table,
                 std::int32_t column);
// Keeps `keep` columns of `file` and adds column `column` of the index table, through "work.ser".
void column_append(const Text<12>& file, std::int32_t keep, const IndexTable& table, std::int32_t column,
                   SeriesWork& work);
// Writes `index` from the 100 columns of `group`, with the new column when `column` is not kNoColumn.
void merge_at_101(const Text<12>& group, const Text<12>& index, const IndexTable& table, std::int32_t column,
                  SeriesWork& work);
// `index` holds `before` columns and `group` 100: both, then the new column when there is one, into
// "work.ser", and back into `index`.
void merge_at_first(const Text<12>& group, const Text<12>& index, std::int32_t before, const IndexTable& table,
                    std::int32_t column, SeriesWork& work);
// `index` holds `before` columns and `group` the `in_group` columns of the last group: both into
// "work.ser", and back into `index`.
void merge_at_last(const Text<12>& group, const Text<12>& index, std::int32_t before, std::int32_t in_group,
                   const IndexTable& table, SeriesWork& work);

}  // namespace dtk
