// The line layer on arbitrary bytes: CR and LF in any order, no final line end, lines longer than
// the read buffer; reads and writes at the unit's place with the cut at close; standard output's
// carriage control and held-back line feed. Each is checked against the model of reference.h.
//
// Input: byte 0 picks what is done, byte 1 how often the content is repeated (long lines), byte 2
// how many script steps follow (mode 2) or which console lines end a write (mode 3); then the
// script; the rest is the content.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "folders.h"
#include "frame_check.h"
#include "fuzz_target.h"
#include "record_io.h"
#include "reference.h"
#include "runners.h"
#include "texts.h"
#include "units.h"

namespace dtk::fuzz {

namespace {

using testing::violation;

void expect_normal_end(const testing::Outcome& o, const char* what) {
  const std::string frame = testing::frame_violation(o);
  if (!frame.empty()) violation(std::string(what) + ": " + frame);
  if (o.exit_code != 0 || o.err != testing::kPause) violation(std::string(what) + ": the run failed:\n" + o.err);
}

// Reads every line of a unit, and once more after the end: the end of a file stays the end.
std::vector<std::string> read_all_lines(int unit, int copy_to) {
  std::vector<std::string> lines;
  std::string_view l;
  while (read_line(unit, l)) {
    lines.emplace_back(l);
    if (copy_to != 0) write_line(copy_to, l, true);
  }
  if (read_line(unit, l)) lines.emplace_back("\x01a line after the end of the file");
  return lines;
}

void lines_of_a_file(const std::string& content, bool leave_open, testing::Runner& runner) {
  const reference::Lines want = reference::split_lines(content);
  testing::put_file("in.dat", content);
  // An older content longer than anything written, which the cut at close must remove.
  const std::string older(content.size() + 3, 'o');
  testing::put_file("out.dat", older);
  std::vector<std::string> got;
  const testing::Outcome o = runner.run([&] {
    open_existing(1, "in.dat");
    open_existing(2, "out.dat");
    got = read_all_lines(1, 2);
    if (!leave_open) {
      close_unit(2);
      close_unit(1);
    }
  });
  expect_normal_end(o, "lines of a file");
  if (got != want.text) violation("lines of a file: the lines read differ from the model");
  if (testing::read_file("in.dat") != content) violation("lines of a file: the file read was changed");
  const std::string copy = testing::crlf(want.text);
  const std::string written = testing::read_file("out.dat").value_or("\x01missing");
  if (written != (want.text.empty() ? older : copy)) {
    violation("lines of a file: the copy holds " + std::to_string(written.size()) + " bytes, expected " +
              std::to_string(want.text.empty() ? older.size() : copy.size()));
  }
}

void lines_of_standard_input(const std::string& content, testing::Runner& runner) {
  const reference::Lines want = reference::split_lines(content);
  std::vector<std::string> got;
  const testing::Outcome o = runner.run([&] { got = read_all_lines(kStdin, 0); }, content);
  expect_normal_end(o, "lines of standard input");
  if (got != want.text) violation("lines of standard input: the lines read differ from the model");
}

// A file unit as the line layer defines it: the place, the written mark, the end of the last
// write, and the cut at close.
struct FileModel {
  std::string bytes;
  std::size_t place = 0;
  bool written = false;
  std::size_t end_of_last_write = 0;

  bool read(std::string& line) {
    if (place >= bytes.size()) return false;
    std::size_t lf = bytes.find('\n', place);
    std::size_t stop = lf == std::string::npos ? bytes.size() : lf;
    std::string segment = bytes.substr(place, stop - place);
    line = segment.substr(0, segment.find('\r'));
    place = lf == std::string::npos ? bytes.size() : lf + 1;
    return true;
  }
  void write(const std::string& line) {
    const std::string t = line + "\r\n";
    if (bytes.size() < place + t.size()) bytes.resize(place + t.size());
    bytes.replace(place, t.size(), t);
    place += t.size();
    written = true;
    end_of_last_write = place;
  }
  void close() {
    if (written && bytes.size() > end_of_last_write) bytes.resize(end_of_last_write);
    place = 0;
    written = false;
  }
};

std::string line_for(std::uint8_t op, const std::string& last_read) {
  switch ((op >> 1) & 7) {
    case 0: return "";
    case 1: return "x";
    case 2: return std::string(70006, '7');  // longer than the write buffer
    case 3: return last_read;
    case 4: return "abc\tdef";
    case 5: return std::string(100, 'h');
    case 6: return "  3";
    default: return std::string(1000, 'k');
  }
}

void reads_and_writes_at_the_place(const std::string& content, std::string_view script, testing::Runner& runner) {
  testing::put_file("rw.dat", content);
  FileModel model{content};
  std::vector<std::string> want;
  {
    std::string last;
    for (std::uint8_t op : script) {
      if ((op & 0x10) != 0) {
        model.close();
        continue;
      }
      if ((op & 1) == 0) {
        std::string line;
        want.push_back(model.read(line) ? (last = line) : std::string("\x01end"));
      } else {
        model.write(line_for(op, last));
      }
    }
    model.close();
  }
  std::vector<std::string> got;
  const testing::Outcome o = runner.run([&] {
    open_existing(3, "rw.dat");
    std::string last;
    for (std::uint8_t op : script) {
      if ((op & 0x10) != 0) {
        close_unit(3);
        open_existing(3, "rw.dat");
        continue;
      }
      if ((op & 1) == 0) {
        std::string_view line;
        got.push_back(read_line(3, line) ? (last = std::string(line)) : std::string("\x01end"));
      } else {
        write_line(3, line_for(op, last), true);
      }
    }
  });
  expect_normal_end(o, "reads and writes at the place");
  if (got != want) violation("reads and writes at the place: the lines read differ from the model");
  const std::string file = testing::read_file("rw.dat").value_or("\x01missing");
  if (file != model.bytes) {
    std::size_t k = 0;
    while (k < file.size() && k < model.bytes.size() && file[k] == model.bytes[k]) ++k;
    violation("reads and writes at the place: the file differs from the model at byte " + std::to_string(k) + " (" +
              std::to_string(file.size()) + " bytes, expected " + std::to_string(model.bytes.size()) + ")");
  }
}

void console_lines(const std::string& content, std::uint8_t pattern, bool fail_at_end, testing::Runner& runner) {
  const reference::Lines lines = reference::split_lines(content);
  reference::Console model;
  for (std::size_t k = 0; k < lines.text.size(); ++k) model.write_line(lines.text[k], ((pattern >> (k % 8)) & 1) != 0);
  model.release();
  const testing::Outcome o = runner.run([&] {
    for (std::size_t k = 0; k < lines.text.size(); ++k) {
      const bool last = ((pattern >> (k % 8)) & 1) != 0;
      write_line(kStdout, lines.text[k], last);
      if (last) end_write(kStdout);
    }
    if (fail_at_end) check_capacity("Number of values", 2, 1);
  });
  const std::string frame = testing::frame_violation(o);
  if (!frame.empty()) violation("console lines: " + frame);
  const std::string err = fail_at_end ? "Number of values 2 exceeds the capacity of 1.\r\n" + testing::kPause : testing::kPause;
  if (o.err != err) violation("console lines: standard error\n" + o.err);
  if (o.out != model.text()) violation("console lines: standard output differs from the model");
}

}  // namespace

int line_layer(const std::uint8_t* data, std::size_t size) {
  static testing::ScratchFolder folder;
  static testing::Runner runner;
  std::uint8_t head[3] = {0, 0, 0};
  for (std::size_t k = 0; k < 3 && k < size; ++k) head[k] = data[k];
  std::size_t at = size < 3 ? size : 3;
  std::string_view script;
  if ((head[0] & 3) == 2) {
    const std::size_t n = head[2] % 64;
    const std::size_t take = n < size - at ? n : size - at;
    script = std::string_view(reinterpret_cast<const char*>(data) + at, take);
    at += take;
  }
  const std::string_view piece(reinterpret_cast<const char*>(data) + at, size - at);
  const std::size_t repeat = (head[1] & 0x80) != 0 ? 1 + static_cast<std::size_t>(head[1] & 0x7f) * 64 : 1;
  std::string content;
  content.reserve(piece.size() * repeat);
  for (std::size_t k = 0; k < repeat; ++k) content.append(piece);

  folder.enter();
  folder.clear();
  switch (head[0] & 3) {
    case 0: lines_of_a_file(content, (head[0] & 4) != 0, runner); break;
    case 1: lines_of_standard_input(content, runner); break;
    case 2: reads_and_writes_at_the_place(content, script, runner); break;
    default: console_lines(content, head[2], (head[0] & 4) != 0, runner); break;
  }
  return 0;
}

}  // namespace dtk::fuzz
