#include "index_run_fixture.h"

#include <cstdlib>

namespace dtk::testing {

namespace {

std::string old_content() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("older content of an earlier run, line " + std::to_string(i));
  return crlf(lines);
}

std::string unit_text(int unit) { return "(unit=" + std::string(unit < 10 ? " " : "") + std::to_string(unit) + ")."; }

}  // namespace

const std::string kOld = old_content();

std::string right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string left(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string spi_name(int k) { return "spi" + std::to_string(k) + ".ser"; }
std::string wor_name(int k) { return "wor" + std::to_string(k) + ".ser"; }

std::map<std::string, std::string> reset_series() {
  std::map<std::string, std::string> files;
  for (int k = 1; k <= 24; ++k) files[spi_name(k)] = "\r\n";
  return files;
}

std::string hundredths(int value) {
  const int magnitude = std::abs(value);
  std::string cents = std::to_string(magnitude % 100);
  if (cents.size() < 2) cents = "0" + cents;
  return right((value < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + cents, 7);
}

std::string failure(const std::vector<std::string>& lines) { return crlf(lines) + kPause; }

std::string missing_file(int unit) {
  return failure({"The value of the STATUS specifier in an OPEN statement does not match the file status " +
                  unit_text(unit)});
}

std::string end_of_file(int unit) {
  return failure({"An endfile record was detected in a READ statement " + unit_text(unit)});
}

}  // namespace dtk::testing
