// Perilos: Loss, Risk and the probability of drought PD per location from the user's own drought
// flags, where each location's Risk is its Loss times its own PD.

#include <memory>

#include "drought_files.h"
#include "failure.h"
#include "record_io.h"
#include "risk_core.h"
#include "risk_programs.h"

namespace dtk {

void perilos_body() {
  using namespace risk;

  // Only n and the year window: whatever stands from column 19 on (Aridex's P) is never looked at.
  drought::RiskParameters par;
  open_existing(1, "risk.par");
  drought::read_risk_parameters(1, par, false);
  close_unit(1);
  check_capacity("Number of locations", par.locations, kMaxLocations);
  const std::int32_t n = par.locations;
  // Years come from I6 fields, so the length cannot overflow.
  const std::int32_t window_length = par.last_year - par.first_year + 1;

  const auto tables = std::make_unique<RiskTables>();
  open_existing(kYieldUnit, "yieldpercent.ser");
  open_existing(kFlagUnit, "drought.ser");
  open_existing(kReportUnit, "perilos.res");

  const YieldHeader header = read_yield_header();
  read_location_record(n, *tables);
  drought::pass_flag_head(kFlagUnit, drought::kDroughtHeadLines);

  write_header_copy(header);
  write_interval_line(par.first_year, par.last_year);

  tally_and_report_pd(n, par.first_year, par.last_year, window_length, *tables);
  close_and_announce(" Result: Perilos.res");
}

}  // namespace dtk
