// Number editing: how integers and reals come out of fixed-width fields. The field lists
// (fields.cpp) and free format (free_format.cpp) both use these; a program never formats a number by
// hand. Reading numbers is number_scan.h.
//
// Output: Iw right-aligned; Fw.d rounded half away from zero from the exact binary value the real
// holds; "Inf", "-Inf", "NaN", "-NaN" left-aligned; a value that does not fit fills its field with
// asterisks. Output never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vector_way.h"

namespace dtk {

// The widest F field: the toolkit's widest are F10.2, F10.3 and F10.4, which show at most nine
// digits, all of them exact.
inline constexpr int kMaxRealWidth = 10;

// Appends exactly `width` characters.
void put_integer(std::string& out, std::int32_t value, int width);
void put_real(std::string& out, float value, int width, int decimals);
// n reals, `stride` bytes apart from `first`, each in its own field.
void put_reals(std::string& out, const char* first, std::ptrdiff_t stride, std::int64_t n, int width, int decimals);
// Appends the digits of `value`, with a minus sign when it is negative (free-format integers).
void put_integer_digits(std::string& out, std::int32_t value);

namespace detail {
// F7.2 rows edited as put_reals edits them in F7.2: eight fields to a vector register by AVX2
// (vector32), where the machine has that way (vector_way.h), and the eight that hold a value of
// another form a field to a word; on the portable way a field to a word throughout. put_reals takes
// the best way. There is no 16-byte way.
bool edit_f72_way_available(VectorWay way);
VectorWay edit_f72_best_way();
void edit_f72_by(VectorWay way, std::string& out, const char* first, std::ptrdiff_t stride, std::int64_t n);
}  // namespace detail

// True when the 7 columns at `field` hold exactly what put_real writes in F7.2 for the value they
// read as: right-aligned, two decimals, no sign on zero, a "0" before the point. Such a field can be
// carried to another F7.2 field as it stands: reading and writing it again gives the same
// characters. The series files' F7.2 is the only field carried so; for any other width and decimals
// the answer is false, and the field takes the way of reading and writing.
bool canonical_real(const char* field, int width, int decimals);

}  // namespace dtk
