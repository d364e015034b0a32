// Free-format reading of integers, reals and runs of them, against the model of reference.h: the
// console answers, the monthly lines, the location numbers, the index table rows, the counter.
//
// Input: byte 0 picks the items, byte 1 the count of a run, byte 2 the end-of-file branch, the
// unit and how many reads follow one another; the rest is the file.
#include <cstdint>
#include <string_view>

#include "fuzz_target.h"
#include "read_harness.h"

namespace dtk::fuzz {

namespace {

const ReadCase kCases[] = {
    {nullptr, Shape::one_int, 0, ""},
    {nullptr, Shape::one_real, 0, ""},
    {nullptr, Shape::two_ints, 0, ""},
    {nullptr, Shape::int_int_real, 0, ""},
    {nullptr, Shape::int_run, 64, "Number of values"},
    {nullptr, Shape::real_run, 64, "Number of values"},
    {nullptr, Shape::int_run, 10000, "Number of locations"},
    {nullptr, Shape::int_int_real_run, 10000, "Number of locations"},
    {nullptr, Shape::int_int_real_run, 24, "Number of run lengths"},
    {nullptr, Shape::count_then_ints, 24, "Number of run lengths"},
    {nullptr, Shape::location_value, 0, ""},
};

}  // namespace

int free_format(const std::uint8_t* data, std::size_t size) {
  // The location's value stands among at most 10,000 on its line, as in the programs; unbounded, a
  // repeat count of 600 million would hand out that many checked values.
  const ReadRun peek = decode_read_run(data, size, kCases, INT32_MAX);
  check_reads(peek.c->shape == Shape::location_value ? decode_read_run(data, size, kCases, 9999) : peek);
  return 0;
}

}  // namespace dtk::fuzz
