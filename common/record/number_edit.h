// Number editing: how integers and reals go into and come out of fixed-width fields. The field
// lists (fields.cpp) and free format (free_format.cpp) both use these; a program never formats or
// converts a number by hand.
//
// Output: Iw right-aligned; Fw.d rounded half away from zero from the exact binary value the real
// holds; "Inf", "-Inf", "NaN", "-NaN" left-aligned; a value that does not fit fills its field with
// asterisks. Output never fails.
//
// Input: blanks inside a field are ignored, an all-blank field reads 0, an F field without a point
// takes its last d digits as decimals, exponents as E, D, Q or a bare sign, Inf and NaN read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dtk {

// Appends exactly `width` characters.
void put_integer(std::string& out, std::int32_t value, int width);
void put_real(std::string& out, float value, int width, int decimals);
// n reals, `stride` bytes apart from `first`, each in its own field.
void put_reals(std::string& out, const char* first, std::ptrdiff_t stride, std::int64_t n, int width, int decimals);
// Appends the digits of `value`, with a minus sign when it is negative (free-format integers).
void put_integer_digits(std::string& out, std::int32_t value);

enum class ParseStatus : std::uint8_t { ok, invalid_character, out_of_range };

struct ParseResult {
  ParseStatus status = ParseStatus::ok;
  std::size_t bad = 0;  // index in the line of the character that cannot belong to the number
};

// Converts columns [start, start + width) of `line`; columns beyond its end read as blanks.
// Integers: a sign and digits. Reals: `decimals` implied decimals when the field has no point
// (free format passes 0).
ParseResult parse_integer(std::string_view line, std::size_t start, std::size_t width, std::int32_t& out);
ParseResult parse_real(std::string_view line, std::size_t start, std::size_t width, int decimals, float& out);
// n consecutive fields of `width` columns from `start` into reals `stride` bytes apart from `first`.
// Returns how many were read; when that is less than n, `failure` tells why the next one failed.
std::int64_t parse_reals(std::string_view line, std::size_t start, std::size_t width, int decimals, char* first,
                         std::ptrdiff_t stride, std::int64_t n, ParseResult& failure);
// True when the `width` columns at `field` hold exactly what put_real writes for the value they read
// as (F`width`.`decimals`): right-aligned, exactly `decimals` decimals, no sign on zero, a "0" before
// the point, at most six significant digits. Such a field can be carried to another F field of the
// same width and decimals as it stands: reading and writing it again gives the same characters.
bool canonical_real(const char* field, int width, int decimals);
// Checks a real as parse_real does, without keeping it; faster on the common shape "-12.34".
ParseResult check_real(std::string_view line, std::size_t start, std::size_t width, int decimals);

}  // namespace dtk
