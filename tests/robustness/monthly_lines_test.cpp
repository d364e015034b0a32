// Long lines of values read through the record reader, whose common shapes take ways of their own
// (blocks of checked values, runs of kept ones, fixed-width fields), against the plain model of the
// reading rules in fuzz/reference.h: seeded random lines that mix values of the common shape with
// every other kind of token a file may hold, read as the programs read their monthly lines and
// series rows. Every read's values, the failure message, its position and the exit code must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "read_harness.h"
#include "frame_check.h"

namespace dtk::fuzz {
namespace {

// Runs the reads with the model's verdict turned into a test failure.
void expect_as_model(const ReadRun& r) {
  testing::set_violation_handler([](const std::string& what) { throw std::runtime_error(what); });
  try {
    check_reads(r);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << "\ncontent:\n" << r.content.substr(0, 2000);
  }
  testing::set_violation_handler(nullptr);
}

// A value of the common shape: an optional sign, digits with at most one point.
std::string plain_value(std::mt19937_64& rng) {
  std::string v;
  const int r = static_cast<int>(rng() % 10);
  if (r == 0) v += '-';
  if (r == 1) v += '+';
  const int digits = 1 + static_cast<int>(rng() % (rng() % 10 == 0 ? 18 : 5));
  const int point = static_cast<int>(rng() % (digits + 2));
  for (int k = 0; k < digits; ++k) {
    if (k == point) v += '.';
    v += static_cast<char>('0' + rng() % 10);
  }
  return v;
}

// Everything else a monthly line may hold where a value stands.
const std::vector<std::string> kOtherTokens = {
    ",", ",,", "1,5", "/", "3*", "2*1.5", "*", "'5'", "\"2\"", "abc", "1e5", "1E-3", "1.5+2", "7-1", "1.2.3", "-", "+",
    ".", "-.", "+-5", "0-5", "1-50", "5+39", "Inf", "-NaN", "nan", "Infinity", "1e39", "-1e39", "1e-46", "99999999999",
    "123456789012345678901234", "0.0000000000000000000000000000000000000000000001", "12\r34", "\x80", "5x"};

std::string separators(std::mt19937_64& rng) {
  std::string s;
  const int n = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < n; ++k) s += rng() % 3 == 0 ? '\t' : ' ';
  return s;
}

// Monthly lines of about `values` values each: mostly of the common shape, now and then another
// token (when `odd` is not 0, about one in `odd`), lines cut short or run long, empty lines.
std::string monthly_lines(std::mt19937_64& rng, int values, int odd) {
  std::string text;
  const int lines = 1 + static_cast<int>(rng() % 4);
  for (int l = 0; l < lines; ++l) {
    if (rng() % 8 == 0) text += rng() % 2 ? "\r\n" : "   \r\n";
    std::string line = std::to_string(1961 + l) + separators(rng) + std::to_string(1 + l % 12);
    const int n = rng() % 5 == 0 ? static_cast<int>(rng() % (values + 1)) : values + static_cast<int>(rng() % 4);
    for (int k = 0; k < n; ++k) {
      line += separators(rng);
      line += odd > 0 && rng() % static_cast<unsigned>(odd) == 0 ? kOtherTokens[rng() % kOtherTokens.size()]
                                                                 : plain_value(rng);
    }
    if (rng() % 3 == 0) line += separators(rng);
    text += line + (rng() % 10 == 0 ? "\n" : "\r\n");
  }
  if (rng() % 4 == 0) text.resize(text.size() - 2);  // no line end after the last line
  return text;
}

// The location extraction's read: the year, the month, `count` values checked, the location's own
// value kept, a third of `count` checked after it.
TEST(MonthlyLines, CheckedValuesAsTheModel) {
  static const ReadCase kLocationValue{nullptr, Shape::location_value, 0, ""};
  std::mt19937_64 rng(20261217);
  for (int n = 0; n < 3000; ++n) {
    const std::int32_t count = static_cast<std::int32_t>(rng() % (n % 4 == 0 ? 600 : 60));
    const int odd = n % 3 == 0 ? 0 : 1 + static_cast<int>(rng() % 400);
    const std::string content = monthly_lines(rng, count + count / 3 + 1, odd);
    ReadRun r;
    r.c = &kLocationValue;
    r.content = content;
    r.count = count;
    r.end_branch = n % 5 == 0;
    r.use_file = true;
    r.max_reads = 1 + static_cast<int>(rng() % 4);
    expect_as_model(r);
    if (::testing::Test::HasFailure()) return;
  }
}

// A monthly line read whole: the year, the month and `count` values kept.
TEST(MonthlyLines, KeptValuesAsTheModel) {
  static const ReadCase kMonthLine{nullptr, Shape::int_int_real_run, 10000, "Number of locations"};
  std::mt19937_64 rng(20261218);
  for (int n = 0; n < 3000; ++n) {
    const std::int32_t count = static_cast<std::int32_t>(rng() % (n % 4 == 0 ? 600 : 60));
    const std::string content = monthly_lines(rng, count, n % 3 == 0 ? 0 : 1 + static_cast<int>(rng() % 300));
    ReadRun r;
    r.c = &kMonthLine;
    r.content = content;
    r.count = count;
    r.end_branch = n % 5 == 0;
    r.use_file = true;
    r.max_reads = 1 + static_cast<int>(rng() % 4);
    expect_as_model(r);
    if (::testing::Test::HasFailure()) return;
  }
}

// Rows of an index series file: the year and month in six columns, then F7.2 fields as the writer
// edits them, now and then (about one in `odd`) a field of another form, rows cut short.
std::string series_rows(std::mt19937_64& rng, int values, int odd) {
  static const std::vector<std::string> kOtherFields = {
      "   1234", "1.5E2  ", "  -0.00", " 12.5  ", "*******", "  Inf  ", "-NaN   ", "  1,5  ", "\t  1.00", "- 1.23 ",
      "  +1.23", "    .50", "   -.5 ", "1.2.3  ", "   1-40", " 1 2.34", "0000.01", "  --1.2", "12345.6", "  1.234"};
  std::string text;
  const int rows = 1 + static_cast<int>(rng() % 3);
  for (int t = 0; t < rows; ++t) {
    std::string row = "1961" + std::string(t < 9 ? " " : "") + std::to_string(t + 1);
    const int n = rng() % 5 == 0 ? static_cast<int>(rng() % (values + 1)) : values;
    for (int k = 0; k < n; ++k) {
      if (odd > 0 && rng() % static_cast<unsigned>(odd) == 0) {
        row += kOtherFields[rng() % kOtherFields.size()];
        continue;
      }
      char field[32];
      const double v =
          (static_cast<double>(rng() % 2000001) - 1000000.0) / std::pow(10.0, static_cast<double>(rng() % 6));
      std::snprintf(field, sizeof field, "%7.2f", v);
      row += std::string(field).size() == 7 ? field : "*******";
    }
    if (rng() % 4 == 0 && !row.empty()) row.resize(row.size() - rng() % 4);  // the last field cut short
    text += row + "\r\n";
  }
  return text;
}

// An index series file's rows read by their field lists: year, month and `count` values, or six
// columns skipped and `count` values.
TEST(MonthlyLines, SeriesRowsAsTheModel) {
  static const ReadCase kRow{"(I4,I2,10000F7.2)", Shape::int_int_real_run, 10000, "Number of locations"};
  static const ReadCase kValues{"(6X,10000F7.2)", Shape::real_run, 10000, "Number of locations"};
  std::mt19937_64 rng(20261220);
  for (int n = 0; n < 3000; ++n) {
    const std::int32_t count = static_cast<std::int32_t>(rng() % (n % 4 == 0 ? 300 : 40));
    const std::string content = series_rows(rng, count, n % 3 == 0 ? 0 : 1 + static_cast<int>(rng() % 200));
    ReadRun r;
    r.c = n % 2 == 0 ? &kRow : &kValues;
    r.content = content;
    r.count = count;
    r.end_branch = n % 5 == 0;
    r.use_file = true;
    r.max_reads = 1 + static_cast<int>(rng() % 3);
    expect_as_model(r);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace dtk::fuzz
