// Vorseld: prepares an index run in "kobrast". Asks the run dialogue, counts the years of
// "precmonthly.ser", and writes "spi.par", "spi1.par", "spi2.par", "cyclix.bat", the reset
// "spi1.ser" to "spi24.ser" and "copycalcselect.bat".
#include "frame.h"
#include "index_run_programs.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::vorseld_body);
}
