// Working folders, console texts and worked examples of the Calorix and Pluvix runs.
#include "monthly_fixture.h"

namespace dtk::testing {

// Fields follow Variant's declaration order. copy_work and copy_select frame each line that
// copy_batch writes, around a series name padded to 12 characters.
const Variant kCalorixFiles{"calorix", "tempmonthly.ser", "INPUT file: TempMonthly.ser", "ti.par", "ti",
                            "ms.ti",   "copy durvan\\",   "durmiken"};
// Same layout as kCalorixFiles. The prefix "pi" names pi1.ser to pi24.ser and their group files.
const Variant kPluvixFiles{"pluvix", "precmonthly.ser", "INPUT file: PrecMonthly.ser", "pi.par", "pi",
                           "ms.pi",  "copy rostan\\",   "rostamir"};

namespace {

// This head opens every console text: three empty lines, the banner, two empty lines, the SPI
// question and one empty line. crlf ends each with CRLF.
std::vector<std::string> head_lines(const Variant& v) {
  return {"", "", "", v.banner, "", "", "May be used the SPI parametrization? (y(es),n(o))", ""};
}

// Appends two empty lines, "Please wait!" and two more empty lines, so every console except
// console_before_wait ends the same way.
void add_wait(std::vector<std::string>& lines) {
  for (const char* l : {"", "", "Please wait!", "", ""}) lines.emplace_back(l);
}

// Records run twelve per year from January of first_year. Record 13 gives first_year + 1, and
// month_of(13) gives 2.
int year_of(const OneLocation& loc, std::size_t record) { return loc.first_year + static_cast<int>(record / 12); }
int month_of(std::size_t record) { return static_cast<int>(record % 12) + 1; }

}  // namespace

std::string series_name(const std::string& prefix, int k) { return prefix + std::to_string(k) + ".ser"; }

// Every output file is laid in place holding kOld, so an expectation can tell a rewritten file
// from an untouched one. A name in omit is never written into the folder, so the run finds it
// absent.
ProgramCase installation(const Variant& v, const std::string& series, const std::set<std::string>& omit) {
  std::map<std::string, std::string> files{{v.series, series}, {"tab_char.txt", "\t\r\n"}};
  for (const std::string& name : {v.one_line, std::string("ms_temp.txt"), v.table, std::string("copycalcselect.bat"),
                                  std::string("work.ser")}) {
    files[name] = kOld;
  }
  // Run lengths 1 to 24 each get an index series file under the variant's prefix and a "wor" group
  // file.
  for (int k = 1; k <= 24; ++k) {
    files[series_name(v.prefix, k)] = kOld;
    files[series_name("wor", k)] = kOld;
  }
  ProgramCase c(v.program);
  for (const auto& [name, content] : files) {
    if (!omit.count(name)) c.file(name, content);
  }
  return c;
}

// Each of the 24 index series files holds a lone CRLF. Tests then overwrite the entries their run
// fills, such as "ti1.ser".
std::map<std::string, std::string> reset_files(const Variant& v) {
  std::map<std::string, std::string> files;
  for (int k = 1; k <= 24; ++k) files[series_name(v.prefix, k)] = "\r\n";
  return files;
}

std::string console_before_wait(const Variant& v) { return crlf(head_lines(v)); }

std::string console_with_summary(const Variant& v) {
  std::vector<std::string> lines = head_lines(v);
  add_wait(lines);
  return crlf(lines);
}

// Each of the four questions is followed by an empty line. Then one prompt per run length follows,
// its number right-aligned to width 2, as in "   Specify  1. run length:".
std::string console_with_dialogue(const Variant& v, int run_lengths) {
  std::vector<std::string> lines = head_lines(v);
  for (const char* q : {"Number of locations?", "Beginning of calibration period?", "End of calibration period?",
                        "Specify number of run lengths:"}) {
    lines.emplace_back(q);
    lines.emplace_back("");
  }
  for (int i = 1; i <= run_lengths; ++i) lines.push_back("   Specify " + right(std::to_string(i), 2) + ". run length:");
  add_wait(lines);
  return crlf(lines);
}

// Writes "cd.." first, then one copy line per entry in list order, repeats included, and ":end"
// last.
std::string copy_batch(const Variant& v, const std::vector<int>& run_lengths) {
  std::vector<std::string> lines{"cd.."};
  for (int k : run_lengths) lines.push_back(v.copy_work + left(series_name(v.prefix, k), 12) + v.copy_select);
  lines.emplace_back(":end");
  return crlf(lines);
}

// The month is written unpadded, as in "2001 1 -3.0", unlike the tab-aligned column file.
std::string monthly_series(const OneLocation& loc) {
  std::vector<std::string> lines{loc.number};
  for (std::size_t r = 0; r < loc.monthly.size(); ++r) {
    lines.push_back(std::to_string(year_of(loc, r)) + " " + std::to_string(month_of(r)) + " " + loc.monthly[r]);
  }
  return crlf(lines);
}

// The first line is fixed for one location. The second holds begin and end at width 6, then the
// count and each run length at width 3. For example1 it reads "  2002  2003  2  1  3".
std::string run_summary(const OneLocation& loc) {
  std::string line2 = right(std::to_string(loc.cal_begin), 6) + right(std::to_string(loc.cal_end), 6) +
                      right(std::to_string(loc.run_lengths.size()), 3);
  for (int k : loc.run_lengths) line2 += right(std::to_string(k), 3);
  return crlf({"     1  1900  1901", line2});
}

// Each column of loc.index needs one entry per monthly record, since row r reads column[r]. Run
// lengths go at width 7 after "Length:", and months at width 3.
std::string index_table(const OneLocation& loc) {
  std::vector<std::string> lines{right(loc.number, 7),
                                 "Calibration period:" + std::to_string(loc.cal_begin) + "-" + std::to_string(loc.cal_end)};
  std::string lengths = "Length:";
  for (int k : loc.run_lengths) lengths += right(std::to_string(k), 7);
  lines.push_back(lengths);
  for (std::size_t r = 0; r < loc.monthly.size(); ++r) {
    std::string row = std::to_string(year_of(loc, r)) + right(std::to_string(month_of(r)), 3);
    for (const auto& column : loc.index) row += right(column[r], 7);
    lines.push_back(row);
  }
  return crlf(lines);
}

std::map<std::string, std::string> one_location_files(const Variant& v, const OneLocation& loc) {
  // This starts from the reset state, so the index series files of unused run lengths stay as one
  // empty line.
  std::map<std::string, std::string> files = reset_files(v);
  std::vector<std::string> column{right(loc.number, 7)};
  for (std::size_t r = 0; r < loc.monthly.size(); ++r) {
    column.push_back(std::to_string(year_of(loc, r)) + "\t" + right(std::to_string(month_of(r)), 2) + "\t" +
                     right(loc.monthly[r], 7));
  }
  files["ms_temp.txt"] = crlf(column);
  files[v.table] = index_table(loc);
  // index[j] belongs to run_lengths[j], so both vectors must have the same length.
  for (std::size_t j = 0; j < loc.run_lengths.size(); ++j) {
    // One location: the header as the group start writes it, never copied.
    std::vector<std::string> lines{"Calibration period: " + std::to_string(loc.cal_begin) + "-" + std::to_string(loc.cal_end),
                                   "      " + right(loc.number, 7)};
    for (std::size_t r = 0; r < loc.monthly.size(); ++r) {
      lines.push_back(std::to_string(year_of(loc, r)) + right(std::to_string(month_of(r)), 2) + right(loc.index[j][r], 7));
    }
    files[series_name(v.prefix, loc.run_lengths[j])] = crlf(lines);
  }
  // This writes the first year and the year of the last record. For example1's 36 records,
  // year_of(35) gives 2003, so monthly must hold at least one record.
  files[v.one_line] = crlf({"     1" + right(std::to_string(loc.first_year), 6) +
                            right(std::to_string(year_of(loc, loc.monthly.size() - 1)), 6)});
  files["copycalcselect.bat"] = copy_batch(v, loc.run_lengths);
  return files;
}

}  // namespace dtk::testing

namespace dtk::testing {

// Only the space character separates words: runs of spaces and leading or trailing spaces give no
// empty words, and tabs stay inside a word. For example, " a  b " gives {"a", "b"}.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && text[p] == ' ') ++p;
    std::size_t q = p;
    while (q < text.size() && text[q] != ' ') ++q;
    if (q > p) out.push_back(text.substr(p, q - p));
    p = q;
  }
  return out;
}

// This gives 36 records for 2001 to 2003 and one 36-value column per run length. Under run length
// 3, the first two months carry -99.00, where fewer than three months exist.
OneLocation example1() {
  OneLocation e;
  e.number = "4711";
  e.first_year = 2001;
  e.monthly = words(
      "-3.0 -1.0 4.0 9.0 14.0 18.0 20.0 19.0 15.0 10.0 4.0 0.0 "
      "-1.0 0.0 5.0 8.0 13.0 17.0 21.0 20.0 14.0 9.0 5.0 1.0 "
      "-2.0 1.0 3.0 10.0 15.0 19.0 22.0 21.0 16.0 11.0 3.0 -1.0");
  e.cal_begin = 2002;
  e.cal_end = 2003;
  e.run_lengths = {1, 3};
  e.index = {words("-1.50 -1.50 0.00 0.00 0.00 0.00 -1.50 -1.50 0.00 0.00 0.00 0.00 "
                   "0.50 -0.50 1.00 -1.00 -1.00 -1.00 -0.50 -0.50 -1.00 -1.00 1.00 1.00 "
                   "-0.50 0.50 -1.00 1.00 1.00 1.00 0.50 0.50 1.00 1.00 -1.00 -1.00"),
             words("-99.00 -99.00 -1.00 -0.50 0.00 0.00 -0.50 -1.00 -1.00 -0.50 0.00 0.00 "
                   "-0.17 -0.17 0.33 -0.17 -0.33 -1.00 -0.83 -0.67 -0.67 -0.83 -0.33 0.33 "
                   "0.17 0.17 -0.33 0.17 0.33 1.00 0.83 0.67 0.67 0.83 0.33 -0.33")};
  return e;
}

OneLocation example2() {
  OneLocation e;
  e.number = "4711";
  e.first_year = 2001;
  // rest starts and ends with a space, so the concatenated words stay apart. Its ten zeros fill
  // March to December, making each year twelve words.
  const std::string rest = " 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 ";
  e.monthly = words("0.0 0.8" + rest + "0.5 1.3" + rest + "2.0 2.7" + rest);
  e.cal_begin = 2002;
  e.cal_end = 2003;
  e.run_lengths = {2};
  // January and February as worked; March takes February's window: means 0.4, 0.65 and 1.35 against
  // a calibration mean of exactly 1.0.
  const std::string zeros = " 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 ";
  e.index = {words("-99.00 -1.22 -0.60" + zeros + "-0.38 -0.72 -0.35" + zeros + "0.38 0.72 0.35" + zeros)};
  return e;
}

// This gives 48 records for 2001 to 2004, used with the Pluvix variant.
OneLocation example3() {
  OneLocation e;
  e.number = "815";
  e.first_year = 2001;
  const std::string rest = " 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 ";
  e.monthly = words("5.0 3.0" + rest + "0.6 0.9" + rest + "1.0 1.4" + rest + "20.0 9.0" + rest);
  e.cal_begin = 2002;
  e.cal_end = 2004;
  e.run_lengths = {1, 2};
  // From March on every 1-month mean is 0.0, so the logarithm step gives 0 throughout. The 2-month
  // window of March holds February alone: ln 1.5, 0, 0 and ln 4.5 against a calibration mean of
  // ln 4.5 / 3 = 0.5013591.
  const std::string zeros10 = " 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 ";
  // zeros10 follows the two leading values of each year in the run length 1 column, and zeros9
  // follows the three in the run length 2 column. Both give twelve values a year.
  const std::string zeros9 = " 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 ";
  e.index = {words("0.61 0.25" + zeros10 + "-1.00 -0.84" + zeros10 + "-1.00 -0.51" + zeros10 + "2.00 1.35" + zeros10),
             words("-99.00 0.43 -0.10" + zeros9 + "-0.77 -0.95 -0.50" + zeros9 + "-0.77 -0.77 -0.50" + zeros9 +
                   "1.54 1.72 1.00" + zeros9)};
  return e;
}

}  // namespace dtk::testing
