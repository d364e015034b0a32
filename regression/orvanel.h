// Orvanel, the index regression: fits the dependent value of each sample record of "regsample.ser"
// by least squares, without a constant term, on its PI and TI values, and writes the two
// coefficients and the correlation R into "orvanel.par". Asks nothing and prints nothing.
#pragma once

#include <cstdint>
#include <span>

namespace dtk {

// The most sample records the run's tables hold.
inline constexpr std::int32_t kMaxSamples = 10000;

// The whole run, for the end-of-run frame: count pass, read pass, fit, result file.
void orvanel_body();

// The fit driver: runs lanal on y (n values) and the design matrix x (n rows by p columns, leading
// dimension n), forms the fitted values, the residuals and R, and writes "orvanel.par" on unit 4.
// The run has nothing left to do after it.
void lanal1(std::span<const float> y, std::span<const float> x, std::int32_t n, std::int32_t p);

}  // namespace dtk
