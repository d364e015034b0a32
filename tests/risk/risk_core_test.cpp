// The PD average at the bit level, where the report's two decimals would hide a wrong rounding: the
// sign of the NaN of an empty run and the rounding of the PD sum before it is divided.

#include "risk_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using dtk::risk::pd_average;
using dtk::risk::RiskTables;

std::uint32_t bits(float v) {
  std::uint32_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(PdAverage, NoLocationsGiveTheNegativeNaNOfAnInvalidOperation) {
  // The report shows "-NaN": a NaN folded by the compiler, or made by std::nan, would be positive.
  const auto t = std::make_unique<RiskTables>();
  const float average = pd_average(0, *t);
  EXPECT_TRUE(std::isnan(average));
  EXPECT_TRUE(std::signbit(average)) << std::hex << bits(average);
}

TEST(PdAverage, SumIsRoundedToSingleBeforeTheDivision) {
  // PD 2/5, 3/5, 2/5 (as single values). Dividing the double sum gives 0x1.dddddep-2, and a running
  // single-precision sum gives the same; rounding the double sum to single first gives 0x1.ddddep-2.
  const auto t = std::make_unique<RiskTables>();
  t->pd[0] = static_cast<float>(2.0 / 5.0);
  t->pd[1] = static_cast<float>(3.0 / 5.0);
  t->pd[2] = static_cast<float>(2.0 / 5.0);
  EXPECT_EQ(bits(pd_average(3, *t)), bits(0x1.ddddep-2f));
}

TEST(PdAverage, OnlyTheFirstNLocationsCount) {
  const auto t = std::make_unique<RiskTables>();
  t->pd[0] = 0.5f;
  t->pd[1] = 0.25f;
  t->pd[2] = 1.0f;
  EXPECT_EQ(pd_average(2, *t), 0.375f);
}

}  // namespace
