// The yearly series file "spi.ser": its head and its year lines.
#include "yearly_series.h"

#include "record_io.h"

namespace dtk::drought {

namespace {
const FieldList kHeadLine("(2A,I2,4X,A)");
const FieldList kHeaderText("(A)");
// Location numbers are I7 here, wider than the I6 of "aridex.ser".
const FieldList kLocationLine("(4X,10000I7)");
const FieldList kYearLine("(I4,10000F7.2)");
constexpr const char* kLocations = "Number of locations";
}  // namespace

void write_yearly_head(int unit, const Text<32>& header, std::int32_t month, const Text<15>& source_name,
                       std::span<const std::int32_t> locations, std::int32_t n) {
  write_fields(unit, kHeadLine, header, "Month:", month, source_name);
  write_fields(unit, kLocationLine, run(locations, n, kLocations));
}

void read_yearly_head(int unit, Text<60>& header, std::span<std::int32_t> locations, std::int32_t n) {
  // Reading the 59-character header line into 60 characters gives the whole line and one padding
  // blank.
  read_fields(unit, kHeaderText, header);
  read_fields(unit, kLocationLine, run(locations, n, kLocations));
}

void write_yearly_line(int unit, std::int32_t year, std::span<const float> values, std::int32_t n) {
  write_fields(unit, kYearLine, year, run(values, n, kLocations));
}

bool read_yearly_line_or_end(int unit, std::int32_t& year, std::span<float> values, std::int32_t n) {
  // A year line of n = 3 locations is 4 + 3 × 7 = 25 characters.
  return read_fields_or_end(unit, kYearLine, year, run(values, n, kLocations));
}

}  // namespace dtk::drought
