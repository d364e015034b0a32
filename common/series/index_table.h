// The current index table: one location's index values per month and run length, as an index
// calculator leaves them ("ms.ti" and "ms.pi" from Calorix and Pluvix, "ms.spi" from the SPI
// calculator). Both calculators write it the same way: the location number (I7), the calibration
// line (A,I4,A,I4), the run lengths (A,24I7), then one row per month (I4,I3,24F7.2). Of the file the
// series files take the location number (the first free-format value), pass the two lines after it,
// and read every further line as a row, free format: year, month and one value per run length, to
// the end of the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "run_settings.h"

namespace dtk {

struct IndexTable {
  std::int32_t location = 0;
  std::int32_t rows = 0;
  // One row more than a table may hold: a row read into it is refused as a limit failure, so a
  // longer table is told apart from a full one without reading past the rows.
  std::array<std::int32_t, kMaxRecords + 1> year{};
  std::array<std::int32_t, kMaxRecords + 1> month{};
  std::array<std::array<float, kMaxRunLengths>, kMaxRecords + 1> values{};  // [row][column]
};

// Reads the index table `name` on unit 3 with `run_count` values per row (at most 24), and sets
// `table.rows` to the number of complete rows. An empty line between rows is passed over; a row cut
// short by the end of the file is not counted. More than 2000 rows is a limit failure.
void read_index_table(std::string_view name, std::int32_t run_count, IndexTable& table);

// Writes the head of an index table on `unit`: the location number, "Calibration period:" with the
// calibration years and "Length:" with the run lengths (at most 24).
void write_index_table_head(int unit, std::int32_t location, std::int32_t cal_begin, std::int32_t cal_end,
                            std::span<const std::int32_t> run_lengths);
// Writes one row: the year, the month and one value per run length (at most 24).
void write_index_table_row(int unit, std::int32_t year, std::int32_t month, std::span<const float> values);

}  // namespace dtk
