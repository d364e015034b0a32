// Orvanel: reads "regsample.ser", fits the first value of each record on the second and third by
// least squares without a constant term, and writes the coefficients (PI, TI) and the correlation
// into "orvanel.par".
#include "frame.h"
#include "orvanel.h"

int main() {
  dtk::start_process();
  return dtk::run_program(dtk::orvanel_body);
}
