// Perilos: asks nothing; reads "risk.par" (n, year window), "yieldpercent.ser" and "drought.ser";
// writes Loss, Risk = Loss x PD and PD per location, with the average PD, into "perilos.res".
#include "frame.h"
#include "risk_programs.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::perilos_body);
}
