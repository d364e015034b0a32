// Input editing under every field list the programs read with, against the model of reference.h.
//
// Input: byte 0 picks the field list and the items, byte 1 the count of a run (the edges of its
// table included), byte 2 the end-of-file branch, the unit (a file or standard input) and how many
// reads follow one another; the rest is the file.
#include <cstdint>
#include <string_view>

#include "fuzz_target.h"
#include "read_harness.h"
#include "series_file.h"

namespace dtk::fuzz {

namespace {

const ReadCase kCases[] = {
    {"(A)", Shape::text40, 0, ""},
    {"(A)", Shape::text12, 0, ""},
    {"(A)", Shape::text1, 0, ""},
    {"(A1)", Shape::text1, 0, ""},
    {"(4X)", Shape::none, 0, ""},
    {"(I4)", Shape::one_int, 0, ""},
    with_layout(kSeriesRow, Shape::two_ints, 0, ""),
    with_layout(kSeriesRow, Shape::int_int_real, 0, ""),
    {"(3I6)", Shape::int_run, 64, "Number of values"},
    {"(3I6,F6.2)", Shape::three_ints_real, 0, ""},
    {"(2I6,100I3)", Shape::counted_int_run, 24, "Number of run lengths"},
    {"(4I4,I2)", Shape::int_run, 64, "Number of values"},
    {"(20I2)", Shape::int_run, 64, "Number of values"},
    {"(4X,10000I7)", Shape::int_run, 10000, "Number of locations"},
    {"(4X,10000I8)", Shape::int_run, 10000, "Number of locations"},
    {"(4X,20F10.4)", Shape::real_run, 64, "Number of values"},
    with_layout(kSeriesNumbers, Shape::int_run, 10000, "Number of locations"),
    with_layout(kSeriesRowValues, Shape::real_run, 10000, "Number of locations"),
    with_layout(kSeriesRow, Shape::int_int_real_run, 10000, "Number of locations"),
    {"(I4,10000F7.2)", Shape::int_real_run, 10000, "Number of locations"},
    {"(I4,10000F8.2)", Shape::int_real_run, 10000, "Number of locations"},
};

}  // namespace

int field_input(const std::uint8_t* data, std::size_t size) {
  check_reads(decode_read_run(data, size, kCases, INT32_MAX));
  return 0;
}

}  // namespace dtk::fuzz
