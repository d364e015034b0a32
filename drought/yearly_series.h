// The yearly series file "spi.ser": one calendar month of an index series file, one line per year.
// Mensix writes it and Aridex reads it, so both use the layouts kept here.
//
//   line 1   (2A,I2,4X,A)    the first 32 characters of the index series file's header, "Month:",
//                            the month and the 15-character name of that file (59 characters)
//   line 2   (4X,10000I7)    the location numbers
//   then     (I4,10000F7.2)  the year and one value per location
//
// Runs of n locations take the first n entries of their table; n of 0 or less gives none, and n above
// the table's size is a limit failure of the record reader and writer.
#pragma once

#include <cstdint>
#include <span>

#include "text.h"

namespace dtk::drought {

// Writes the header line and the location-number record.
void write_yearly_head(int unit, const Text<32>& header, std::int32_t month, const Text<15>& source_name,
                       std::span<const std::int32_t> locations, std::int32_t n);

// Reads the header line (its first 60 characters, padded with blanks) and location numbers 1 to n
// from the location-number record. No end-of-file branch.
void read_yearly_head(int unit, Text<60>& header, std::span<std::int32_t> locations, std::int32_t n);

void write_yearly_line(int unit, std::int32_t year, std::span<const float> values, std::int32_t n);

// Reads the next year line into the year and values 1 to n; false at the end of the file.
[[nodiscard]] bool read_yearly_line_or_end(int unit, std::int32_t& year, std::span<float> values,
                                           std::int32_t n);

}  // namespace dtk::drought
