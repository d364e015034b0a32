// Aridex, the drought marking: asks for a probability of drought P, takes the drought threshold
// for P, and flags every location in every year of the year window of "risk.par" that "spi.ser"
// holds: 1 (drought) when its value is at or below the threshold or not a number, 0 otherwise.
// Writes the flags into "aridex.ser" and "risk.par" again with P behind its three fields.
#pragma once

#include <cstdint>
#include <string>

namespace dtk {

// The whole run, for the end-of-run frame.
void aridex_body();

namespace drought {

// Slots of the drought threshold table, numbered 1 to kThresholdSlots.
inline constexpr std::int32_t kThresholdSlots = 100;

// The slot that P selects: the integer part of 100 P + 0.01, with 100 and 0.01 single-precision
// constants and the product and sum formed in double. 0 when that lies outside 1 to 100 (P of
// 0.0099 or less, above 1.0099, infinite or NaN): such a P has no threshold.
std::int32_t threshold_slot(float probability);

// The threshold of a slot from 1 to 100: the standard normal quantile, to two decimals, at 0.05,
// 0.10, ..., 0.30 in slots 5, 10, ..., 30, and 0.0 in every other slot.
float drought_threshold(std::int32_t slot);

// P as the limit failure names it: the shortest decimal that reads back as P ("0.005", "1e-05",
// "2.5"), or "Inf", "-Inf", "NaN", "-NaN" as the toolkit prints them.
std::string probability_text(float probability);

}  // namespace drought
}  // namespace dtk
