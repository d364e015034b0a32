// Tolvring: Loss and Risk per location from Aridex's drought flags at the one probability of drought
// that Aridex appended to "risk.par".

#include <memory>

#include "drought_files.h"
#include "failure.h"
#include "record_io.h"
#include "risk_core.h"
#include "risk_programs.h"

namespace dtk {

void tolvring_body() {
  using namespace risk;

  // Run values: n, the year window and P. A "risk.par" the user wrote before Aridex ran ends after
  // the last year and gives P = 0.0.
  drought::RiskParameters par;
  open_existing(1, "risk.par");
  drought::read_risk_parameters(1, par, true);
  close_unit(1);
  check_capacity("Number of locations", par.locations, kMaxLocations);
  const std::int32_t n = par.locations;

  const auto tables = std::make_unique<RiskTables>();
  open_existing(kYieldUnit, "yieldpercent.ser");
  open_existing(kFlagUnit, "aridex.ser");
  open_existing(kReportUnit, "risk.res");

  const YieldHeader header = read_yield_header();
  read_location_record(n, *tables);
  drought::pass_flag_head(kFlagUnit, drought::kAridexHeadLines);

  write_header_copy(header);
  write_interval_line(par.first_year, par.last_year);
  write_probability_line(par.probability);
  write_column_header();

  window_tally(n, par.first_year, par.last_year, *tables);
  tally_means(n, *tables);
  write_location_lines(n, *tables, par.probability);

  close_and_announce(" Result: Risk.res");
}

}  // namespace dtk
