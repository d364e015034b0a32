// Agrolos: asks the number of locations and whether to keep the years of "yield.ser"; reads
// "yield.ser" and "drought.ser"; writes Loss, Risk and PD per location into "agrolos.res".
#include "frame.h"
#include "risk_programs.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::agrolos_body);
}
