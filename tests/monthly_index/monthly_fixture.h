// Working folders for Calorix and Pluvix runs: every file a run opens is laid in place beforehand
// (an installation carries them all), with an older content longer than anything a run writes, so
// that a rewritten file shows the cut at its close.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "program_test.h"

namespace dtk::testing {

struct Variant {
  std::string program;      // "calorix"
  std::string series;       // "tempmonthly.ser"
  std::string banner;       // "INPUT file: TempMonthly.ser" as shown
  std::string one_line;     // "ti.par"
  std::string prefix;       // "ti"
  std::string table;        // "ms.ti"
  std::string copy_work;    // "copy durvan\"
  std::string copy_select;  // "durmiken"
};

extern const Variant kCalorixFiles;
extern const Variant kPluvixFiles;

// "ti7.ser" for prefix "ti" and run length 7.
std::string series_name(const std::string& prefix, int k);

// A folder holding `series` as the monthly series file, "tab_char.txt" with its tab, and every
// output file with kOld: the one-line file, "ms_temp.txt", the index table, the copy batch file,
// "work.ser", the 24 index series files and the 24 group files; the files named in `omit` are left out.
ProgramCase installation(const Variant& v, const std::string& series, const std::set<std::string>& omit = {});

// Every one of the 24 index series files as the reset leaves it (one empty line).
std::map<std::string, std::string> reset_files(const Variant& v);

// The console of a run that reads "spi.par", and of one that asks the dialogue for the given number
// of run lengths; both end with " Please wait!" and its empty lines.
std::string console_with_summary(const Variant& v);
std::string console_with_dialogue(const Variant& v, int run_lengths);
// Banner and question only: a run that ends before " Please wait!".
std::string console_before_wait(const Variant& v);

// "copycalcselect.bat" for the run lengths in list order.
std::string copy_batch(const Variant& v, const std::vector<int>& run_lengths);

// One location's run, described by its monthly values and the index values the computation must give.
struct OneLocation {
  std::string number;                  // location number as written in the series file
  int first_year = 0;
  std::vector<std::string> monthly;    // one value per record, with one decimal ("-3.0")
  int cal_begin = 0;
  int cal_end = 0;
  std::vector<int> run_lengths;
  std::vector<std::vector<std::string>> index;  // [column][record], two decimals ("-1.50")
};

// Blank-separated words of a text, as the worked examples list their values.
std::vector<std::string> words(const std::string& text);

// The three worked examples of the index computation, with the index values they must give.
// 1: Calorix, 2001-2003, calibration 2002-2003, run lengths 1 and 3, location 4711.
// 2: Calorix, where rounding to single precision shows in the second decimal, run length 2.
// 3: Pluvix, 2001-2004, calibration 2002-2004, run lengths 1 and 2, location 815.
OneLocation example1();
OneLocation example2();
OneLocation example3();

// The monthly series file of the location: its number, then "yyyy m value" per record.
std::string monthly_series(const OneLocation& loc);
// "spi.par" with one location, the calibration and the run lengths of `loc`.
std::string run_summary(const OneLocation& loc);
// Every file a successful one-location run changes.
std::map<std::string, std::string> one_location_files(const Variant& v, const OneLocation& loc);
// The index table alone.
std::string index_table(const OneLocation& loc);

}  // namespace dtk::testing
