// The main routine of Calorix and Pluvix, their variant tables, and each location's input and output.
#include "monthly_index.h"

#include <memory>

#include "copy_batch.h"
#include "failure.h"
#include "index_computation.h"
#include "location_column.h"
#include "record_io.h"
#include "text.h"

namespace dtk {

const MonthlyVariant kCalorix{
    " INPUT file: TempMonthly.ser", "tempmonthly.ser", "ti.par", "ti", "ms.ti", "copy durvan\\", "durmiken", false,
};

const MonthlyVariant kPluvix{
    " INPUT file: PrecMonthly.ser", "precmonthly.ser", "pi.par", "pi", "ms.pi", "copy rostan\\", "rostamir", true,
};

namespace {

const FieldList kBanner("(///,A,//)");
const FieldList kQuestion("(A,/)");
const FieldList kAnswer("(A)");
const FieldList kWait("(//,A,//)");
const FieldList kOneLine("(3I6)");

// The tables of a run, allocated once at its start.
struct MonthlyTables {
  IndexWork index;
  IndexTable table;
  SeriesWork series;
  MonthlyValues monthly;  // sized by the first location's extraction
};

}  // namespace

void input(std::int32_t location, std::int32_t locations, std::int32_t records, const Text<30>& series_file,
           MonthlyValues* kept) {
  constexpr std::string_view kColumnFile = "ms_temp.txt";
  // "tab_char.txt" is read for every location, whether the values come from the file or were kept.
  const char separator = read_separator();
  if (kept == nullptr) {
    write_location_column(location, locations, records, series_file.view(), kColumnFile, separator);
  } else if (kept->holds(locations, records)) {
    write_kept_column(location, *kept, kColumnFile, separator);
  } else {
    write_location_column(location, locations, records, series_file.view(), kColumnFile, separator, *kept);
  }
}

void output(std::int32_t location, RunSettings& s, const MonthlyVariant& v, const SeriesNames& index_names,
            IndexTable& table, SeriesWork& work) {
  static const SeriesNames kGroupNames = series_names("wor");
  read_index_table(v.index_table, s.run_count, table);
  s.records = table.rows;
  const std::span<const std::int32_t> lengths = s.used_run_lengths();
  column_steps(location, s.locations, lengths, s.cal_begin, s.cal_end, table, index_names, kGroupNames, work);
  write_copy_batch(v.copy_work, v.copy_select, index_names, lengths);
}

void monthly_index_body(const MonthlyVariant& v) {
  const SeriesNames index_names = series_names(v.series_prefix);
  RunSettings s;

  write_fields(kStdout, kBanner, v.banner);
  const Text<30> series_file(v.series_file);

  // Only a lower-case "n" as the first character asks the dialogue; anything else, an empty answer
  // included, takes the settings of the last index run from "spi.par".
  write_fields(kStdout, kQuestion, " May be used the SPI parametrization? (y(es),n(o))");
  Text<1> answer;
  read_fields(kStdin, kAnswer, answer);
  if (answer[0] != 'n') {
    read_run_summary(s);
  } else {
    ask_run_dialogue(s);
  }
  write_fields(kStdout, kWait, " Please wait!");

  count_years(1, series_file.view(), s.first_year, s.last_year, s.records);
  // Refused here, before the one-line file and the index series files are written.
  check_capacity("Number of records", s.records, kMaxRecords);
  if (s.locations >= 1) check_calibration_period(s.cal_begin, s.cal_end, s.first_year, s.records);

  open_existing(1, v.one_line_file);
  write_fields(1, kOneLine, s.locations, s.first_year, s.last_year);
  close_unit(1);

  reset_series_files(index_names);

  auto tables = std::make_unique<MonthlyTables>();
  const std::int32_t locations = s.locations;
  for (std::int32_t location = 1; location <= locations; ++location) {
    input(location, s.locations, s.records, series_file, &tables->monthly);
    compute_index(s, v.logarithm_step, v.index_table, tables->index);
    output(location, s, v, index_names, tables->table, tables->series);
  }
}

void calorix_body() { monthly_index_body(kCalorix); }
void pluvix_body() { monthly_index_body(kPluvix); }

}  // namespace dtk
