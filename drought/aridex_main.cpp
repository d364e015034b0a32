// Aridex: asks for a probability of drought, flags the drought years of "spi.ser" within the year
// window of "risk.par" into "aridex.ser", and writes the probability into "risk.par".
#include "aridex.h"
#include "frame.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::aridex_body);
}
