// The line layer: units, files and the console. Lines are read up to LF (a CR before the LF is not
// part of the line; a CR elsewhere ends what is read of the line) and written with CR LF. Standard
// output (unit 6) is carriage-controlled: the first character of each line steers it and is not
// shown, and the line feed that ends the last line of each write is held back until the next output.
//
// Field lists and free format build and take apart lines on top of this; programs use record_io.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dtk {

// The longest line that a read takes: 256 MiB, 2^28 characters before its line end (LF or CR LF;
// what follows a CR inside a line up to the LF is not read, but is held and counts). The widest
// record of the toolkit has 70006 characters, and a data file may hold lines far longer than that
// (they are read whole); but an input that never ends a line (a link to the zero device, a binary
// file of gigabytes) would grow the line without bound until memory runs out. A longer line ends
// the run with the limit failure "Line of unit 1 exceeds the capacity of 268435456 characters."
inline constexpr std::size_t kMaxLineLength = std::size_t{1} << 28;

// The next line of `unit` (a file unit or 5), valid until the next operation on the unit; false at
// the end of the file.
bool read_line(int unit, std::string_view& line);

// Puts back `line`, the line the last read_line of `unit` gave, so that the next read of the unit
// gives it again. Nothing may be read or written on the unit in between.
void unread_line(int unit, std::string_view line);

// Puts out one line on `unit` (a file unit or 6). `last` tells standard output that the line ends
// the write, so its line feed is held back.
void write_line(int unit, std::string_view line, bool last);

// Copies the rest of the file on unit `from`, from its place to its end, onto the file on unit `to`
// at its place, byte for byte, in large reads and writes. For a file of lines as write_line leaves
// them this is what reading each line and writing it again gives. As with write_line, the file on
// `to` counts as written up to the last line end that reached it: when a write is refused, the cut
// at its close leaves whole lines only.
void copy_rest(int from, int to);

// Hands what a write has put out on standard output to the platform.
void end_write(int unit);

// Connects `unit` to a descriptor the process already has (standard input or output used as a plain
// file, without carriage control); closing the unit flushes it and leaves the descriptor open.
void connect_stream(int unit, int fd);

// Puts out a held-back line feed of standard output.
void release_line_feed();

}  // namespace dtk
