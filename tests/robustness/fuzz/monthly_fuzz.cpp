// Calorix and Pluvix on fuzzed folders: the answers (and the run dialogue), "spi.par", the monthly
// series file and "tab_char.txt" come from the input; every output file is laid with an older
// content. The inputs are only read. After a normal end the console ends with " Please wait!", the
// one-line file holds one (3I6) line, and every index series file holds either the reset's one
// empty line or all the run's locations: a location-number record and rows of one width, six
// columns and seven per location.
//
// Every location reads the whole series file and rewrites the series files, so the work grows with
// the square of the number of locations: an input that asks for more than 150 locations, or whose
// locations times lines pass 6000, is not run (the capacity tests take the full tables).
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "frame_check.h"
#include "fuzz_target.h"
#include "monthly_index.h"
#include "program_harness.h"
#include "texts.h"

namespace dtk::fuzz {

namespace {

constexpr long kMaxLocations = 150;
constexpr long kMaxWork = 6000;

std::string_view first_line(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

// An integer written as digits with blanks among them and an optional sign before them, as the
// first answer of the dialogue or an I6 field usually holds it; false for anything else.
bool plain_integer(std::string_view text, long& value) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    digits += c;
  }
  if (digits.empty()) {
    value = 0;
    return true;
  }
  const char* begin = digits.data() + (digits[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size();
}

// The number of locations the run asks for: the first answer after "n" (the reading of a number
// passes over lines that hold nothing but blanks), or columns 1 to 6 of "spi.par". False when it
// is not plainly written (the input is then not run).
bool locations_asked(std::string_view answers, std::string_view summary, long& n) {
  if (!answers.empty() && answers[0] == 'n') {
    std::size_t end = answers.find('\n');
    while (end != std::string_view::npos) {
      const std::string_view line = first_line(answers.substr(end + 1));
      if (line.find_first_not_of(" \t") != std::string_view::npos) return plain_integer(line, n);
      end = answers.find('\n', end + 1);
    }
    return plain_integer("", n);
  }
  return plain_integer(first_line(summary).substr(0, 6), n);
}

// One index series file after a normal end with n locations.
bool complete_series(std::string_view content, long n) {
  if (content == "\r\n") return true;
  const std::vector<std::string_view> lines = testing::lines_of(content);
  if (lines.size() < 2) return false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].size() != static_cast<std::size_t>(6 + 7 * n)) return false;
  }
  return true;
}

struct Variant {
  const char* name;
  void (*body)();
  const char* series;
  const char* one_line;
  const char* prefix;
  const char* table;
};

testing::Files laid_outputs(const Variant& v) {
  const std::string old = "old line 1\r\nold line 2\r\nold line 3\r\n";
  testing::Files files;
  for (const char* name : {v.one_line, "ms_temp.txt", v.table, "work.ser", "copycalcselect.bat"}) files[name] = old;
  for (int k = 1; k <= 24; ++k) {
    files[std::string(v.prefix) + std::to_string(k) + ".ser"] = old;
    files["wor" + std::to_string(k) + ".ser"] = old;
  }
  return files;
}

int run_variant(const Variant& v, const testing::Files& laid, const std::uint8_t* data, std::size_t size) {
  long n = 0;
  if (!locations_asked(input_part(data, size, 0), input_part(data, size, 1), n)) return 0;
  const std::string_view series = input_part(data, size, 2);
  const long lines = 1 + static_cast<long>(std::count(series.begin(), series.end(), '\n'));
  if (n > kMaxLocations || (n > 0 && n * lines > kMaxWork)) return 0;

  const ProgramTarget target{
      v.name,
      v.body,
      {kStandardInput, "spi.par", v.series, "tab_char.txt"},
      {"spi.par", v.series, "tab_char.txt"},
      false,
      [&v, n](const testing::Outcome& o, const testing::Files& before, const testing::Files& after) {
        if (o.exit_code != 0) return;
        static const std::string kWait = "\r\n\r\nPlease wait!\r\n\r\n\r\n";
        if (o.out.size() < kWait.size() || o.out.compare(o.out.size() - kWait.size(), kWait.size(), kWait) != 0) {
          testing::violation(std::string(v.name) + ": standard output\n" + o.out);
        }
        const std::string& one_line = after.at(v.one_line);
        if (one_line.size() != 20 || one_line.compare(18, 2, "\r\n") != 0) {
          testing::violation(std::string(v.name) + ": " + v.one_line + "\n" + one_line);
        }
        for (int k = 1; k <= 24; ++k) {
          const std::string name = std::string(v.prefix) + std::to_string(k) + ".ser";
          if (after.at(name) != before.at(name) && !complete_series(after.at(name), n)) {
            testing::violation(std::string(v.name) + ": " + name + " after a normal end with " + std::to_string(n) +
                              " locations\n" + after.at(name).substr(0, 2000));
          }
        }
      },
  };
  return run_target(target, laid, data, size);
}

const Variant kCalorixVariant{"calorix", calorix_body, "tempmonthly.ser", "ti.par", "ti", "ms.ti"};
const Variant kPluvixVariant{"pluvix", pluvix_body, "precmonthly.ser", "pi.par", "pi", "ms.pi"};

}  // namespace

int calorix_program(const std::uint8_t* data, std::size_t size) {
  static const testing::Files laid = laid_outputs(kCalorixVariant);
  return run_variant(kCalorixVariant, laid, data, size);
}

int pluvix_program(const std::uint8_t* data, std::size_t size) {
  static const testing::Files laid = laid_outputs(kPluvixVariant);
  return run_variant(kPluvixVariant, laid, data, size);
}

}  // namespace dtk::fuzz
