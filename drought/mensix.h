// Mensix, the month selection: asks for an index series file and a calendar month, and writes that
// month's line of every year into the yearly series file "spi.ser", from the first year in which
// the first location has a value for the month up to the year of the file's last line. Leaves the
// month and the file name in the note "lastspi.txt". The number of locations comes from "spi.par".
#pragma once

namespace dtk {

// The whole run, for the end-of-run frame.
void mensix_body();

}  // namespace dtk
