// Quantor's run: its command line, the location's monthly series, its index table.
#include "quantor_run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "index_table.h"
#include "number_edit.h"
#include "number_scan.h"
#include "record_io.h"
#include "spi.h"
#include "units.h"

namespace dtk::quantor {

namespace {

// Run lengths fit on the length line of an index table, 24 at most, each from 1 to 24 months.
constexpr std::int32_t kMaxRunLengths = 24;
constexpr std::int32_t kLongestRun = 24;

// Standard output and standard error are used as plain files, without carriage control: an index
// table is read back by Partix and must hold exactly its lines.
constexpr int kTableUnit = 1;
constexpr int kMessageUnit = 2;

// Why a run stops without a table: its exit code and the one line for standard error.
struct Refusal {
  int exit_code = 0;
  std::string message;
};

[[noreturn]] void refuse(int exit_code, std::string message) { throw Refusal{exit_code, std::move(message)}; }

std::string digits(std::int64_t value) {
  std::string s;
  put_integer_digits(s, static_cast<std::int32_t>(
                            std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)));
  return s;
}

// A text from the command line or the input, quoted for a message and cut short enough to keep the
// message on one line.
std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 24;
  std::string s = "\"";
  s += text.substr(0, kShown);
  if (text.size() > kShown) s += "...";
  s += '"';
  return s;
}

// An integer written as a sign and decimal digits, converted by the toolkit's own rules.
bool integer_text(std::string_view text, std::int32_t& value) {
  const IntegerShape shape = scan_integer(text, 0, text.size());
  return shape.ok() && shape.any_digit && to_int32(shape, value);
}

// The next value of a line, as free format separates them (blanks, tabs, commas); empty at its end.
std::string_view next_value(std::string_view line, std::size_t& pos) {
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  while (pos < line.size() && separator(line[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < line.size() && !separator(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

// ---- Command line -------------------------------------------------------------------------------

struct Settings {
  std::int32_t cal_begin = 0;
  std::int32_t cal_end = 0;
  std::array<std::int32_t, kMaxRunLengths> lengths{};
  std::int32_t count = 0;
};

Settings read_command_line(std::span<const std::string_view> args) {
  Settings s;
  bool have_begin = false;
  bool have_end = false;
  std::int64_t run_lengths = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-bc" || arg == "-ec") {
      const bool begin = arg == "-bc";
      const std::string what = std::string(begin ? "Calibration begin " : "Calibration end ");
      bool& have = begin ? have_begin : have_end;
      if (have) refuse(kExitCommandLine, what + std::string(arg) + " is given twice.");
      if (i + 1 == args.size()) refuse(kExitCommandLine, what + std::string(arg) + " has no year.");
      const std::string_view year = args[++i];
      if (!integer_text(year, begin ? s.cal_begin : s.cal_end)) {
        refuse(kExitCommandLine, what + quoted(year) + " is not a year.");
      }
      have = true;
      continue;
    }
    std::int32_t k = 0;
    if (!integer_text(arg, k)) refuse(kExitCommandLine, "Run length " + quoted(arg) + " is not a number.");
    if (k < 1 || k > kLongestRun) {
      refuse(kExitCommandLine, "Run length " + digits(k) + " is outside 1 to " + digits(kLongestRun) + ".");
    }
    if (run_lengths < kMaxRunLengths) s.lengths[static_cast<std::size_t>(run_lengths)] = k;
    ++run_lengths;
  }
  if (!have_begin) refuse(kExitCommandLine, "Calibration begin -bc is missing.");
  if (!have_end) refuse(kExitCommandLine, "Calibration end -ec is missing.");
  if (s.cal_end < s.cal_begin) {
    refuse(kExitCommandLine, "Calibration period " + digits(s.cal_begin) + "-" + digits(s.cal_end) +
                                 " ends before it begins.");
  }
  if (run_lengths > kMaxRunLengths) {
    refuse(kExitCommandLine, "Number of run lengths " + digits(run_lengths) + " exceeds the capacity of " +
                                 digits(kMaxRunLengths) + ".");
  }
  s.count = static_cast<std::int32_t>(run_lengths);
  return s;
}

// ---- Standard input -----------------------------------------------------------------------------

// One location's monthly series: its number, then per month line the year and month as read and the
// value in tenths (spi::kNoTotal where it is missing).
struct Series {
  std::int32_t location = 0;
  std::vector<std::int32_t> years;
  std::vector<std::int32_t> months;
  std::vector<std::int64_t> tenths;
};

std::string on_line(std::int64_t line_number) {
  return " on line " + digits(line_number) + " of standard input";
}

// The location column file: the location number on its first line, then one line per month with
// the year, the month and the value, parted by a tab (or blanks or commas). Empty lines are passed
// over. A value that is not a number of at least 0 (a field of asterisks, a negative value, Inf,
// NaN) or that is not there makes its month missing; a year or month that is not an integer makes
// the input unreadable.
Series read_series() {
  Series series;
  std::string_view line;
  std::int64_t line_number = 0;
  bool have_location = false;
  while (!have_location && read_line(kStdin, line)) {
    ++line_number;
    std::size_t pos = 0;
    const std::string_view value = next_value(line, pos);
    if (value.empty()) continue;
    if (!integer_text(value, series.location)) {
      refuse(kExitInput, "Location number " + quoted(value) + on_line(line_number) + " is not an integer.");
    }
    have_location = true;
  }
  if (!have_location) refuse(kExitInput, "Standard input holds no location number.");

  while (read_line(kStdin, line)) {
    ++line_number;
    std::size_t pos = 0;
    const std::string_view year_text = next_value(line, pos);
    if (year_text.empty()) continue;
    const std::string_view month_text = next_value(line, pos);
    const std::string_view value_text = next_value(line, pos);
    std::int32_t year = 0;
    std::int32_t month = 0;
    if (!integer_text(year_text, year)) {
      refuse(kExitInput, "Year " + quoted(year_text) + on_line(line_number) + " is not an integer.");
    }
    if (month_text.empty()) refuse(kExitInput, "No month" + on_line(line_number) + ".");
    if (!integer_text(month_text, month)) {
      refuse(kExitInput, "Month " + quoted(month_text) + on_line(line_number) + " is not an integer.");
    }
    // The value as a double, correctly rounded from all its digits, then in tenths: exact for every
    // value with one decimal, and right for a value with more decimals ("0.35" is 4 tenths) or
    // above 2^20, where a single-precision value has lost them.
    std::int64_t tenths = spi::kNoTotal;
    if (!value_text.empty()) {
      const RealShape shape = scan_real(value_text, 0, value_text.size(), 0);
      if (shape.ok()) tenths = spi::to_tenths(to_double(shape, value_text));
    }
    series.years.push_back(year);
    series.months.push_back(month);
    series.tenths.push_back(tenths);
  }
  return series;
}

// ---- The calibration period against the series -------------------------------------------------

// Month line t (from 0) belongs to year first + t div 12, whatever its own year and month say, so the
// whole years are the first line's year and those after it that hold twelve lines each. The
// calibration period must lie within them: a calibration year without all its months would give its
// calendar months' distributions fewer totals than the period promises, or none at all.
void check_calibration_period(const Settings& s, const Series& series) {
  const std::string period = "Calibration period " + digits(s.cal_begin) + "-" + digits(s.cal_end);
  const auto whole_years = static_cast<std::int64_t>(series.years.size() / 12);
  if (whole_years == 0) {
    refuse(kExitInput, period + " is not within the whole years of standard input, which holds none.");
  }
  const std::int64_t first = series.years.front();
  const std::int64_t last = first + whole_years - 1;
  if (s.cal_begin < first || s.cal_end > last) {
    refuse(kExitInput, period + " is not within the whole years " + digits(first) + "-" + digits(last) +
                           " of standard input.");
  }
}

// ---- The index table ----------------------------------------------------------------------------

void write_table(int fd, const Settings& s, const Series& series,
                 const std::vector<std::vector<double>>& index) {
  const auto count = static_cast<std::size_t>(s.count);
  connect_stream(kTableUnit, fd);
  write_index_table_head(kTableUnit, series.location, s.cal_begin, s.cal_end,
                         std::span<const std::int32_t>(s.lengths).first(count));
  std::array<float, kMaxRunLengths> row{};
  for (std::size_t t = 0; t < series.years.size(); ++t) {
    for (std::size_t j = 0; j < index.size(); ++j) row[j] = spi::printable(index[j][t]);
    write_index_table_row(kTableUnit, series.years[t], series.months[t], std::span<const float>(row).first(count));
  }
  close_unit(kTableUnit);
}

void write_message(int fd, std::string_view message) {
  static const FieldList kMessageLine("(A)");
  try {
    connect_stream(kMessageUnit, fd);
    write_fields(kMessageUnit, kMessageLine, message);
    close_unit(kMessageUnit);
  } catch (const RunFailure&) {
    // Standard error refused the message: there is nowhere left to report it.
  }
}

}  // namespace

int run(std::span<const std::string_view> args, const RunStreams& streams) {
  RunScope scope(streams);
  int stage = kExitCommandLine;  // the exit code of a failure met now
  try {
    const Settings settings = read_command_line(args);
    stage = kExitInput;
    const Series series = read_series();
    check_calibration_period(settings, series);
    const spi::Calibration cal{series.years.front(), settings.cal_begin, settings.cal_end};
    std::vector<std::vector<double>> index;
    index.reserve(static_cast<std::size_t>(settings.count));
    for (std::int32_t j = 0; j < settings.count; ++j) {
      index.push_back(spi::series_index(series.tenths, settings.lengths[static_cast<std::size_t>(j)], cal));
    }
    stage = kExitOutput;
    write_table(streams.out, settings, series, index);
    return 0;
  } catch (const Refusal& r) {
    write_message(streams.err, r.message);
    return r.exit_code;
  } catch (const RunFailure& f) {
    write_message(streams.err, failure_lines(f.failure()).front());
    return stage;
  } catch (const std::bad_alloc&) {
    write_message(streams.err, "Not enough memory for the series.");
    return stage;
  }
}

}  // namespace dtk::quantor
