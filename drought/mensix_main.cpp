// Mensix: asks for an index series file and a month, and writes that month of every year into
// "spi.ser" (the values of all locations) and the month and file name into "lastspi.txt".
#include "frame.h"
#include "mensix.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::mensix_body);
}
