// Output editing read back. Values go out through the write lists of the programs into a file that
// held a longer older content; the file must hold exactly the lines of the model, and reading them
// back with the same list must give what the model reads: for a real, the value rounded to the
// field's decimals (a field of asterisks is the invalid-character failure). Integers also go out
// and back in free format.
//
// Input: byte 0 picks the list, byte 1 the count of a run; then the values, five bytes each (a kind
// and four bytes), as many as the items need (missing bytes read as zeros).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "folders.h"
#include "frame_check.h"
#include "fuzz_target.h"
#include "read_harness.h"
#include "record_io.h"
#include "runners.h"
#include "series_file.h"
#include "texts.h"

namespace dtk::fuzz {

namespace {

using testing::violation;

const ReadCase kCases[] = {
    with_layout(kSeriesRow, Shape::int_int_real_run, 10000, "Number of locations"),
    {"(I4,10000F7.2)", Shape::int_real_run, 10000, "Number of locations"},
    {"(I4,I3,24F7.2)", Shape::int_int_real_run, 24, "Number of run lengths"},
    {"(3I6,F6.2)", Shape::three_ints_real, 0, ""},
    {"(I8,F10.2,2F10.3)", Shape::int_real_run, 3, "Number of values"},
    {"(I8,F10.2,F10.3)", Shape::int_real_run, 2, "Number of values"},
    {"(10F10.3)", Shape::real_run, 40, "Number of values"},
    {"(4X,10000I6)", Shape::int_run, 10000, "Number of locations"},
    {"(4X,10000I7)", Shape::int_run, 10000, "Number of locations"},
    with_layout(kSeriesNumbers, Shape::int_run, 10000, "Number of locations"),
    {"(I4,10000I6)", Shape::int_run, 10000, "Number of locations"},
    {"(20I2)", Shape::int_run, 64, "Number of values"},
    {"(I7)", Shape::int_run, 8, "Number of values"},
    {"(3I6)", Shape::int_run, 64, "Number of values"},
    with_layout(kSeriesRow, Shape::int_int_real, 0, ""),
    {nullptr, Shape::int_run, 64, "Number of values"},  // free format
};

class ValueSource {
 public:
  ValueSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Raw bit patterns now and then; mostly values near the fields' own ranges, with exact binary
  // halves (x.125, x.375) that test the rounding of ties, and their neighbours.
  float real() {
    const std::uint8_t kind = byte();
    const std::uint32_t u = word();
    float f;
    switch (kind & 3) {
      case 0: std::memcpy(&f, &u, sizeof f); break;
      case 1: f = static_cast<float>(static_cast<std::int32_t>(u) % 2000000) / 100.0f; break;
      case 2: f = static_cast<float>(static_cast<std::int32_t>(u) % 200000) / 8.0f; break;
      default: f = std::ldexp(static_cast<float>(static_cast<std::int32_t>(u)), -static_cast<int>((kind >> 2) & 31)); break;
    }
    for (int k = 0; k < ((kind >> 4) & 3); ++k) f = std::nextafter(f, (kind & 0x40) != 0 ? HUGE_VALF : -HUGE_VALF);
    return f;
  }
  std::int32_t integer() {
    const std::uint8_t kind = byte();
    const auto v = static_cast<std::int32_t>(word());
    if ((kind & 1) == 0) return v;
    std::int64_t ten = 1;
    for (int k = 0; k < (kind >> 1) % 10; ++k) ten *= 10;
    return static_cast<std::int32_t>(v % ten);
  }

 private:
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t word() {
    std::uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u = (u << 8) | byte();
    return u;
  }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::string describe(const ReadCase& c, std::int32_t count) {
  return std::string(c.text() != nullptr ? c.text() : "free format") + " with count " + std::to_string(count) + ": ";
}

}  // namespace

int edit_round_trip(const std::uint8_t* data, std::size_t size) {
  static testing::ScratchFolder folder;
  static testing::Runner runner;
  const std::uint8_t b0 = size > 0 ? data[0] : 0;
  const std::uint8_t b1 = size > 1 ? data[1] : 0;
  const ReadCase& c = kCases[b0 % (sizeof kCases / sizeof kCases[0])];
  const std::int64_t most = c.capacity < 64 ? c.capacity : 64;
  const auto count = static_cast<std::int32_t>(b1 >= 250 ? c.capacity : (most > 0 ? b1 % (most + 1) : 0));

  // The values, slot by slot as the model lays them out.
  const std::vector<reference::ItemSpec> items = item_specs(c, count);
  reference::Values v = reference::make_values(items, 0, 0.0f, ' ');
  ValueSource src(data + (size > 2 ? 2 : size), size > 2 ? size - 2 : 0);
  std::vector<bool> written_real(v.reals.size(), false);
  std::size_t ni = 0, nr = 0;
  for (const reference::ItemSpec& it : items) {
    const std::size_t n = it.run ? static_cast<std::size_t>(count) : 1;
    const std::size_t slots = it.run ? static_cast<std::size_t>(it.capacity) : 1;
    for (std::size_t e = 0; e < n; ++e) {
      if (it.kind == reference::ItemSpec::Kind::integer) {
        v.ints[ni + e] = src.integer();
      } else {
        v.reals[nr + e] = src.real();
        written_real[nr + e] = true;
      }
    }
    (it.kind == reference::ItemSpec::Kind::integer ? ni : nr) += slots;
  }

  // The model: the lines written, and what reading them back gives.
  std::vector<std::string> lines;
  if (c.text() != nullptr) {
    lines = reference::write_fields(reference::flatten(c.text()), items, v);
  } else {
    lines.push_back(reference::write_free(std::vector<std::int32_t>(v.ints.begin(), v.ints.begin() + count)));
  }
  const std::string file = testing::crlf(lines);
  const reference::Lines split = reference::split_lines(file);
  reference::Cursor cur{&split, 0};
  reference::Values back = reference::make_values(items, 0x7eadbeef, -12345.5f, '#');
  reference::Message failure;
  if (c.text() != nullptr) {
    reference::read_fields(1, cur, reference::flatten(c.text()), items, false, back, failure);
  } else {
    reference::read_free(1, cur, items, false, back, failure);
  }

  // The run: write, close, open again, read back.
  folder.enter();
  folder.clear();
  testing::put_file("rt.dat", std::string(file.size() + 40, 'o') + "\r\n");
  const FieldList* lp = field_list_of(c);
  Storage out;
  out.fill(c, v);
  out.count = count;
  Storage in;
  in.fill(c, reference::make_values(items, 0x7eadbeef, -12345.5f, '#'));
  in.count = count;
  const testing::Outcome o = runner.run([&] {
    open_existing(1, "rt.dat");
    write_once(c, lp, 1, out);
    close_unit(1);
    open_existing(1, "rt.dat");
    read_once(c, lp, 1, false, in);
  });

  const std::string frame = testing::frame_violation(o);
  if (!frame.empty()) violation(describe(c, count) + frame);
  const std::string err = testing::crlf(failure) + testing::kPause;
  if (o.err != err) violation(describe(c, count) + "standard error\n" + o.err + "expected\n" + err);
  const std::string written = testing::read_file("rt.dat").value_or("\x01missing");
  if (written != file) violation(describe(c, count) + "the file holds\n" + written + "expected\n" + file);
  const std::string diff = difference(in.values(c), back);
  if (!diff.empty()) violation(describe(c, count) + "read back: " + diff);

  // The property itself, apart from the model: a real whose field holds a number reads back as the
  // value rounded to the field's decimals.
  if (failure.empty() && c.text() != nullptr) {
    const std::vector<reference::Field> fields = reference::flatten(c.text());
    int decimals = 99;  // the fewest of the list's F fields
    for (const reference::Field& f : fields) {
      if (f.type == 'F' && f.decimals < decimals) decimals = f.decimals;
    }
    const reference::Values got = in.values(c);
    for (std::size_t k = 0; k < got.reals.size(); ++k) {
      const float a = v.reals[k], b = got.reals[k];
      if (!written_real[k] || !std::isfinite(a)) continue;
      const double tolerance = 0.5 * std::pow(10.0, -decimals) + std::fabs(static_cast<double>(a)) * 1.2e-7;
      if (std::fabs(static_cast<double>(a) - static_cast<double>(b)) > tolerance) {
        violation(describe(c, count) + "value " + std::to_string(a) + " read back as " + std::to_string(b));
      }
    }
  }
  return 0;
}

}  // namespace dtk::fuzz
