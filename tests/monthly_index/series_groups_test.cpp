// Whole Calorix runs over many locations, one per way the column step can go: 1, 3 and 100 locations
// gather in the index series files themselves; 101, 150, 200, 201 and 250 pass through the group
// files and "work.ser" (merge at location 101 with and without the new column, merge at a later first
// location with and without it, merge at the last location). The final index series files, group
// files and "work.ser" are compared byte for byte with what the columns must add up to.
//
// The fixture makes each location's index column known in advance: 24 months (2001-2002), calibration
// 2002 alone, run lengths 13 and 1 in this order. Location j is numbered 5000 + 7j; its 2001 values
// are j + d/10 (d the month's last digit) and its 2002 values 0.0. So run length 1 gives the 2001
// value itself and 0.00 in 2002; run length 13 gives the missing value throughout 2001 and 0.00 in
// 2002 (each 2002 mean is its own calibration mean).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monthly_fixture.h"

namespace dtk::testing {
namespace {

std::string number(int j) { return std::to_string(5000 + 7 * j); }
std::string value(int j, int month) { return std::to_string(j) + "." + std::to_string(month % 10); }

std::string monthly_file(int n) {
  std::vector<std::string> lines;
  std::string numbers;
  for (int j = 1; j <= n; ++j) numbers += (j > 1 ? " " : "") + number(j);
  lines.push_back(numbers);
  for (int month = 1; month <= 12; ++month) {
    std::string line = "2001 " + std::to_string(month);
    for (int j = 1; j <= n; ++j) line += " " + value(j, month);
    lines.push_back(line);
  }
  for (int month = 1; month <= 12; ++month) {
    std::string line = "2002 " + std::to_string(month);
    for (int j = 1; j <= n; ++j) line += " 0.0";
    lines.push_back(line);
  }
  return crlf(lines);
}

// The series file of run length `k` holding the columns of locations `from` to `to`. A file that a
// group start wrote and no copy has rewritten yet keeps the 29-character header.
std::string series(int k, int from, int to) {
  std::string header = "Calibration period: 2002-2002";
  if (to > from) header = left(header, 40);
  std::vector<std::string> lines{header};
  std::string numbers = "      ";
  for (int j = from; j <= to; ++j) numbers += right(number(j), 7);
  lines.push_back(numbers);
  for (int year = 2001; year <= 2002; ++year) {
    for (int month = 1; month <= 12; ++month) {
      std::string row = std::to_string(year) + right(std::to_string(month), 2);
      for (int j = from; j <= to; ++j) {
        if (year == 2002) {
          row += "   0.00";
        } else {
          row += k == 1 ? right(value(j, month) + "0", 7) : " -99.00";
        }
      }
      lines.push_back(row);
    }
  }
  return crlf(lines);
}

// The files of the last location, which every run leaves behind.
void add_last_location(std::map<std::string, std::string>& files, int n) {
  std::vector<std::string> column{right(number(n), 7)};
  std::vector<std::string> table{right(number(n), 7), "Calibration period:2002-2002", "Length:     13      1"};
  for (int year = 2001; year <= 2002; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const std::string v = year == 2001 ? value(n, month) : "0.0";
      column.push_back(std::to_string(year) + "\t" + right(std::to_string(month), 2) + "\t" + right(v, 7));
      table.push_back(std::to_string(year) + right(std::to_string(month), 3) +
                      (year == 2001 ? " -99.00" + right(v + "0", 7) : "   0.00   0.00"));
    }
  }
  files["ms_temp.txt"] = crlf(column);
  files["ms.ti"] = crlf(table);
}

struct GroupCase {
  int n;
  int group_from;    // locations the group files hold at the end (0: never written)
  int group_to;
  bool work_is_group;  // "work.ser" last held the group file (else the index series file, or nothing for n = 1)
};

TEST(MonthlyIndexGroups, EveryColumnStepCase) {
  const GroupCase cases[] = {
      {1, 0, 0, false},      // group start only; "work.ser" never opened
      {3, 0, 0, false},      // column appends to the index series files
      {100, 0, 0, false},    // the 100th location keeps 99 columns; no group file in the run
      {101, 1, 100, true},   // location 101 merged straight from the group file with its column
      {150, 101, 150, false},  // merge at 101, new group, merge at the last location
      {200, 101, 200, false},  // a full last group: 100 + 100 columns merged
      {201, 101, 200, false},  // location 201: merge with the new column, no group start after it
      {250, 201, 250, false},  // location 201: merge of 200 columns, new group; merge at 250
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE("locations: " + std::to_string(c.n));
    ProgramCase p = installation(kCalorixFiles, monthly_file(c.n));
    p.file("spi.par", crlf({right(std::to_string(c.n), 6) + "  1950  1951", "  2002  2002  2 13  1"})).stdin_text("y\n");
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, console_with_summary(kCalorixFiles)));
    EXPECT_TRUE(same_bytes(r.err, kPause));

    std::map<std::string, std::string> files = reset_files(kCalorixFiles);
    files["ti.par"] = crlf({right(std::to_string(c.n), 6) + "  2001  2002"});
    files["copycalcselect.bat"] = copy_batch(kCalorixFiles, {13, 1});
    add_last_location(files, c.n);
    files["ti1.ser"] = series(1, 1, c.n);
    files["ti13.ser"] = series(13, 1, c.n);
    if (c.group_from > 0) {
      files["wor1.ser"] = series(1, c.group_from, c.group_to);
      files["wor13.ser"] = series(13, c.group_from, c.group_to);
    }
    // Run length 1 comes last in the list, so "work.ser" holds its last rewrite.
    if (c.n > 1) files["work.ser"] = c.work_is_group ? files["wor1.ser"] : files["ti1.ser"];
    r.expect_files(files);
  }
}

}  // namespace
}  // namespace dtk::testing
