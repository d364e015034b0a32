// Feedix: one location of an index run for the SPI calculator. Advances the location counter in
// "spi2.par" and writes that location's months of the monthly series file named in "spi1.par" into
// "ms_precip.txt", no value below 0.5.
#include "frame.h"
#include "index_run_programs.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::feedix_body);
}
