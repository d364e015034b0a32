// Failing file operations: every operation of a run fails once (fault_sweep.h), and the run must
// end with the system failure naming it and leave every file as the end-of-run frame promises.
// Orvanel, Mensix, Aridex, Tolvring, Feedix, Vorseld and Calorix run as they are, Partix at every
// step of the location groups; two bodies shaped like the other programs' file work cover what
// their small files never reach: a copy longer than the write buffer with reads and writes
// interleaved on two units, and a file read, closed, opened again and written back, with a second
// file read and then written at its place.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "aridex.h"
#include "fault_sweep.h"
#include "field_list.h"
#include "index_run_programs.h"
#include "mensix.h"
#include "monthly_index.h"
#include "orvanel.h"
#include "record_io.h"
#include "risk_programs.h"
#include "texts.h"

namespace dtk::testing {
namespace {

std::string sample_file(int records) {
  std::vector<std::string> lines{"SMPL DEPENDENT        PI        TI"};
  const char* rows[] = {"   1      12.0       3.0       1.0", "   2       9.5       2.0       1.5",
                        "   3      15.2       4.0      5000", "   4       7.1       1.5       2.0",
                        "   5      11.0       2.5       1.0"};
  for (int k = 0; k < records; ++k) lines.emplace_back(rows[k % 5]);
  return crlf(lines);
}

// An older result longer than the new one, so a missing cut shows.
const std::string kOldResult = crlf({"old result line 1", "old result line 2", "old result line 3", "old result line 4"});

TEST(FaultInjection, OrvanelWorkedSample) {
  FaultCase c;
  c.body = orvanel_body;
  c.files = {{"regsample.ser", sample_file(5)}, {"orvanel.par", kOldResult}};
  c.outputs = {{"orvanel.par", 4}};
  // The sample file is read twice and the result written once, cut at its close: the sweep fails
  // every kind of operation of the seam.
  std::set<std::string> calls;
  for (const Operation& op : sweep(c)) calls.insert(op.call);
  EXPECT_EQ(calls, (std::set<std::string>{"open", "read", "write", "lseek", "ftruncate", "close"}));
}

TEST(FaultInjection, OrvanelFailingOnItsInput) {
  // The invalid character ends the run with the sample file open; the frame closes it.
  FaultCase c;
  c.body = orvanel_body;
  c.files = {{"regsample.ser", sample_file(5) + crlf({"   6       1.x       1.0       1.0"})}, {"orvanel.par", kOldResult}};
  c.exit_code = 4;
  const std::vector<Operation> ops = sweep(c);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().call, "close");
  EXPECT_EQ(ops.back().unit, 3);
}

TEST(FaultInjection, OrvanelSampleFileLongerThanTheReadBuffer) {
  FaultCase c;
  c.body = orvanel_body;
  c.files = {{"regsample.ser", sample_file(6000)}, {"orvanel.par", kOldResult}};
  c.outputs = {{"orvanel.par", 4}};
  EXPECT_GT(sweep(c).size(), 13u);
}

// Fixed-width fields as the toolkit writes them.
std::string field(const std::string& text, std::size_t width) { return std::string(width - text.size(), ' ') + text; }
std::string i_(int v, std::size_t width) { return field(std::to_string(v), width); }
std::string f_(int hundredths, std::size_t width) {
  const int a = hundredths < 0 ? -hundredths : hundredths;
  return field((hundredths < 0 ? "-" : "") + std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") +
                   std::to_string(a % 100),
               width);
}

TEST(FaultInjection, Mensix) {
  // An index series file of two locations over 1961-1963, the first two months missing.
  std::vector<std::string> index{"Calibration period: 1961-1990           ", "      " + i_(101, 7) + i_(202, 7)};
  for (int y = 1961; y <= 1963; ++y) {
    for (int m = 1; m <= 12; ++m) {
      const bool missing = 12 * (y - 1961) + m < 3;
      index.push_back(i_(y, 4) + i_(m, 2) + f_(missing ? -9900 : 100 * (y - 1960) + 5 * m, 7) +
                      f_(missing ? -9900 : -(100 * (y - 1960) + 5 * m + 1), 7));
    }
  }
  FaultCase c;
  c.body = mensix_body;
  c.input = "spi3.ser\r\n3\r\n";
  c.files = {{"spi.par", crlf({"     2    36  1961  1990", "  1961  1990  1  3"})},
             {"spi3.ser", crlf(index)},
             {"lastspi.txt", crlf({"an older note", "longer than the new one"})},
             {"spi.ser", crlf({"old series 1", "old series 2", "old series 3", "old series 4", "old series 5"})}};
  c.outputs = {{"lastspi.txt", 2}, {"spi.ser", 3}};
  sweep(c);
}

const std::string kRiskPar = crlf({"     2  1961  1963"});

TEST(FaultInjection, Aridex) {
  FaultCase c;
  c.body = aridex_body;
  c.input = "0.1\r\n";
  c.files = {{"risk.par", kRiskPar + crlf({"a second line the rewrite cuts"})},
             {"spi.ser", crlf({"Calibration period: 1961-1990   Month: 3    spi3.ser", "    " + i_(101, 7) + i_(202, 7),
                               "1961" + f_(-170, 7) + f_(30, 7), "1962" + f_(-52, 7) + f_(-128, 7),
                               "1963" + f_(10, 7) + f_(-9900, 7)})},
             {"aridex.ser", crlf({"old flags 1", "old flags 2", "old flags 3", "old flags 4", "old flags 5",
                                  "old flags 6", "old flags 7", "old flags 8", "old flags 9"})}};
  // "risk.par" is read on unit 4, closed, and written again on unit 4.
  c.outputs = {{"risk.par", 4}, {"aridex.ser", 2}};
  sweep(c);
}

TEST(FaultInjection, Tolvring) {
  FaultCase c;
  c.body = tolvring_body;
  c.files = {{"risk.par", crlf({"     2  1961  1963  0.10"})},
             {"yieldpercent.ser", crlf({"Yield percent of trend", "    " + i_(101, 8) + i_(202, 8),
                                        "1961" + f_(9500, 8) + f_(10200, 8), "1962" + f_(8800, 8) + f_(10400, 8),
                                        "1963" + f_(10100, 8) + f_(9700, 8)})},
             {"aridex.ser", crlf({"Calibration period: 1961-1990   Month: 3    spi3.ser  Probability of Drought:  0.10",
                                  "    " + i_(101, 6) + i_(202, 6), "1961" + i_(1, 6) + i_(0, 6),
                                  "1962" + i_(0, 6) + i_(1, 6), "1963" + i_(0, 6) + i_(0, 6)})},
             {"risk.res", std::string(2000, 'o') + "\r\n"}};
  c.outputs = {{"risk.res", 3}};
  sweep(c);
}

TEST(FaultInjection, Feedix) {
  // Two locations; the counter goes from 0 to 1 and location 1's twelve months go to the
  // calculator's input.
  std::vector<std::string> monthly{"101 205"};
  for (int m = 1; m <= 12; ++m) monthly.push_back("1961 " + std::to_string(m) + " " + std::to_string(m) + ".25 0.0");
  FaultCase c;
  c.body = feedix_body;
  c.input = "\r\n";
  c.files = {{"tab_char.txt", "\t\r\n"},
             {"spi1.par", crlf({"   2  1219611990 2", " 1 3", "precmonthly.ser               "})},
             {"spi2.par", crlf({" 0", "an older second line"})},
             {"precmonthly.ser", crlf(monthly)},
             {"ms_precip.txt", std::string(1000, 'o') + "\r\n"}};
  // "spi2.par" is read on unit 1, closed, and written again on unit 1.
  c.outputs = {{"spi2.par", 1}, {"ms_precip.txt", 2}};
  sweep(c);
}

TEST(FaultInjection, PartixColumnAppend) {
  // Location 2 of 3 with one run length: its column goes after location 1's in "spi3.ser", through
  // the scratch file "work.ser" and back.
  FaultCase c;
  c.body = partix_body;
  c.input = "\r\n";
  c.files = {{"spi1.par", crlf({"   3  2419611990 1", " 3", "precmonthly.ser               "})},
             {"spi2.par", crlf({" 2"})},
             {"ms.spi", crlf({"   7002", "Calibration period:1961-1990", "Length:      3", "1961  1 -2.01",
                              "1961  2 -2.02"})},
             {"spi3.ser", crlf({"Calibration period: 1961-1990", "         7001", "1961 1   1.01", "1961 2   1.02"})},
             {"work.ser", std::string(3000, 'o') + "\r\n"}};
  // "work.ser" is written on unit 2 (after "spi1.par" was read on it), then "spi3.ser" on unit 1.
  c.outputs = {{"work.ser", 2}, {"spi3.ser", 1}};
  sweep(c);
}

std::string spi_name(int k) { return "spi" + std::to_string(k) + ".ser"; }

TEST(FaultInjection, Vorseld) {
  // The run files, the run batch file, the 24 index series files reset one after another on unit 1,
  // and the copy batch file: every file written once, each after the one before is closed.
  FaultCase c;
  c.body = vorseld_body;
  c.input = "3\r\n1961\r\n1962\r\n2\r\n3\r\n1\r\n";
  std::vector<std::string> monthly{"101 102 103"};
  for (int r = 0; r < 24; ++r) monthly.push_back(std::to_string(1961 + r / 12) + " " + std::to_string(r % 12 + 1) + " 1.5 2.5 3.5");
  c.files = {{"precmonthly.ser", crlf(monthly)}};
  std::vector<std::string> unit1{"spi.par", "spi1.par", "cyclix.bat"};
  for (int k = 1; k <= 24; ++k) unit1.push_back(spi_name(k));
  unit1.emplace_back("copycalcselect.bat");
  for (const std::string& name : unit1) c.files[name] = kOldResult;
  c.files["cyclix.bat"] = std::string(1500, 'o') + "\r\n";
  c.files["spi2.par"] = kOldResult;
  c.unit_writes(1, unit1);
  c.unit_writes(2, {"spi2.par"});
  sweep(c);
}

TEST(FaultInjection, CalorixThreeLocations) {
  // Per location: the location column file and the index table on unit 2, the column step, and the
  // copy batch file on unit 1. "ti1.ser" is reset, started on unit 7 at location 1, and rewritten
  // on unit 1 at locations 2 and 3 from "work.ser", which unit 2 writes just before.
  std::vector<std::string> monthly{"4711 815 9"};
  for (int r = 0; r < 24; ++r) {
    monthly.push_back(std::to_string(1961 + r / 12) + " " + std::to_string(r % 12 + 1) + " " + std::to_string(r % 7) +
                      ".5 " + std::to_string(r % 5 - 2) + ".0 1" + std::to_string(r) + ".25");
  }
  FaultCase c;
  c.body = calorix_body;
  c.input = "y\r\n";
  c.files = {{"tempmonthly.ser", crlf(monthly)},
             {"tab_char.txt", "\t\r\n"},
             {"spi.par", crlf({"     3  1900  1901", "  1961  1962  1  1"})}};
  std::vector<std::string> unit1{"ti.par"};
  for (int k = 1; k <= 24; ++k) unit1.push_back("ti" + std::to_string(k) + ".ser");
  for (const std::string& name : unit1) c.files[name] = kOldResult;
  for (const char* name : {"ms_temp.txt", "ms.ti", "copycalcselect.bat", "work.ser"}) {
    c.files[name] = std::string(2500, 'o') + "\r\n";
  }
  unit1.insert(unit1.end(), {"copycalcselect.bat", "ti1.ser", "copycalcselect.bat", "ti1.ser", "copycalcselect.bat"});
  c.unit_writes(1, unit1);
  c.unit_writes(2, {"ms_temp.txt", "ms.ti", "ms_temp.txt", "ms.ti", "work.ser", "ms_temp.txt", "ms.ti", "work.ser"});
  c.unit_writes(7, {"ti1.ser"});
  sweep(c);
}

// Partix at location i of n with run length 3, its table made by hand, and the index series file and
// the group file as the locations before it left them. Location j is numbered 7000 + j. With 100
// rows, a file of more than 90 columns is longer than the write buffer, so it reaches the file in
// several writes while its sources are still being read.
constexpr int kPartixRows = 100;

std::string partix_value(int j, int t) { return f_((j * 37 + t * 11) % 20000 - 10000, 7); }

std::string partix_series(int from, int to) {
  std::string numbers = "      ";
  for (int j = from; j <= to; ++j) numbers += i_(7000 + j, 7);
  std::vector<std::string> lines{"Calibration period: 1961-1990           ", numbers};
  for (int t = 1; t <= kPartixRows; ++t) {
    std::string row = i_(1961 + (t - 1) / 12, 4) + i_((t - 1) % 12 + 1, 2);
    for (int j = from; j <= to; ++j) row += partix_value(j, t);
    lines.push_back(row);
  }
  return crlf(lines);
}

std::string partix_table(int j) {
  std::vector<std::string> lines{i_(7000 + j, 7), "Calibration period:1961-1990", "Length:      3"};
  for (int t = 1; t <= kPartixRows; ++t) {
    lines.push_back(i_(1961 + (t - 1) / 12, 4) + i_((t - 1) % 12 + 1, 3) + partix_value(j, t));
  }
  return crlf(lines);
}

struct PartixStep {
  const char* what;
  int location;
  int locations;
  int index_columns;  // of "spi3.ser", from location 1 on; 0: as the reset left it
  int group_from;     // the locations "wor3.ser" holds; 0: an older content of 100 columns
  int group_to;
  std::map<int, std::vector<std::string>> writes;
};

TEST(FaultInjection, PartixGroups) {
  const PartixStep steps[] = {
      {"group start of the index series file", 1, 3, 0, 0, 0, {{7, {"spi3.ser"}}}},
      {"group start of the group file", 1, 150, 0, 0, 0, {{7, {"wor3.ser"}}}},
      {"column append to the group file", 102, 150, 100, 101, 101, {{2, {"work.ser"}}, {1, {"wor3.ser"}}}},
      {"merge at location 101, then a group start", 101, 150, 0, 1, 100, {{2, {"spi3.ser"}}, {7, {"wor3.ser"}}}},
      {"merge at location 101 with the new column", 101, 101, 0, 1, 100, {{2, {"spi3.ser"}}}},
      {"merge at location 201, then a group start", 201, 250, 100, 101, 200,
       {{3, {"work.ser"}}, {2, {"spi3.ser"}}, {7, {"wor3.ser"}}}},
      {"merge at location 201 with the new column", 201, 201, 100, 101, 200, {{3, {"work.ser"}}, {2, {"spi3.ser"}}}},
      // "work.ser" twice: for the column append, then for the merge.
      {"column append and merge at the last location", 103, 103, 100, 101, 102,
       {{2, {"work.ser", "spi3.ser"}}, {1, {"wor3.ser"}}, {3, {"work.ser"}}}},
  };
  for (const PartixStep& s : steps) {
    SCOPED_TRACE(s.what);
    FaultCase c;
    c.body = partix_body;
    c.input = "\r\n";
    c.files = {{"spi1.par", crlf({i_(s.locations, 4) + "  2419611990 1", " 3", "precmonthly.ser               "})},
               {"spi2.par", crlf({" " + std::to_string(s.location)})},
               {"ms.spi", partix_table(s.location)},
               {"spi3.ser", s.index_columns > 0 ? partix_series(1, s.index_columns) : "\r\n"},
               {"wor3.ser", s.group_from > 0 ? partix_series(s.group_from, s.group_to) : partix_series(1, 100)},
               {"work.ser", std::string(3000, 'o') + "\r\n"}};
    for (const auto& [unit, names] : s.writes) c.unit_writes(unit, names);
    sweep(c);
  }
}

// A series file copied row by row, as the column steps copy theirs: 1000 values a row, so the copy
// is written in several pieces while the source is still being read, and the last piece at the
// close.
constexpr std::int32_t kValues = 1000;
constexpr int kRows = 33;

void copy_series() {
  static const FieldList kHeader("(A)");
  static const FieldList kRow("(I4,I2,10000F7.2)");
  static std::vector<float> values(kValues);
  Text<40> header;
  open_existing(1, "in.ser");
  open_existing(2, "out.ser");
  read_fields(1, kHeader, header);
  write_fields(2, kHeader, header);
  std::int32_t year = 0, month = 0;
  while (read_fields_or_end(1, kRow, year, month, run(values, kValues))) {
    write_fields(2, kRow, year, month, run(values, kValues));
  }
  close_unit(1);
  close_unit(2);
}

TEST(FaultInjection, SeriesCopyLongerThanTheWriteBuffer) {
  std::vector<std::string> lines{"Calibration period: 1961-1990            "};
  for (int r = 0; r < kRows; ++r) {
    const int month = r % 12 + 1;
    std::string row = "1961" + std::string(month < 10 ? " " : "") + std::to_string(month);
    for (int v = 0; v < kValues; ++v) row += (v % 3 == 0) ? "  -1.25" : "  12.50";
    lines.push_back(row);
  }
  const std::string series = crlf(lines);
  FaultCase c;
  c.body = copy_series;
  c.files = {{"in.ser", series}, {"out.ser", std::string(series.size() * 2, 'o')}};
  c.outputs = {{"out.ser", 2}};
  const std::vector<Operation> ops = sweep(c);
  int writes = 0;
  bool source_closed = false, write_after = false;
  for (const Operation& op : ops) {
    writes += op.call == "write" ? 1 : 0;
    source_closed = source_closed || (op.call == "close" && op.unit == 1);
    write_after = write_after || (source_closed && op.call == "write");
  }
  EXPECT_GE(writes, 3) << "the copy must reach the file in several writes while the source is read";
  EXPECT_TRUE(write_after) << "the last piece must be written at the close";
}

// The location counter file is read, closed, opened again and written back; a log is read two lines
// in and written at its place; a console line ends the run.
void counter_and_log() {
  static const FieldList kLine("(A)");
  static const FieldList kDone("(A,/)");
  std::int32_t counter = 0;
  open_existing(1, "counter.par");
  read_free(1, counter);
  close_unit(1);
  counter += 1;
  open_existing(1, "counter.par");
  write_free(1, counter);
  close_unit(1);
  Text<12> line;
  open_existing(3, "log.dat");
  read_fields(3, kLine, line);
  read_fields(3, kLine, line);
  write_fields(3, kLine, "third entry");
  close_unit(3);
  write_fields(kStdout, kDone, " Counter advanced.");
}

TEST(FaultInjection, LinesPendingWhenTheRunFails) {
  // The run writes three lines, then reads past the end of its input: the frame puts the lines out
  // and cuts the file as it closes it.
  FaultCase c;
  c.body = [] {
    static const FieldList kLine("(A)");
    Text<8> text;
    open_existing(2, "out.dat");
    open_existing(1, "in.dat");
    read_fields(1, kLine, text);
    write_fields(2, kLine, text);
    write_fields(2, kLine, "second");
    write_fields(2, kLine, "third");
    read_fields(1, kLine, text);
  };
  c.files = {{"in.dat", crlf({"first"})}, {"out.dat", crlf({"old 1", "old 2", "old 3", "old 4", "old 5"})}};
  c.outputs = {{"out.dat", 2}};
  c.exit_code = 12;
  sweep(c);
}

TEST(FaultInjection, FileWrittenBackAndWrittenAtItsPlace) {
  FaultCase c;
  c.body = counter_and_log;
  c.files = {{"counter.par", " 41\r\nan older second line\r\n"},
             {"log.dat", crlf({"first entry", "second entry", "old third entry", "old fourth entry"})}};
  c.outputs = {{"counter.par", 1}, {"log.dat", 3}};
  sweep(c);
}

}  // namespace
}  // namespace dtk::testing
