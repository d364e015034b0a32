// The fuzz targets. Each is a plain function over one input, so the same code runs under libFuzzer
// (fuzz_main.cpp, one executable per target) and in `make test`, where the corpus replay test feeds
// it every file of its seed corpus, the regression cases of earlier findings included.
//
// A target returns 0; it reports a broken invariant through robust::violation (an abort under
// libFuzzer, a test failure in the replay).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dtk::fuzz {

// Input editing of I, F and A fields under every field list the programs read with.
int field_input(const std::uint8_t* data, std::size_t size);
// Free-format reading of integers, reals and runs of them.
int free_format(const std::uint8_t* data, std::size_t size);
// The line layer: arbitrary bytes, CR and LF in any order, reads and writes at the unit's place,
// standard output's carriage control.
int line_layer(const std::uint8_t* data, std::size_t size);
// Output editing read back: what a write puts out reads back as the value rounded to its decimals.
int edit_round_trip(const std::uint8_t* data, std::size_t size);
// The reading of the calculator's index table (Partix's "ms.spi").
int index_table_reading(const std::uint8_t* data, std::size_t size);
// Whole programs in-process on a fuzzed folder of input files.
int orvanel_program(const std::uint8_t* data, std::size_t size);
int mensix_program(const std::uint8_t* data, std::size_t size);
int aridex_program(const std::uint8_t* data, std::size_t size);
int tolvring_program(const std::uint8_t* data, std::size_t size);
int perilos_program(const std::uint8_t* data, std::size_t size);
int agrolos_program(const std::uint8_t* data, std::size_t size);
int calorix_program(const std::uint8_t* data, std::size_t size);
int pluvix_program(const std::uint8_t* data, std::size_t size);
int vorseld_program(const std::uint8_t* data, std::size_t size);
int feedix_program(const std::uint8_t* data, std::size_t size);
int partix_program(const std::uint8_t* data, std::size_t size);

}  // namespace dtk::fuzz
