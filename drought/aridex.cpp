// Aridex reads "risk.par", opens "spi.ser" and "aridex.ser" and reads the head of "spi.ser" before
// it asks for P; "risk.par" is written again only once P has a threshold, so a refused P, like any
// failure up to the answer, leaves "risk.par" and "aridex.ser" as they were. Only one year line is
// held at a time.

#include "aridex.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "drought_files.h"
#include "failure.h"
#include "record_io.h"
#include "yearly_series.h"

namespace dtk {
namespace drought {

namespace {

// Slots 5, 10, ..., 30 hold the standard normal quantiles at 0.05, 0.10, ..., 0.30, rounded to
// two decimals; the rest hold 0.0. Index 0 is unused: slots are numbered from 1.
constexpr std::array<float, kThresholdSlots + 1> kThresholds = [] {
  std::array<float, kThresholdSlots + 1> t{};
  t[5] = -1.64f;
  t[10] = -1.28f;
  t[15] = -1.04f;
  t[20] = -0.84f;
  t[25] = -0.67f;
  t[30] = -0.52f;
  return t;
}();

}  // namespace

std::int32_t threshold_slot(float probability) {
  // 100 and 0.01 are single-precision values widened to double, and the product and the sum are
  // each rounded to double: P = 0.0499 then falls just below 5 and selects slot 4, not slot 5,
  // while each of the six probabilities of the question lands safely inside its own slot.
  const double scaled = static_cast<double>(100.0f) * static_cast<double>(probability) + static_cast<double>(0.01f);
  // Truncation toward zero gives 1 to 100 exactly for these; the test also keeps NaN, infinities
  // and values beyond the integer range away from the conversion.
  if (!(scaled >= 1.0 && scaled < static_cast<double>(kThresholdSlots + 1))) return 0;
  return static_cast<std::int32_t>(scaled);
}

float drought_threshold(std::int32_t slot) {
  if (slot < 1 || slot > kThresholdSlots) return 0.0f;
  return kThresholds[static_cast<std::size_t>(slot)];
}

std::string probability_text(float probability) {
  if (std::isnan(probability)) return std::signbit(probability) ? "-NaN" : "NaN";
  if (std::isinf(probability)) return probability < 0 ? "-Inf" : "Inf";
  std::array<char, 32> buf{};
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), probability);
  return std::string(buf.data(), result.ptr);
}

}  // namespace drought

namespace {

constexpr int kSeriesUnit = 1;
constexpr int kFlagUnit = 2;
constexpr int kRiskUnit = 4;

}  // namespace

void aridex_body() {
  static const FieldList kText("(A)");
  static const FieldList kQuestion("(A,/)");
  static const FieldList kResultLine("(/,A,/)");

  drought::RiskParameters risk;
  open_existing(kRiskUnit, "risk.par");
  drought::read_risk_parameters(kRiskUnit, risk, false);
  close_unit(kRiskUnit);
  const std::int32_t n = risk.locations;
  check_capacity("Number of locations", n, drought::kMaxLocations);

  const auto capacity = static_cast<std::size_t>(drought::kMaxLocations);
  std::vector<std::int32_t> locations(capacity, 0);
  std::vector<float> values(capacity, 0.0f);
  std::vector<std::int32_t> flags(capacity, 0);

  open_existing(kSeriesUnit, "spi.ser");
  open_existing(kFlagUnit, "aridex.ser");
  Text<60> header;
  drought::read_yearly_head(kSeriesUnit, header, locations, n);

  float probability = 0.0f;
  write_fields(kStdout, kText, " Which Probability of Drought?");
  write_fields(kStdout, kQuestion, " P=0.3 or 0.25 or 0.2 or 0.15 or 0.1 or 0.05?");
  read_free(kStdin, probability);

  const std::int32_t slot = drought::threshold_slot(probability);
  if (slot == 0) {
    fail_limit("Probability of drought " + drought::probability_text(probability) + " has no drought threshold.");
  }
  const float threshold = drought::drought_threshold(slot);

  // "risk.par" becomes the one line with P; an older P and any further lines are gone.
  risk.probability = probability;
  open_existing(kRiskUnit, "risk.par");
  drought::write_risk_parameters(kRiskUnit, risk);
  close_unit(kRiskUnit);

  drought::write_aridex_head(kFlagUnit, header, probability, locations, n);

  // The years of "spi.ser" are in ascending order: lines before the window are passed, and the first
  // line beyond it ends the reading, so nothing after it is read.
  std::int32_t year = 0;
  while (drought::read_yearly_line_or_end(kSeriesUnit, year, values, n)) {
    if (year < risk.first_year) continue;
    if (year > risk.last_year) break;
    for (std::int32_t j = 0; j < n; ++j) {
      // A value equal to the threshold is a drought year; so is a NaN, which is above nothing.
      flags[static_cast<std::size_t>(j)] = values[static_cast<std::size_t>(j)] > threshold ? 0 : 1;
    }
    drought::write_flag_line(kFlagUnit, year, flags, n);
  }

  close_unit(kSeriesUnit);
  close_unit(kFlagUnit);
  write_fields(kStdout, kResultLine, " Result: Aridex.ser");
  write_fields(kStdout, kQuestion, " Next step: Tolvring.exe");
}

}  // namespace dtk
