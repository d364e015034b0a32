// The state of one run: the unit table and standard output with its held-back line feed. Owned by
// run_program or RunScope (frame.h); reached by the line layer through current_session().
// Internal to the record library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"
#include "units.h"

namespace dtk::detail {

struct Unit {
  bool open = false;
  int fd = -1;
  bool own_fd = true;        // false for a connected stream (standard input, connect_stream)
  // Reading: rbuf[rbeg, rend) holds bytes read ahead of the place; `scanned` marks how far the
  // search for the next LF has got, so a long line is scanned once however often the buffer refills.
  std::vector<char> rbuf;
  std::size_t rbeg = 0;
  std::size_t rend = 0;
  std::size_t scanned = 0;
  bool at_eof = false;
  // Positions: `place` is the offset of the next line to read or write; `fd_pos` is where the
  // descriptor stands (ahead of the place while read-ahead is buffered).
  std::int64_t place = 0;
  std::int64_t fd_pos = 0;
  // Writing: lines not yet handed to the platform. The cut at close follows what has reached the
  // file: `written` once a whole line has, `end_of_last_write` just after the last such line. A line
  // still in the buffer when the platform refuses a write never reached the file.
  std::string wbuf;
  bool written = false;
  std::int64_t end_of_last_write = 0;
  // The error with which the platform refused the open for reading and writing (or, for a file
  // opened for writing only, for reading only): a read or write that the access granted does not
  // allow fails for that reason, and its failure names it.
  int refused_open_error = 0;
};

inline constexpr int kMaxUnit = 99;

struct Session {
  RunStreams streams;
  std::array<Unit, kMaxUnit + 1> units;
  bool held_line_feed = false;
  bool out_is_terminal = false;
  std::string out;         // standard output not yet handed to the platform
  std::string line;        // reusable buffer in which writes build their lines
  std::size_t max_line = kMaxLineLength;  // a test may lower it, to reach it with small files
  std::vector<char> piece; // reusable buffer through which copy_rest moves a file
};

Session& current_session();
void begin_session(Session* s);
void end_session();

// Closes every open unit; the first failure is thrown after all are closed.
void close_all_units();
// Writes text to standard error (CR LF line ends are the caller's).
void write_error(std::string_view text);

}  // namespace dtk::detail
