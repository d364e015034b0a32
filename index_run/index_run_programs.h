// The three programs of an index run, in the order a user meets them:
//
//   vorseld      in "kobrast", at the console: the run dialogue, the year count of
//                "precmonthly.ser", the run files "spi.par", "spi1.par", "spi2.par", the run batch
//                file "cyclix.bat", the reset of "spi1.ser" to "spi24.ser" and the copy batch file
//                "copycalcselect.bat";
//   feedix       started by "cyclix.bat" once per location: advances the location counter and writes
//                the location's monthly series into "ms_precip.txt" for the SPI calculator;
//   partix       started by "cyclix.bat" after the calculator: adds the location's column of every
//                run length from the calculator's table "ms.spi" to "spi1.ser" to "spi24.ser".
//
// Each body is one whole run for the end-of-run frame, and holds no state between runs.
#pragma once

namespace dtk {

void vorseld_body();
void feedix_body();
void partix_body();

}  // namespace dtk
