// What the reading targets share: the shapes of item lists the programs read into, the storage
// they fill (the program's side, through record_io.h, and the model's side, reference::Values),
// and the comparison of a whole run with its model.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "field_list.h"
#include "reference.h"
#include "text.h"
#include "texts.h"

namespace dtk::fuzz {

// An item list, in the programs' own shapes.
enum class Shape : std::uint8_t {
  none,             // (4X): passes one line
  text40,           // the 40-character calibration header
  text12,           // a 12-character file name
  text1,            // a one-character answer
  one_int,          // a console answer, a year
  one_real,         // a console answer that is a real
  two_ints,         // year, month
  int_int_real,     // year, month, value
  three_ints_real,  // three integers and a real
  int_run,          // a run of integers, its count given
  real_run,         // a run of reals, its count given
  int_real_run,     // a year, then a run of reals
  int_int_real_run,  // year, month, then a run of reals: a monthly line
  counted_int_run,  // two integers, a count read by the same read, then that many integers
  count_then_ints,  // a count, then that many integers (free format)
  location_value,   // year, month, one real kept among reals only checked (free format): the count
                    // checked before it, a third of the count after it
};

struct ReadCase {
  const char* list;  // nullptr: free format, unless `layout` is given
  Shape shape;
  std::int64_t capacity;  // of the run's table
  const char* what;       // the quantity a limit failure names
  const FieldList* layout = nullptr;  // a layout of the programs' own, in place of `list`

  // The text of the field list, nullptr for free format.
  const char* text() const { return layout != nullptr ? layout->text().c_str() : list; }
};

// A case that reads with one of the programs' own layouts.
inline ReadCase with_layout(const FieldList& layout, Shape shape, std::int64_t capacity, const char* what) {
  return ReadCase{nullptr, shape, capacity, what, &layout};
}

// The compiled field list of a case, nullptr for free format.
const FieldList* field_list_of(const ReadCase& c);

// The items of a shape, for the model.
std::vector<reference::ItemSpec> item_specs(const ReadCase& c, std::int32_t count);

// The program's storage, laid out slot by slot as reference::Values.
struct Storage {
  std::vector<std::int32_t> ints;
  std::vector<float> reals;
  Text<40> t40;
  Text<12> t12;
  Text<1> t1;
  std::int32_t count = 0;  // the count of a run whose count is given
  std::int32_t after = 0;  // the reals checked after the one kept (location_value)

  void fill(const ReadCase& c, const reference::Values& v);
  reference::Values values(const ReadCase& c) const;
};

// One read through record_io.h: read_fields or read_free, with or without the end-of-file branch.
// Returns false at the end of the file.
bool read_once(const ReadCase& c, const FieldList* list, int unit, bool end_branch, Storage& s);

// One write_fields or write_free of the items of a shape from `s` (texts are not written).
void write_once(const ReadCase& c, const FieldList* list, int unit, const Storage& s);

// A digest of the values, so each read of a run can be compared with its model cheaply.
std::uint64_t digest(const reference::Values& v);

// Two sets of values, equal bit for bit (a NaN equal to a NaN of the same sign); the first
// difference, or an empty text.
std::string difference(const reference::Values& actual, const reference::Values& expected);

// Exit code that goes with a model failure message.
int code_of(const reference::Message& m);

// The count of a run from one input byte: small counts mostly, and now and then the edges of the
// table and of the integers.
std::int32_t pick_count(std::uint8_t b, std::int64_t capacity);

// Up to `max_reads` reads of `content` (a file on unit 1, or standard input) run in-process
// through the frame and through the model; every read's values, the final values, standard
// output, standard error and the exit code must agree, and the file must be left as it was.
struct ReadRun {
  const ReadCase* c = nullptr;
  std::string_view content;
  std::int32_t count = 0;
  bool end_branch = false;
  bool use_file = false;
  int max_reads = 1;
};
void check_reads(const ReadRun& r);

// A read run from fuzz input: three head bytes choose the case among `cases`, the count of its run
// (at most `count_limit`), the end-of-file branch, file or standard input and the number of reads;
// the rest is the content.
ReadRun decode_read_run(const std::uint8_t* data, std::size_t size, std::span<const ReadCase> cases,
                        std::int64_t count_limit);

}  // namespace dtk::fuzz
