// The current index table: one location's index values per month and run length, as an index
// calculator leaves them ("ms.ti" and "ms.pi" from Calorix and Pluvix, "ms.spi" from the SPI
// calculator). Of the file the series files take the location number (the first free-format value),
// pass the two lines after it (calibration and run lengths), and read every further line as a row:
// year, month and one value per run length, to the end of the file.
#pragma once

#include <array>
#include <cstdint>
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

}  // namespace dtk
