// Programs run exactly at the capacity of their tables, and one beyond, where the program tests of
// their own areas leave an edge open:
//
// - Calorix and Pluvix with 2000 month records and all 24 run lengths, Calorix with 10000 locations,
//   and Pluvix refusing one beyond each (Calorix's refusals are among its own failure tests);
// - Feedix and Partix at the last of 9999 locations, Partix with 20 run lengths and with an index
//   table of 2000 rows, and the counter one beyond the run;
// - Tolvring and Agrolos with 10000 locations (Perilos's full table is among the risk tests).
//
// Quantor (24 run lengths, 25 refused), Vorseld (9999 locations, 20 run lengths, 2000 records, and
// one beyond each), Mensix and Aridex (10000 and 10001 locations) and Orvanel (10000 and 10001
// samples) are covered by their own tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "monthly_fixture.h"
#include "program_test.h"
#include "texts.h"

namespace dtk::testing {
namespace {

using Files = std::map<std::string, std::string>;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t e = text.find("\r\n", p);
    if (e == std::string::npos) {
      lines.push_back(text.substr(p));
      break;
    }
    lines.push_back(text.substr(p, e - p));
    p = e + 2;
  }
  return lines;
}

std::string i_field(long long v, std::size_t width) { return right(std::to_string(v), width); }

std::string limit(const std::string& message) { return crlf({message}) + kPause; }

// ---- Calorix and Pluvix ----------------------------------------------------------------------------

// The monthly values repeat every three years, so that from the third year on every k-month window
// (k at most 24) and with it every index row of a year is the row of the year three years earlier.
// One decimal, above 1.0 (Pluvix takes logarithms of the means).
std::string pattern_value(int location, int year_offset, int month) {
  const int y = year_offset % 3;
  const int tenths = 15 + (37 * y + 53 * month + 71 * location + 11 * y * month) % 400;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string patterned_series(int records) {
  std::vector<std::string> lines{"4711 815"};
  for (int r = 0; r < records; ++r) {
    lines.push_back(std::to_string(1961 + r / 12) + " " + std::to_string(r % 12 + 1) + " " +
                    pattern_value(0, r / 12, r % 12) + " " + pattern_value(1, r / 12, r % 12));
  }
  return crlf(lines);
}

// "spi.par": two locations, calibration 1961-1963, the 24 run lengths from 24 down to 1.
std::string all_run_lengths_summary() {
  std::string line2 = "  1961  1963 24";
  for (int k = 24; k >= 1; --k) line2 += right(std::to_string(k), 3);
  return crlf({"     2  1900  1901", line2});
}

constexpr int kShortRecords = 92;  // 1961-1967 and eight months of 1968
constexpr int kFullRecords = 2000;  // 1961-2126 and eight months of 2127

// The record of the short run whose row a record of the full run must repeat: the first two years
// as they are, every later whole year as the one of 1963-1965 three years apart, and the eight
// months after the last whole year (2127) as those of 1968, whose pattern year is the same.
int short_record(int r) {
  const int year_offset = r / 12;
  int offset = year_offset < 2 ? year_offset : 2 + (year_offset - 2) % 3;
  if (r >= 12 * (kFullRecords / 12)) offset = kShortRecords / 12;
  return 12 * offset + r % 12;
}

// A file of the short run with its rows (the last kShortRecords lines; each begins with its year in
// four columns) laid out for the full run.
std::string full_rows(const std::string& name, const std::string& short_content) {
  const std::vector<std::string> lines = split_lines(short_content);
  if (lines.size() < static_cast<std::size_t>(kShortRecords)) {
    ADD_FAILURE() << name << " has fewer lines than records";
    return "";
  }
  const std::size_t head = lines.size() - kShortRecords;
  std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head));
  for (int r = 0; r < kFullRecords; ++r) {
    const int s = short_record(r);
    std::string line = lines[head + static_cast<std::size_t>(s)];
    EXPECT_EQ(line.substr(0, 4), std::to_string(1961 + s / 12)) << name << ", record " << s + 1;
    line.replace(0, 4, std::to_string(1961 + r / 12));
    out.push_back(line);
  }
  return crlf(out);
}

TEST(MonthlyIndexCapacity, TwoThousandRecordsAndTwentyFourRunLengths) {
  // The full tables of a location: 2000 records, 24 index columns. The rows of a run of 92 records
  // over the same pattern give every row of the full run; the months after the last whole year carry
  // the missing value in both.
  for (const Variant* v : {&kCalorixFiles, &kPluvixFiles}) {
    SCOPED_TRACE(v->program);
    RunResult runs[2];
    for (int i = 0; i < 2; ++i) {
      ProgramCase p = installation(*v, patterned_series(i == 0 ? kShortRecords : kFullRecords));
      p.file("spi.par", all_run_lengths_summary()).stdin_text("y\n");
      runs[i] = p.run();
      EXPECT_EQ(runs[i].exit_code, 0);
      EXPECT_TRUE(same_bytes(runs[i].out, console_with_summary(*v)));
      EXPECT_TRUE(same_bytes(runs[i].err, kPause));
    }
    const RunResult& shorter = runs[0];
    Files expected;
    for (const auto& [name, content] : shorter.after) {
      if (shorter.before.at(name) == content) continue;
      if (name == v->one_line) {
        EXPECT_TRUE(same_bytes(content, crlf({"     2  1961  1968"})));
        expected[name] = crlf({"     2  1961  2127"});
      } else if (name == "copycalcselect.bat") {
        expected[name] = content;
      } else {
        expected[name] = full_rows(name, content);
      }
    }
    // The location column file, the index table, "work.ser", the one-line file, the copy batch
    // file and the 24 index series files.
    EXPECT_EQ(expected.size(), 29u);
    // The full table: 2000 rows of 24 values, the last eight of them missing throughout.
    const std::vector<std::string> table = split_lines(runs[1].file(v->table));
    ASSERT_EQ(table.size(), 3u + kFullRecords);
    EXPECT_EQ(table[2].size(), 7u + 24 * 7);
    std::string missing_row = "2127  8";
    for (int k = 1; k <= 24; ++k) missing_row += " -99.00";
    EXPECT_EQ(table.back(), missing_row);
    EXPECT_NE(table[3 + 12 * 100].find(".", 10), std::string::npos);
    EXPECT_TRUE(same_bytes(expected["copycalcselect.bat"],
                           copy_batch(*v, {24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                           5, 4, 3, 2, 1})));
    runs[1].expect_files(expected);
  }
}

TEST(MonthlyIndexCapacity, PluvixRefusesOneBeyondBeforeAnyFileIsWritten) {
  std::vector<std::string> records_2001{"815"};
  for (int r = 0; r < 2001; ++r) records_2001.push_back(std::to_string(1961 + r / 12) + " " + std::to_string(r % 12 + 1) + " 3.5");
  std::string line2_25 = "  1961  1963 25";
  for (int k = 1; k <= 25; ++k) line2_25 += "  1";
  struct Case {
    const char* name;
    std::string summary;
    std::string series;
    std::string out;
    std::string message;
  };
  const Case cases[] = {
      {"10001 locations", crlf({" 10001  1900  1901", "  1961  1963  1  1"}), patterned_series(36),
       console_before_wait(kPluvixFiles), "Number of locations 10001 exceeds the capacity of 10000."},
      {"25 run lengths", crlf({"     1  1900  1901", line2_25}), patterned_series(36), console_before_wait(kPluvixFiles),
       "Number of run lengths 25 exceeds the capacity of 24."},
      {"2001 records", crlf({"     1  1900  1901", "  1961  1963  1  1"}), crlf(records_2001),
       console_with_summary(kPluvixFiles), "Number of records 2001 exceeds the capacity of 2000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramCase p = installation(kPluvixFiles, c.series);
    p.file("spi.par", c.summary).stdin_text("y\n");
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 16);
    EXPECT_TRUE(same_bytes(r.out, c.out));
    EXPECT_TRUE(same_bytes(r.err, limit(c.message)));
    r.expect_files({});
  }
}

TEST(MonthlyIndexCapacity, CalorixWithTenThousandLocations) {
  // Every location reads the whole monthly series file twice, and the index series file is merged
  // anew every 100 locations, so the run is kept to one year, one run length and short lines: the
  // location numbers of the first 200 locations, then a slash (the numbers after it keep 0), and
  // month lines that end at the slash after the month (every value keeps 0.0). The index series
  // file still ends with the 10000 columns of 70006-character lines. One calibration year gives
  // every index value 0.00, and run length 3 the missing value in January and February.
  constexpr int kLocations = 10000;
  constexpr int kNumbered = 200;
  std::string numbers;
  for (int j = 1; j <= kNumbered; ++j) numbers += std::to_string(7000 + j) + " ";
  std::vector<std::string> series{numbers + "/"};
  for (int m = 1; m <= 12; ++m) series.push_back("1961 " + std::to_string(m) + " /");

  ProgramCase p = installation(kCalorixFiles, crlf(series));
  p.file("spi.par", crlf({" 10000  1900  1901", "  1961  1961  1  3"})).stdin_text("y\n");
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, console_with_summary(kCalorixFiles)));
  EXPECT_TRUE(same_bytes(r.err, kPause));

  const std::string header = left("Calibration period: 1961-1961", 40);
  auto series_file = [&](int from, int to) {
    std::string record = "      ";
    for (int j = from; j <= to; ++j) record += j <= kNumbered ? i_field(7000 + j, 7) : "      0";
    std::vector<std::string> lines{header, record};
    for (int m = 1; m <= 12; ++m) {
      std::string row = "1961" + right(std::to_string(m), 2);
      for (int j = from; j <= to; ++j) row += m <= 2 ? " -99.00" : "   0.00";
      lines.push_back(row);
    }
    return crlf(lines);
  };
  std::vector<std::string> column{"      0"};
  std::vector<std::string> table{"      0", "Calibration period:1961-1961", "Length:      3"};
  for (int m = 1; m <= 12; ++m) {
    column.push_back("1961\t" + right(std::to_string(m), 2) + "\t    0.0");
    table.push_back("1961" + right(std::to_string(m), 3) + (m <= 2 ? " -99.00" : "   0.00"));
  }
  Files expected = reset_files(kCalorixFiles);
  expected["ti.par"] = crlf({" 10000  1961  1961"});
  expected["ti3.ser"] = series_file(1, kLocations);
  EXPECT_EQ(split_lines(expected["ti3.ser"])[1].size(), 70006u);
  // The last group, merged into the index series file at the last location through "work.ser".
  expected["wor3.ser"] = series_file(kLocations - 99, kLocations);
  expected["work.ser"] = expected["ti3.ser"];
  expected["ms_temp.txt"] = crlf(column);
  expected["ms.ti"] = crlf(table);
  expected["copycalcselect.bat"] = copy_batch(kCalorixFiles, {3});
  r.expect_files(expected);
}

// ---- Feedix and Partix ----------------------------------------------------------------------------

const std::string kOldFile = crlf({"an older content", "of several lines", "longer than what", "a small run writes"});
const std::string kSeriesName = "precmonthly.ser               ";

TEST(IndexRunCapacity, FeedixFeedsTheLastOfNineThousandNineHundredNinetyNineLocations) {
  // Full-width month lines of 9999 values; the last location's values, some of them below the
  // precipitation floor, go to the calculator's input. One beyond, the counter is written back and
  // the run refused.
  constexpr int kLocations = 9999;
  constexpr int kMonths = 24;
  auto tenths = [](int j, int r) { return (j * 13 + r * 29) % 1000; };
  std::string numbers;
  for (int j = 1; j <= kLocations; ++j) numbers += std::to_string(200000 + j) + (j < kLocations ? " " : "");
  std::vector<std::string> lines{numbers};
  std::vector<std::string> column{i_field(200000 + kLocations, 7)};
  for (int r = 0; r < kMonths; ++r) {
    const std::string year = std::to_string(1961 + r / 12);
    std::string line = year + " " + std::to_string(r % 12 + 1);
    for (int j = 1; j <= kLocations; ++j) {
      line += " " + std::to_string(tenths(j, r) / 10) + "." + std::to_string(tenths(j, r) % 10);
    }
    lines.push_back(line);
    const int t = tenths(kLocations, r) > 5 ? tenths(kLocations, r) : 5;
    column.push_back(year + "\t" + right(std::to_string(r % 12 + 1), 2) + "\t" +
                     right(std::to_string(t / 10) + "." + std::to_string(t % 10), 7));
  }
  struct Case {
    std::string counter;
    int exit_code;
    std::string err;
    Files changed;
  };
  const Case cases[] = {
      {" 9998", 0, kPause, {{"spi2.par", crlf({" 9999"})}, {"ms_precip.txt", crlf(column)}}},
      {" 9999", 16, limit("Location counter 10000 is outside 1 to 9999."), {{"spi2.par", crlf({" 10000"})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("counter" + c.counter);
    ProgramCase p("feedix");
    p.file("tab_char.txt", "\t\r\n")
        .file("spi1.par", crlf({"9999  2419611990 1", " 3", kSeriesName}))
        .file("spi2.par", crlf({c.counter}))
        .file("precmonthly.ser", crlf(lines))
        .file("ms_precip.txt", kOldFile)
        .stdin_text("\r\n");
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, c.err));
    r.expect_files(c.changed);
  }
}

// Location j's index value in the series file of run length k, row t, in hundredths.
int index_value(int j, int k, int t) { return (j * 37 + k * 101 + t * 13) % 19999 - 9999; }
std::string location_number(int j) { return std::to_string(100000 + j); }

// A series file of locations `from` to `to` of run length k, with `rows` rows from January 1961.
std::string index_series(const std::string& header, int k, int from, int to, int rows) {
  std::string record = "      ";
  for (int j = from; j <= to; ++j) record += right(location_number(j), 7);
  std::vector<std::string> lines{header, record};
  for (int t = 1; t <= rows; ++t) {
    std::string row = std::to_string(1961 + (t - 1) / 12) + right(std::to_string((t - 1) % 12 + 1), 2);
    for (int j = from; j <= to; ++j) row += f72(index_value(j, k, t));
    lines.push_back(row);
  }
  return crlf(lines);
}

// The calculator's table of location j: for each row, the value of each run length in list order.
std::string calculator_table(int j, const std::vector<int>& lengths, int rows) {
  std::string length_line = "Length:";
  for (int k : lengths) length_line += right(std::to_string(k), 7);
  std::vector<std::string> lines{right(location_number(j), 7), "Calibration period:1961-1990", length_line};
  for (int t = 1; t <= rows; ++t) {
    std::string row = std::to_string(1961 + (t - 1) / 12) + right(std::to_string((t - 1) % 12 + 1), 3);
    for (int k : lengths) row += f72(index_value(j, k, t));
    lines.push_back(row);
  }
  return crlf(lines);
}

// "spi1.par" of n locations with the run lengths of the list (at most 20).
std::string run_parameters(int n, const std::vector<int>& lengths) {
  std::string line2;
  for (int k : lengths) line2 += right(std::to_string(k), 2);
  return crlf({right(std::to_string(n), 4) + "  2419611990" + right(std::to_string(lengths.size()), 2), line2, kSeriesName});
}

std::string spi_file(int k) { return "spi" + std::to_string(k) + ".ser"; }
std::string wor_file(int k) { return "wor" + std::to_string(k) + ".ser"; }

const std::vector<int> kTwentyLengths = {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
const std::string kCopiedHeader = left("Calibration period: 1961-1990", 40);

TEST(IndexRunCapacity, PartixAddsTheLastOfNineThousandNineHundredNinetyNineLocations) {
  // Location 9999 of 9999 with 20 run lengths: its column goes after locations 9901 to 9998 in each
  // group file, and the group is merged with the 9900 columns of the index series file. One beyond,
  // the counter names no location and no series file is opened.
  constexpr int kLocations = 9999;
  constexpr int kRows = 2;
  ProgramCase base("partix");
  base.file("spi1.par", run_parameters(kLocations, kTwentyLengths))
      .file("ms.spi", calculator_table(kLocations, kTwentyLengths, kRows))
      .file("work.ser", kOldFile)
      .stdin_text("\r\n");
  for (int k : kTwentyLengths) {
    base.file(spi_file(k), index_series(kCopiedHeader, k, 1, 9900, kRows));
    base.file(wor_file(k), index_series(kCopiedHeader, k, 9901, kLocations - 1, kRows));
  }

  ProgramCase last = base;
  last.file("spi2.par", crlf({" 9999"}));
  RunResult r = last.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, ""));
  EXPECT_TRUE(same_bytes(r.err, kPause));
  Files expected;
  for (int k : kTwentyLengths) {
    expected[spi_file(k)] = index_series(kCopiedHeader, k, 1, kLocations, kRows);
    expected[wor_file(k)] = index_series(kCopiedHeader, k, 9901, kLocations, kRows);
  }
  // The last run length of the list was merged last.
  expected["work.ser"] = expected[spi_file(1)];
  r.expect_files(expected);

  ProgramCase beyond = base;
  beyond.file("spi2.par", crlf({" 10000"}));
  RunResult b = beyond.run();
  EXPECT_EQ(b.exit_code, 16);
  EXPECT_TRUE(same_bytes(b.err, limit("Location counter 10000 is outside 1 to 9999.")));
  b.expect_files({});
}

TEST(IndexRunCapacity, PartixWithAnIndexTableOfTwoThousandRows) {
  // Location 2 of 3 with 20 run lengths and a calculator table of 2000 rows: each index series file
  // of location 1 (a group start, 2000 rows) gains the second column.
  constexpr int kRows = 2000;
  ProgramCase p("partix");
  p.file("spi1.par", run_parameters(3, kTwentyLengths))
      .file("spi2.par", crlf({" 2"}))
      .file("ms.spi", calculator_table(2, kTwentyLengths, kRows))
      .file("work.ser", kOldFile)
      .stdin_text("\r\n");
  for (int k : kTwentyLengths) p.file(spi_file(k), index_series("Calibration period: 1961-1990", k, 1, 1, kRows));
  RunResult r = p.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, kPause));
  Files expected;
  for (int k : kTwentyLengths) expected[spi_file(k)] = index_series(kCopiedHeader, k, 1, 2, kRows);
  expected["work.ser"] = expected[spi_file(1)];
  r.expect_files(expected);
}

// ---- Tolvring and Agrolos -------------------------------------------------------------------------

TEST(RiskCapacity, TolvringAndAgrolosWithTenThousandLocations) {
  // 1961 without drought, 1962 a drought year everywhere but at every 200th location. Location j
  // loses j mod 97 percent in 1962; a location without a drought year has no estimate.
  constexpr int kLocations = 10000;
  auto loss = [](int j) { return j % 97; };
  auto dry = [](int j) { return j % 200 != 0; };
  std::string record = "    ";
  std::string y1961 = "1961";
  std::string y1962 = "1962";
  std::string f1961 = "1961";
  std::string f1962 = "1962";
  for (int j = 1; j <= kLocations; ++j) {
    record += i_field(30000000 + j, 8);
    y1961 += "  100.00";
    y1962 += right(std::to_string(100 - loss(j)) + ".00", 8);
    f1961 += " 0";
    f1962 += dry(j) ? " 1" : " 0";
  }
  const std::string header = "Yields in percent of the 1961-1990 mean, by station and year";
  const std::string interval = "Time Interval: 1961-1962";
  auto line = [](int j, const char* format, double a, double b, double c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, j, a, b, c);
    return std::string(buf);
  };
  {
    SCOPED_TRACE("tolvring");
    ProgramCase p("tolvring");
    p.file("risk.par", crlf({" 10000  1961  1962  0.30"}))
        .file("yieldpercent.ser", crlf({header, record, y1961, y1962}))
        .file("aridex.ser", crlf({"aridex header line", "    location numbers", f1961, f1962}))
        .file("risk.res", kOldFile);
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, "\r\nResult: Risk.res\r\n\r\n"));
    EXPECT_TRUE(same_bytes(r.err, kPause));
    std::vector<std::string> report{header.substr(0, 45), "", interval, "", "Probability of Drought:  0.30", "",
                                    "Location   Loss(%)      Risk"};
    for (int j = 1; j <= kLocations; ++j) {
      report.push_back(dry(j) ? line(j, "%8d%10.2f%10.3f", loss(j), loss(j) * 0.3, 0) : line(j, "%8d%10.2f%10.3f", -999, -999, 0));
    }
    r.expect_files({{"risk.res", crlf(report)}});
  }
  {
    SCOPED_TRACE("agrolos");
    ProgramCase p("agrolos");
    p.file("yield.ser", crlf({record, y1961, y1962}))
        .file("drought.ser", crlf({"drought flags of the stations", f1961, f1962}))
        .file("agrolos.res", kOldFile)
        .stdin_text("10000\ny\n");
    RunResult r = p.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, "Number of locations?\r\n\r\nIs interval 1961-1962 OK? (y(es),n(o))\r\n\r\n"
                                  "\r\nResult: Agrolos.res\r\n\r\n"));
    EXPECT_TRUE(same_bytes(r.err, kPause));
    // PD is 1/2 at the 9950 locations with a drought year: an average of 0.4975.
    std::vector<std::string> report{interval, "", "Average of Probabilities of Drought (PD):  0.50", "",
                                    "Location      Loss      Risk        PD"};
    for (int j = 1; j <= kLocations; ++j) {
      report.push_back(dry(j) ? line(j, "%8d%10.2f%10.3f%10.3f", loss(j), loss(j) * 0.5, 0.5)
                              : line(j, "%8d%10.2f%10.3f%10.3f", -999, -999, 0));
    }
    r.expect_files({{"agrolos.res", crlf(report)}});
  }
}

}  // namespace
}  // namespace dtk::testing
