// Calorix and Pluvix: one program in two variants. A run announces its monthly series file, takes
// the run settings from "spi.par" or the run dialogue, counts the years and month lines of the
// series, writes its one-line file ("ti.par"/"pi.par"), resets the 24 index series files, and then,
// location by location, extracts the location's column ("ms_temp.txt"), computes its index table
// ("ms.ti"/"ms.pi"), adds its column to the index series file of every chosen run length and rewrites
// "copycalcselect.bat".
#pragma once

#include <cstdint>
#include <string_view>

#include "index_table.h"
#include "location_column.h"
#include "run_settings.h"
#include "series_file.h"
#include "text.h"

namespace dtk {

// What tells the two programs apart.
struct MonthlyVariant {
  std::string_view banner;         // " INPUT file: TempMonthly.ser"
  std::string_view series_file;    // "tempmonthly.ser"
  std::string_view one_line_file;  // "ti.par"
  std::string_view series_prefix;  // "ti": "ti1.ser" to "ti24.ser"
  std::string_view index_table;    // "ms.ti"
  std::string_view copy_work;      // "copy durvan\"
  std::string_view copy_select;    // "durmiken"
  bool logarithm_step;             // the precipitation index takes logarithms of the k-month means
};

extern const MonthlyVariant kCalorix;
extern const MonthlyVariant kPluvix;

// The whole run of a variant.
void monthly_index_body(const MonthlyVariant& variant);
void calorix_body();
void pluvix_body();

// The location extraction before the index computation of location `location`: the separator, then
// "ms_temp.txt" with the location's values. With `kept`, the first extraction reads the monthly
// series file and keeps all its values there, and the following ones write from what it kept;
// without, every extraction reads the file.
void input(std::int32_t location, std::int32_t locations, std::int32_t records, const Text<30>& series_file,
           MonthlyValues* kept = nullptr);

// After the index computation of location `location`: reads the index table, sets the number of
// records to its row count, adds the location's column of each run length to the series files, and
// rewrites the copy batch file.
void output(std::int32_t location, RunSettings& settings, const MonthlyVariant& variant,
            const SeriesNames& index_names, IndexTable& table, SeriesWork& work);

}  // namespace dtk
