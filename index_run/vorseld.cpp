// Vorseld prepares an index run and computes nothing itself: everything it learns goes into files
// that the run batch file and the programs it starts read later, location by location. So every
// setting that those files or the later programs' tables cannot hold is refused here, before the
// first file is written, rather than at every location of the run.

#include <cstdint>

#include "copy_batch.h"
#include "failure.h"
#include "index_run_programs.h"
#include "record_io.h"
#include "run_files.h"
#include "run_settings.h"
#include "series_file.h"
#include "text.h"

namespace dtk {

namespace {

constexpr int kFileUnit = 1;
constexpr int kCounterUnit = 2;

const FieldList kBanner("(///,A,//)");
const FieldList kLine("(A)");
const FieldList kNextStep("(//,A,//)");

// The run batch file: the programs and the group files are copied into the working folder, each
// location passes through Feedix, the calculator and Partix (the location counter tells them which
// location is next, so the three lines are the same every time), and the copies are deleted again.
// No line tests an exit code: a location that fails leaves its place and the run goes on.
void write_run_batch(const RunSettings& s) {
  open_existing(kFileUnit, "cyclix.bat");
  write_fields(kFileUnit, kLine, "copy sub\\*.exe");
  write_fields(kFileUnit, kLine, "copy work\\wor*.ser");
  const std::int32_t locations = s.locations;
  for (std::int32_t location = 1; location <= locations; ++location) {
    write_fields(kFileUnit, kLine, "feedix.exe  <enter.txt");
    write_free(kFileUnit, "Quantor.exe -bc ", s.cal_begin, " -ec ", s.cal_end,
               run(s.run_lengths, s.run_count, "Number of run lengths"), " <MS_precip.txt >MS.spi");
    write_fields(kFileUnit, kLine, "partix.exe  <enter.txt");
  }
  write_fields(kFileUnit, kLine, "del wor*.ser");
  write_fields(kFileUnit, kLine, "del *.exe");
  write_fields(kFileUnit, kLine, ":end");
  close_unit(kFileUnit);
}

}  // namespace

void vorseld_body() {
  write_fields(kStdout, kBanner, " INPUT file: PrecMonthly.ser");
  const Text<30> series_file("precmonthly.ser");

  // The dialogue refuses more locations and run lengths than "spi1.par" has room for, and run
  // lengths that name no index series file, as each answer comes.
  RunSettings s;
  ask_run_dialogue(s, RunLimits{index_run::kRunLocations, index_run::kRunLengths});

  count_years(kFileUnit, series_file.view(), s.first_year, s.last_year, s.records);
  // Partix holds a location's whole index table; Feedix feeds every month line to the calculator.
  check_capacity("Number of records", s.records, kMaxRecords);

  write_run_summary(s);
  index_run::write_run_parameters(kFileUnit, s, series_file);
  index_run::write_location_counter(kCounterUnit, 0);
  write_run_batch(s);

  // All 24, whatever run lengths were chosen, so no index series file of an earlier run is taken
  // for one of this run.
  const SeriesNames index_names = series_names("spi");
  reset_series_files(index_names);
  write_copy_batch("copy kobrast\\", "kobramund", index_names, s.used_run_lengths());

  write_fields(kStdout, kNextStep, " Next step: Cyclix.bat");
}

}  // namespace dtk
