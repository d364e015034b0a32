// The F7.2 rows the way they are given, without asking whether the machine has that way: the rows
// as parse_reals and put_reals take them, and the vector steps inside (edited_f72.cpp). Internal to
// the record library: the rows are read and edited through parse_reals and put_reals, which take
// the best way, or through read_f72_by and edit_f72_by, which check the way they are given
// (number_scan.h, number_edit.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "number_scan.h"
#include "vector_way.h"

namespace dtk::detail {

// parse_reals and put_reals with their F7.2 rows read or edited the given way.
std::int64_t parse_reals_on(VectorWay way, std::string_view line, std::size_t start, std::size_t width, int decimals,
                            char* first, std::ptrdiff_t stride, std::int64_t n, ParseResult& failure);
void put_reals_on(VectorWay way, std::string& out, const char* first, std::ptrdiff_t stride, std::int64_t n, int width,
                  int decimals);

// Reads the F7.2 fields from `start` into reals `stride` bytes apart from `first`, a register's
// fields at a time (four on vector32, two on vector16), while each of them has the form the writer
// edits (scan_edited_real's) and lies whole in the line; returns how many it read, each the value
// parse_real gives it. 0 on the portable way, which has no such step.
std::int64_t read_f72_edited(VectorWay way, std::string_view line, std::size_t start, char* first,
                             std::ptrdiff_t stride, std::int64_t n);

// Writes F7.2 fields from `field` for the values `stride` bytes apart from `first`, eight at a time
// (vector32), while each of eight fits the field's common form and more fields follow; returns how
// many it wrote. 0 on the portable way and on vector16, which have no such step.
std::int64_t edit_f72_common(VectorWay way, char* field, const char* first, std::ptrdiff_t stride, std::int64_t n);

}  // namespace dtk::detail
