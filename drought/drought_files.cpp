// The risk parameter file "risk.par" and the drought-flag files.
#include "drought_files.h"

#include "record_io.h"

namespace dtk::drought {

namespace {
// Both ways of "risk.par" go through the one layout kRiskLine, so the line Aridex writes back
// keeps the columns that the three-field and four-field readers expect. The flag-file functions
// are used in order: pass_flag_head passes the head lines, then read_flag_line takes one year line
// per call.
const FieldList kRiskLine("(3I6,F6.2)");
const FieldList kSkip("(4X)");
const FieldList kAridexHeaderLine("(2A,F6.2)");
const FieldList kAridexLocationLine("(4X,10000I6)");
const FieldList kAridexYearLine("(I4,10000I6)");
}  // namespace

void read_risk_parameters(int unit, RiskParameters& p, bool with_probability) {
  if (with_probability) {
    read_fields(unit, kRiskLine, p.locations, p.first_year, p.last_year, p.probability);
  } else {
    // With three items the read stops before the F6.2 field, so p.probability keeps the value it
    // had.
    read_fields(unit, kRiskLine, p.locations, p.first_year, p.last_year);
  }
}

void write_risk_parameters(int unit, const RiskParameters& p) {
  write_fields(unit, kRiskLine, p.locations, p.first_year, p.last_year, p.probability);
}

void pass_flag_head(int unit, int head_lines) {
  // Each (4X) read passes one whole line, so head_lines is a count of lines.
  for (int k = 0; k < head_lines; ++k) read_fields(unit, kSkip);
}

void read_flag_line(int unit, std::int32_t& year, std::span<std::int32_t> flags, std::int32_t n) {
  read_free(unit, year, run(flags, n, "Number of locations"));
}

void write_aridex_head(int unit, const Text<60>& header, float probability, std::span<const std::int32_t> locations,
                       std::int32_t n) {
  // The line is 60 + 23 + 6 = 89 characters; P = 0.05 ends it as "  0.05".
  write_fields(unit, kAridexHeaderLine, header, "Probability of Drought:", probability);
  write_fields(unit, kAridexLocationLine, run(locations, n, "Number of locations"));
}

void write_flag_line(int unit, std::int32_t year, std::span<const std::int32_t> flags, std::int32_t n) {
  write_fields(unit, kAridexYearLine, year, run(flags, n, "Number of locations"));
}

}  // namespace dtk::drought
