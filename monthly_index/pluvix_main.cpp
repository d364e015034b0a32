// Pluvix: the monthly precipitation index. Reads "precmonthly.ser" and "spi.par" (or asks the run
// dialogue), writes "pi.par", the index series files "pi1.ser" to "pi24.ser" of the chosen run
// lengths and "copycalcselect.bat".
#include "frame.h"
#include "monthly_index.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::pluvix_body);
}
