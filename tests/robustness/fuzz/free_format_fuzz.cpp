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
  std::uint8_t head[3] = {0, 0, 0};
  for (std::size_t k = 0; k < 3 && k < size; ++k) head[k] = data[k];
  const std::size_t skip = size < 3 ? size : 3;
  ReadRun r;
  r.c = &kCases[head[0] % (sizeof kCases / sizeof kCases[0])];
  r.count = pick_count(head[1], r.c->capacity);
  // The location's value stands among at most 10,000 on its line, as in the programs; unbounded, a
  // repeat count of 600 million would hand out that many checked values.
  if (r.c->shape == Shape::location_value && r.count > 9999) r.count = 9999;
  r.end_branch = (head[2] & 1) != 0;
  r.use_file = (head[2] & 2) != 0;
  r.max_reads = 1 + ((head[2] >> 2) & 15);
  r.content = std::string_view(reinterpret_cast<const char*>(data) + skip, size - skip);
  check_reads(r);
  return 0;
}

}  // namespace dtk::fuzz
