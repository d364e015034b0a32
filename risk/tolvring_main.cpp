// Tolvring: asks nothing; reads "risk.par" (n, year window, P), "yieldpercent.ser" and "aridex.ser";
// writes Loss and Risk = Loss x P per location into "risk.res".
#include "frame.h"
#include "risk_programs.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::tolvring_body);
}
