// A second, deliberately plain model of the record reader's rules, written apart from common/ and
// used as the oracle of the fuzz targets: the line layer's splitting of bytes into lines, input
// editing of I and F fields, free-format reading, output editing of I and F fields, standard
// output's carriage control, and the exact failure messages that follow from them.
//
// It favours being obviously right over being fast: fields are copied out column by column, values
// are converted with the C library, and every walk keeps the whole item list at hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dtk::reference {

// The lines a unit reads from these bytes: up to each LF, a CR ending what is read of a line, a
// last line without a line end read normally, nothing after the last line end. `ends[k]` is the
// offset just past line k (after its LF, or the end of the bytes).
struct Lines {
  std::vector<std::string> text;
  std::vector<std::size_t> ends;
};
Lines split_lines(std::string_view bytes);

// A failure as the end-of-run frame reports it: its message lines (without line ends).
using Message = std::vector<std::string>;
Message invalid_character(int unit, std::string_view line, std::size_t position);
Message integer_range(int unit, std::string_view value);
Message real_range(int unit, std::string_view value);
Message end_of_file(int unit);
Message quoted_number(int unit);
Message repeat_count(int unit, std::string_view line);
Message limit(std::string_view what, std::int64_t count, std::int64_t capacity);

// Input editing of one field (columns beyond the line are blanks). On failure the message is
// filled and the value is left alone.
bool read_integer(int unit, std::string_view line, std::size_t start, std::size_t width, std::int32_t& value,
                  Message& failure);
bool read_real(int unit, std::string_view line, std::size_t start, std::size_t width, int decimals, float& value,
               Message& failure);

// Output editing: the w columns of Iw and Fw.d (w at most 10, so no field reaches the ninth
// significant digit).
std::string edit_integer(std::int32_t value, int width);
std::string edit_real(float value, int width, int decimals);

// The items of one read, in order. A run's count is the value of an earlier integer item of the
// same read (`count_item`) or fixed; a count above `capacity` is the limit failure naming `what`.
struct ItemSpec {
  // `checked`: a real converted and checked like any other, but not kept (it has no slot).
  enum class Kind : std::uint8_t { integer, real, text, checked } kind = Kind::integer;
  std::size_t text_length = 0;    // text items
  bool run = false;
  int count_item = -1;            // index of the integer item that holds the run's count, or -1
  std::int32_t fixed_count = 0;   // the count when count_item is -1
  std::int64_t capacity = 0;
  std::string what;
};

// The storage the items fill: integers, reals and texts in the order of their items, element by
// element (a run fills `capacity` slots).
struct Values {
  std::vector<std::int32_t> ints;
  std::vector<float> reals;
  std::vector<std::string> texts;
};
// Storage for `items`, every slot set to the given sentinels (texts to `text_fill` repeated).
Values make_values(const std::vector<ItemSpec>& items, std::int32_t int_fill, float real_fill, char text_fill);

// One field of a flattened field list: a data field, or a skip (width only).
struct Field {
  char type = 'X';  // 'I', 'F', 'A' or 'X'
  int width = 0;    // 0 for A: the width of its text
  int decimals = 0;
};
// Flattens a field list without groups and line ends, "(4X,10000I7)", into its fields.
std::vector<Field> flatten(std::string_view list);

// Where a unit stands in its lines, shared by the reads of one run.
struct Cursor {
  const Lines* lines = nullptr;
  std::size_t next = 0;  // index of the next line
};

enum class ReadEnd : std::uint8_t { done, end_of_file, failed };

// One read_fields with the fields of a list that has no groups: items, line ends at the closing
// parenthesis with items left, and failures, as the walk defines them.
ReadEnd read_fields(int unit, Cursor& cur, const std::vector<Field>& fields, const std::vector<ItemSpec>& items,
                    bool end_branch, Values& v, Message& failure);

// One read_free.
ReadEnd read_free(int unit, Cursor& cur, const std::vector<ItemSpec>& items, bool end_branch, Values& v,
                  Message& failure);

// The lines one write_fields puts out (integers and reals; runs with fixed counts within their
// tables), and the line of one write_free of integers.
std::vector<std::string> write_fields(const std::vector<Field>& fields, const std::vector<ItemSpec>& items,
                                      const Values& v);
std::string write_free(const std::vector<std::int32_t>& values);

// Standard output with carriage control and the held-back line feed, on a stream that is no
// terminal.
class Console {
 public:
  void write_line(std::string_view line, bool last);
  void release();  // the end of the run, or a message on standard error
  const std::string& text() const { return out_; }

 private:
  std::string out_;
  bool held_ = false;
};

}  // namespace dtk::reference
