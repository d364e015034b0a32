// Orvanel: reads the sample file twice (once to count its records, once to read them, so the tables
// are sized before anything is read into them), fits, and writes the two-line result file. The
// result file is opened only after the whole fit, so a run that fails on its input leaves the
// previous "orvanel.par" as it was.
//
// Built with -ffp-contract=off, as the whole toolkit is (CMakeLists.txt): the variances below subtract
// a rounded double square from a double mean, and a fused multiply-add would change their last bits.

#include "orvanel.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "failure.h"
#include "least_squares.h"
#include "record_io.h"

namespace dtk {
namespace {

constexpr int kCountUnit = 1;
constexpr int kSampleUnit = 3;
constexpr int kResultUnit = 4;
constexpr const char* kSampleFile = "regsample.ser";

}  // namespace

void orvanel_body() {
  // The first four columns of every line are a label; the header line is a label only.
  static const FieldList kSkipLine("(4X)");
  // Dependent value, PI, TI; a record may hold more values, which are not read.
  static const FieldList kSampleRecord("(4X,20F10.4)");

  // Count pass: every line after the header is a sample, an empty one too. A file without even a
  // header line ends the run here (end of file on unit 1).
  open_existing(kCountUnit, kSampleFile);
  read_fields(kCountUnit, kSkipLine);
  std::int64_t count = 0;
  while (read_fields_or_end(kCountUnit, kSkipLine)) ++count;
  close_unit(kCountUnit);

  // The tables hold kMaxSamples; refuse a larger file before reading a value into them.
  check_capacity("Number of samples", count, kMaxSamples);
  const auto n = static_cast<std::int32_t>(count);
  const auto rows = static_cast<std::size_t>(n);

  // Read pass, straight into the dependent values and the two columns (PI, TI) of the design
  // matrix, stored column by column with leading dimension n. The model has no constant term, so
  // there is no column of ones.
  std::vector<float> y(rows);
  std::vector<float> x(2 * rows);
  open_existing(kSampleUnit, kSampleFile);
  read_fields(kSampleUnit, kSkipLine);
  for (std::size_t i = 0; i < rows; ++i) {
    float dependent = 0.0f;
    float pi = 0.0f;
    float ti = 0.0f;
    read_fields(kSampleUnit, kSampleRecord, dependent, pi, ti);
    y[i] = dependent;
    x[i] = pi;
    x[rows + i] = ti;
  }
  close_unit(kSampleUnit);

  lanal1(y, x, n, 2);
}

void lanal1(std::span<const float> y, std::span<const float> x, std::int32_t n, std::int32_t p) {
  static const FieldList kHeaderLine("(A)");
  static const FieldList kResultLine("(10F10.3)");

  std::vector<float> b(static_cast<std::size_t>(p > 0 ? p : 0));
  lanal(y, x, n, p, b);

  // Fitted values and residuals. Both are stored in single precision; the sum of residuals takes
  // the unrounded difference, the sum of squares the stored residual.
  const auto rows = static_cast<std::size_t>(n > 0 ? n : 0);
  double sum_y = 0.0;
  double sum_residual = 0.0;
  double sum_y2 = 0.0;
  double sum_e2 = 0.0;
  for (std::size_t i = 0; i < rows; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      sum += static_cast<double>(x[j * rows + i]) * static_cast<double>(b[j]);
    }
    const float fitted = static_cast<float>(sum);
    const double yi = y[i];
    const double residual = yi - static_cast<double>(fitted);
    const float stored_residual = static_cast<float>(residual);
    sum_y += yi;
    sum_residual += residual;
    sum_y2 += yi * yi;
    sum_e2 += static_cast<double>(stored_residual) * static_cast<double>(stored_residual);
  }

  // R from the two variances (divisor n). Nothing guards the divisions: no samples give 0/0, and
  // without a constant term var(e) can exceed var(y); both make R a NaN, which is what the user
  // sees in the result file.
  const double count = static_cast<double>(n);
  const double mean_y = sum_y / count;
  const double mean_residual = sum_residual / count;
  const double mean_y2 = sum_y2 / count;
  const double mean_e2 = sum_e2 / count;
  const double var_y = mean_y2 - mean_y * mean_y;
  const double var_e = mean_e2 - mean_residual * mean_residual;
  const float explained = static_cast<float>(1.0 - var_e / var_y);
  const float r = static_cast<float>(std::sqrt(static_cast<double>(explained)));

  const std::int32_t coefficients = static_cast<std::int32_t>(b.size());
  open_existing(kResultUnit, "orvanel.par");
  write_fields(kResultUnit, kHeaderLine, "      PI        TI        corr");
  write_fields(kResultUnit, kResultLine, run(std::span<const float>(b), coefficients), r);
  close_unit(kResultUnit);
}

}  // namespace dtk
