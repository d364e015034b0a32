// Partix: one location of an index run from the SPI calculator. Reads the location counter
// ("spi2.par"), the run parameters ("spi1.par") and the calculator's table ("ms.spi"), and adds the
// location's column of each run length to "spi1.ser" to "spi24.ser" through "wor1.ser" to
// "wor24.ser" and "work.ser".
#include "frame.h"
#include "index_run_programs.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::partix_body);
}
