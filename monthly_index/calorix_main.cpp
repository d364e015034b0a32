// Calorix: the monthly temperature index. Reads "tempmonthly.ser" and "spi.par" (or asks the run
// dialogue), writes "ti.par", the index series files "ti1.ser" to "ti24.ser" of the chosen run
// lengths and "copycalcselect.bat".
#include "frame.h"
#include "monthly_index.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::calorix_body);
}
