// Whole Calorix runs over several locations whose month lines leave values unchanged or hold a
// malformed value late in the file: every location's column must carry its own values in the index
// series file, and a malformed value anywhere must end the run at the first location.
//
// As in the column step cases, the index columns are known in advance: 2001-2002, calibration 2002
// alone, every 2002 value 0.0 and run length 1, so the index series file shows each location's 2001
// values themselves (two decimals) and 0.00 throughout 2002.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "monthly_fixture.h"

namespace dtk::testing {
namespace {

const std::vector<std::string> kNumbers{"5001", "5002", "5003", "5004"};

// 2001 written in every way a month line may leave a location's value as the month before left it.
const std::vector<std::string> k2001Lines{
    "2001 1 1.1 2.1 3.1 4.1",
    "2001 2 1.2 2.2 3.2 4.2",
    "2001 3 1.3,,3.3 4.3",        // location 2 keeps 2.2
    "2001 4 1.4 2.4 / 9.9",       // locations 3 and 4 keep 3.3 and 4.3
    "2001 5 2* 3.5 4.5",          // locations 1 and 2 keep 1.4 and 2.4
    "2001 6 1.6 2*6.6 4.6",
    "2001 7 1.7\t2.7,3.7,,",      // location 4 keeps 4.6
    "2001 8 1.8 2.8 3.8 4.8",
    "2001 9 1.9 2.9 3.9 4.9",
    "2001 10 1.0 2.0 3.0 4.0",
    "2001 11 1.1 2.1 3.1 4.1",
    "2001 12 1.2 2.2 3.2 4.2 5.2",  // a value beyond the locations
};

// The values the locations hold after each 2001 line.
const std::vector<std::vector<std::string>> k2001Values{
    {"1.1", "1.2", "1.3", "1.4", "1.4", "1.6", "1.7", "1.8", "1.9", "1.0", "1.1", "1.2"},
    {"2.1", "2.2", "2.2", "2.4", "2.4", "6.6", "2.7", "2.8", "2.9", "2.0", "2.1", "2.2"},
    {"3.1", "3.2", "3.3", "3.3", "3.5", "6.6", "3.7", "3.8", "3.9", "3.0", "3.1", "3.2"},
    {"4.1", "4.2", "4.3", "4.3", "4.5", "4.6", "4.6", "4.8", "4.9", "4.0", "4.1", "4.2"},
};

std::string monthly_file(const std::string& last_line) {
  std::vector<std::string> lines{kNumbers[0] + " " + kNumbers[1] + " " + kNumbers[2] + " " + kNumbers[3]};
  lines.insert(lines.end(), k2001Lines.begin(), k2001Lines.end());
  for (int month = 1; month <= 11; ++month) {
    // May leaves every location at April's 0.0.
    lines.push_back(month == 5 ? "2002 5 /" : "2002 " + std::to_string(month) + " 0.0 0.0 0.0 0.0");
  }
  lines.push_back(last_line);
  return crlf(lines);
}

std::string column_line(int year, int month, const std::string& value) {
  return std::to_string(year) + "\t" + right(std::to_string(month), 2) + "\t" + right(value, 7);
}

TEST(MonthlyIndexLocationValues, ValuesLeftUnchangedByALineKeepThoseOfTheLineBefore) {
  ProgramCase p = installation(kCalorixFiles, monthly_file("2002 12 0.0 0.0 0.0 0.0"));
  p.file("spi.par", crlf({"     4  1950  1951", "  2002  2002  1  1"})).stdin_text("y\n");
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, console_with_summary(kCalorixFiles)));
  EXPECT_TRUE(same_bytes(r.err, kPause));

  std::string numbers = "      ";
  for (const std::string& n : kNumbers) numbers += right(n, 7);
  std::vector<std::string> series{left("Calibration period: 2002-2002", 40), numbers};
  std::vector<std::string> column{right("5004", 7)};
  std::vector<std::string> table{right("5004", 7), "Calibration period:2002-2002", "Length:      1"};
  for (int year = 2001; year <= 2002; ++year) {
    for (int month = 1; month <= 12; ++month) {
      std::string row = std::to_string(year) + right(std::to_string(month), 2);
      for (const auto& values : k2001Values) {
        row += year == 2001 ? right(values[static_cast<std::size_t>(month - 1)] + "0", 7) : "   0.00";
      }
      series.push_back(row);
      const std::string last = year == 2001 ? k2001Values[3][static_cast<std::size_t>(month - 1)] : "0.0";
      column.push_back(column_line(year, month, last));
      table.push_back(std::to_string(year) + right(std::to_string(month), 3) + right(last + "0", 7));
    }
  }
  std::map<std::string, std::string> files = reset_files(kCalorixFiles);
  files["ti.par"] = crlf({"     4  2001  2002"});
  files["copycalcselect.bat"] = copy_batch(kCalorixFiles, {1});
  files["ti1.ser"] = crlf(series);
  files["work.ser"] = files["ti1.ser"];
  files["ms_temp.txt"] = crlf(column);
  files["ms.ti"] = crlf(table);
  r.expect_files(files);
}

TEST(MonthlyIndexLocationValues, MalformedValueOfTheLastLocationInTheLastMonthEndsTheFirstLocation) {
  // The first location's column file holds every month but the last; no index table is written.
  const std::string last = "2002 12 0.0 0.0 0.0 0.0x";
  ProgramCase p = installation(kCalorixFiles, monthly_file(last));
  p.file("spi.par", crlf({"     4  1950  1951", "  2002  2002  1  1"})).stdin_text("y\n");
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(same_bytes(r.out, console_with_summary(kCalorixFiles)));
  EXPECT_TRUE(same_bytes(r.err, crlf({"Invalid decimal character x was detected (unit= 1).",
                                      "(the relative position causing an error in a record = 23)", last,
                                      std::string(23, ' ') + "?"}) +
                                    kPause));
  std::vector<std::string> column{right("5001", 7)};
  for (int month = 1; month <= 12; ++month) {
    column.push_back(column_line(2001, month, k2001Values[0][static_cast<std::size_t>(month - 1)]));
  }
  for (int month = 1; month <= 11; ++month) column.push_back(column_line(2002, month, "0.0"));
  std::map<std::string, std::string> files = reset_files(kCalorixFiles);
  files["ti.par"] = crlf({"     4  2001  2002"});
  files["ms_temp.txt"] = crlf(column);
  r.expect_files(files);
}

}  // namespace
}  // namespace dtk::testing
