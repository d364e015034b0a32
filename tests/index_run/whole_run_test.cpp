// One whole index run of three locations in an installation laid out in a fresh folder, as a user
// goes through it: Vorseld in "kobrast", then the run batch file "cyclix.bat" and the copy batch
// file "copycalcselect.bat" through batrun, with the built Feedix, Quantor and Partix as the program
// files of "kobrast\sub". The index series files that arrive in "kobramund" must hold, column by
// column, what Quantor computes for each location's monthly series after the precipitation floor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index_run_fixture.h"

namespace dtk::testing {
namespace {

constexpr int kLocations = 3;
constexpr int kFirstYear = 1981;
constexpr int kYears = 10;
const std::vector<std::string> kNumbers{"4711", "815", "23"};
const std::vector<std::string> kCalculatorArgs{"-bc", "1981", "-ec", "1990", "3", "1"};

// Precipitation of location j in month r (from 0), in tenths: a dry month now and then (0.0, 0.3,
// 0.5 all go to the calculator as 0.5), otherwise a spread of wet months that differs by location.
int tenths(int j, int r) {
  if ((r * 7 + j * 3) % 11 == 0) return ((r + j) % 3) * 3 - (r % 2);  // -1 to 6 tenths
  return 5 + ((r * 37 + j * 101) % 97) * ((r % 12) + 3);
}

std::string decimal(int tenths_value) {
  const std::string sign = tenths_value < 0 ? "-" : "";
  const int t = tenths_value < 0 ? -tenths_value : tenths_value;
  return sign + std::to_string(t / 10) + "." + std::to_string(t % 10);
}

std::string monthly_series() {
  std::vector<std::string> lines{kNumbers[0] + " " + kNumbers[1] + " " + kNumbers[2]};
  for (int r = 0; r < 12 * kYears; ++r) {
    std::string line = std::to_string(kFirstYear + r / 12) + " " + std::to_string(r % 12 + 1);
    for (int j = 0; j < kLocations; ++j) line += " " + decimal(tenths(j, r));
    lines.push_back(line);
  }
  return crlf(lines);
}

// What Feedix must hand the calculator for location j: no value below 0.5.
std::string location_column(int j) {
  std::vector<std::string> lines{right(kNumbers[static_cast<std::size_t>(j)], 7)};
  for (int r = 0; r < 12 * kYears; ++r) {
    const int v = tenths(j, r) > 5 ? tenths(j, r) : 5;
    lines.push_back(std::to_string(kFirstYear + r / 12) + "\t" + right(std::to_string(r % 12 + 1), 2) + "\t" +
                    right(decimal(v), 7));
  }
  return crlf(lines);
}

// Quantor run on its own on the location's column.
std::string calculator_table(int j) {
  ProgramCase c("quantor");
  c.args(kCalculatorArgs).stdin_text(location_column(j));
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 2;
  }
  return lines;
}

// The index series file of table column c (0 or 1) over all locations: each row takes its year and
// month, and each location its value, from the calculator's tables (rows I4,I3 then F7.2 each).
std::string index_series(const std::vector<std::vector<std::string>>& tables, std::size_t c) {
  std::vector<std::string> lines{left("Calibration period: 1981-1990", 40)};
  std::string numbers = "      ";
  for (const std::string& n : kNumbers) numbers += right(n, 7);
  lines.push_back(numbers);
  for (std::size_t row = 3; row < tables[0].size(); ++row) {
    const std::string& first = tables[0][row];
    std::string line = first.substr(0, 4) + right(std::to_string(std::stoi(first.substr(4, 3))), 2);
    for (const auto& table : tables) line += table[row].substr(7 + 7 * c, 7);
    lines.push_back(line);
  }
  return crlf(lines);
}

// Vorseld in "kobrast" of a fresh installation, with the answers of the run dialogue.
ProgramCase installation(const std::string& answers = "3\n1981\n1990\n2\n3\n1\n") {
  ProgramCase c("vorseld");
  c.working_folder("kobrast")
      .stdin_text(answers)
      .file("kobrast/precmonthly.ser", monthly_series())
      .file("kobrast/tab_char.txt", "\t\r\n")
      .file("kobrast/enter.txt", "\r\n")
      .executable("kobrast/sub/feedix.exe", program_path("feedix"))
      .executable("kobrast/sub/Quantor.exe", program_path("quantor"))
      .executable("kobrast/sub/partix.exe", program_path("partix"))
      .folder("kobramund");
  for (const char* name : {"spi.par", "spi1.par", "spi2.par", "cyclix.bat", "copycalcselect.bat", "ms_precip.txt",
                           "ms.spi"}) {
    c.file(std::string("kobrast/") + name, kOld);
  }
  for (int k = 1; k <= 24; ++k) {
    c.file("kobrast/" + spi_name(k), kOld);
    c.file("kobrast/work/" + wor_name(k), kOld);
  }
  c.file("kobrast/work/work.ser", kOld);
  return c;
}

// The calculator line of "cyclix.bat" for the calibration period 1981 to `cal_end`.
std::string calculator_line(const std::string& cal_end) {
  return " Quantor.exe -bc  1981  -ec  " + cal_end + " 3 1  <MS_precip.txt >MS.spi";
}

// The files that Vorseld writes for the calibration period 1981 to `cal_end`, as the run leaves
// them: the series files as reset (the runs that fill them put theirs in place), the three
// parameter files and the two batch files.
std::map<std::string, std::string> vorseld_files(const std::string& cal_end) {
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : reset_series()) files["kobrast/" + name] = content;
  files["kobrast/spi.par"] = crlf({"     3  1981  1990", "  1981  " + cal_end + "  2  3  1"});
  files["kobrast/spi1.par"] = crlf({"   3 1201981" + cal_end + " 2", " 3 1", "precmonthly.ser               "});
  files["kobrast/spi2.par"] = crlf({" 3"});
  std::vector<std::string> batch{"copy sub\\*.exe", "copy work\\wor*.ser"};
  for (int j = 0; j < kLocations; ++j) {
    for (const std::string& l : {std::string("feedix.exe  <enter.txt"), calculator_line(cal_end),
                                 std::string("partix.exe  <enter.txt")}) {
      batch.push_back(l);
    }
  }
  for (const char* l : {"del wor*.ser", "del *.exe", ":end"}) batch.emplace_back(l);
  files["kobrast/cyclix.bat"] = crlf(batch);
  files["kobrast/copycalcselect.bat"] =
      crlf({"cd..", "copy kobrast\\spi3.ser    kobramund", "copy kobrast\\spi1.ser    kobramund", ":end"});
  return files;
}

TEST(IndexRun, FromVorseldToTheSelectionFolder) {
  ProgramCase c = installation();
  c.then({"batrun", {"cyclix.bat"}, "", "kobrast", {}}).then({"batrun", {"copycalcselect.bat"}, "", "kobrast", {}});
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, kPause));
  ASSERT_EQ(r.steps.size(), 2u);
  // Feedix and Partix end every location with their pause; the calculator writes nothing there.
  std::string pauses;
  for (int j = 0; j < 2 * kLocations; ++j) pauses += kPause;
  EXPECT_EQ(r.steps[0].exit_code, 0);
  EXPECT_TRUE(same_bytes(r.steps[0].err, pauses));
  EXPECT_EQ(r.steps[1].exit_code, 0);
  EXPECT_TRUE(same_bytes(r.steps[1].err, ""));

  std::vector<std::vector<std::string>> tables;
  for (int j = 0; j < kLocations; ++j) tables.push_back(lines_of(calculator_table(j)));
  ASSERT_EQ(tables[0].size(), 3u + 12 * kYears);

  std::map<std::string, std::string> files = vorseld_files("1990");
  // The last location's column and table stay behind; the group files, "work.ser" and the program
  // copies are deleted again, and "kobrast\work" and "kobrast\sub" are as they were.
  files["kobrast/ms_precip.txt"] = location_column(kLocations - 1);
  files["kobrast/ms.spi"] = crlf(tables.back());
  files["kobrast/spi3.ser"] = index_series(tables, 0);
  files["kobrast/spi1.ser"] = index_series(tables, 1);
  files["kobramund/spi3.ser"] = files["kobrast/spi3.ser"];
  files["kobramund/spi1.ser"] = files["kobrast/spi1.ser"];
  r.expect_files(files);
}

// A calibration period that reaches beyond the ten years of the series: the calculator refuses it at
// every location and writes no table, so every Partix stops on the empty "MS.spi" without touching
// a series file, batrun's last line counts the failed programs, and batrun ends with 3.
TEST(IndexRun, CalibrationPeriodBeyondTheSeriesStopsEveryLocation) {
  ProgramCase c = installation("3\n1981\n2030\n2\n3\n1\n");
  c.then({"batrun", {"cyclix.bat"}, "", "kobrast", {}});
  RunResult r = c.run();
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.steps.size(), 1u);
  const std::string calculator = calculator_line("2030");
  std::string err;
  for (int j = 0; j < kLocations; ++j) {
    err += kPause;
    err += crlf({"Calibration period 1981-2030 is not within the whole years 1981-1990 of standard input."});
    err += end_of_file(3);
  }
  err += "batrun: 6 of 9 programs failed; the first: \"" + calculator.substr(1) + "\" (exit code 3)\n";
  EXPECT_EQ(r.steps[0].exit_code, 3);
  EXPECT_TRUE(same_bytes(r.steps[0].err, err));

  // The series files keep the empty line of Vorseld's reset, and "MS.spi" is empty.
  std::map<std::string, std::string> files = vorseld_files("2030");
  files["kobrast/ms_precip.txt"] = location_column(kLocations - 1);
  files["kobrast/ms.spi"] = "";
  r.expect_files(files);
}

}  // namespace
}  // namespace dtk::testing
