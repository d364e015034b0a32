// The precision of the index computation: single-precision means against a double calibration
// mean, and the logarithm step of the precipitation index.
#include "index_computation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>

namespace dtk::testing {
namespace {

TEST(IndexComputation, SinglePrecisionMeansAgainstADoubleCalibrationMean) {
  // February of the second worked example: means 0.40000001, 0.89999998 and 2.3499999, calibration
  // mean 1.6249999404 kept in double.
  auto w = std::make_unique<IndexWork>();
  const float january[] = {0.0f, 0.5f, 2.0f};
  const float february[] = {0.8f, 1.3f, 2.7f};
  for (int y = 0; y < 3; ++y) {
    w->monthly[static_cast<std::size_t>(12 * y)] = january[y];
    w->monthly[static_cast<std::size_t>(12 * y + 1)] = february[y];
  }
  const std::int32_t lengths[] = {2};
  index_values(36, 2, 3, lengths, false, *w);
  EXPECT_EQ(w->values[1][0], -1.2249999f);
  EXPECT_EQ(w->values[13][0], -0.72499996f);
  EXPECT_EQ(w->values[25][0], 0.72499996f);
  EXPECT_EQ(w->values[12][0], -0.375f);
  EXPECT_EQ(w->values[0][0], kMissingValue);
}

TEST(IndexComputation, LogarithmStepOfPrecipitation) {
  // A mean of 1.0 or less, a NaN included, enters as 0; above 1.0 its natural logarithm.
  auto w = std::make_unique<IndexWork>();
  const float january[] = {5.0f, 0.6f, 1.0f, 20.0f, std::numeric_limits<float>::quiet_NaN()};
  for (int y = 0; y < 5; ++y) w->monthly[static_cast<std::size_t>(12 * y)] = january[y];
  const std::int32_t lengths[] = {1};
  index_values(60, 1, 1, lengths, true, *w);
  const float ln5 = static_cast<float>(std::log(5.0));
  EXPECT_EQ(w->values[0][0], 0.0f);
  EXPECT_EQ(w->values[12][0], static_cast<float>(0.0 - static_cast<double>(ln5)));
  EXPECT_EQ(w->values[24][0], static_cast<float>(0.0 - static_cast<double>(ln5)));
  EXPECT_EQ(w->values[36][0], static_cast<float>(static_cast<double>(static_cast<float>(std::log(20.0))) - static_cast<double>(ln5)));
  EXPECT_EQ(w->values[48][0], static_cast<float>(0.0 - static_cast<double>(ln5)));
}

}  // namespace
}  // namespace dtk::testing
