// What the reading fuzz targets share: their storage, reads, writes and the comparison with the model.
#include "read_harness.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <stdexcept>
#include <span>

#include "folders.h"
#include "frame_check.h"
#include "record_io.h"
#include "runners.h"
#include "texts.h"

namespace dtk::fuzz {

using reference::ItemSpec;
using Kind = ItemSpec::Kind;

namespace {

// A single-slot item of kind k, with the other ItemSpec fields left at their defaults.
ItemSpec scalar(Kind k) {
  ItemSpec s;
  s.kind = k;
  return s;
}
ItemSpec text(std::size_t n) {
  ItemSpec s;
  s.kind = Kind::text;
  s.text_length = n;
  return s;
}
// A count_item of 0 or more names the item whose integer value gives the count at read time. A
// count_item of -1 uses fixed_count instead. The capacity sets how many slots the run takes and
// bounds its count.
ItemSpec run_of(Kind k, const ReadCase& c, int count_item, std::int32_t count) {
  ItemSpec s;
  s.kind = k;
  s.run = true;
  s.count_item = count_item;
  s.fixed_count = count;
  s.capacity = c.capacity;
  s.what = c.what;
  return s;
}

}  // namespace

// Each shape lists its items in the order read_once passes them, so the model and the program fill
// the same slots in the same order.
std::vector<ItemSpec> item_specs(const ReadCase& c, std::int32_t count) {
  const ItemSpec i = scalar(Kind::integer);
  const ItemSpec r = scalar(Kind::real);
  switch (c.shape) {
    case Shape::none: return {};
    case Shape::text40: return {text(40)};
    case Shape::text12: return {text(12)};
    case Shape::text1: return {text(1)};
    case Shape::one_int: return {i};
    case Shape::one_real: return {r};
    case Shape::two_ints: return {i, i};
    case Shape::int_int_real: return {i, i, r};
    case Shape::three_ints_real: return {i, i, i, r};
    case Shape::int_run: return {run_of(Kind::integer, c, -1, count)};
    case Shape::real_run: return {run_of(Kind::real, c, -1, count)};
    case Shape::int_real_run: return {i, run_of(Kind::real, c, -1, count)};
    case Shape::int_int_real_run: return {i, i, run_of(Kind::real, c, -1, count)};
    // Here the run's count is item 2, the third integer, which the same read fills before it
    // reaches the run; count_then_ints does the same with item 0.
    case Shape::counted_int_run: return {i, i, i, run_of(Kind::integer, c, 2, 0)};
    case Shape::count_then_ints: return {i, run_of(Kind::integer, c, 0, 0)};
    // Checked items fill no slot, because make_values and Elements skip them. Example: count 10
    // gives 10 checked reals, one kept real, then 3 checked reals. The maximal capacity keeps the
    // model's limit check from firing on these runs.
    case Shape::location_value: {
      ItemSpec before = run_of(Kind::checked, c, -1, count);
      ItemSpec after = run_of(Kind::checked, c, -1, count / 3);
      before.capacity = after.capacity = std::numeric_limits<std::int32_t>::max();
      return {i, i, before, r, after};
    }
  }
  return {};
}

// Copies the model's initial values into the program's storage. Only the text that the case's
// shape reads gets one, from texts[0].
void Storage::fill(const ReadCase& c, const reference::Values& v) {
  ints = v.ints;
  reals = v.reals;
  if (c.shape == Shape::text40) t40.assign(v.texts.at(0));
  if (c.shape == Shape::text12) t12.assign(v.texts.at(0));
  if (c.shape == Shape::text1) t1.assign(v.texts.at(0));
}

// The reverse view: it turns the storage back into reference::Values, so digest and difference
// compare both sides in one form.
reference::Values Storage::values(const ReadCase& c) const {
  reference::Values v;
  v.ints = ints;
  v.reals = reals;
  if (c.shape == Shape::text40) v.texts.emplace_back(t40.view());
  if (c.shape == Shape::text12) v.texts.emplace_back(t12.view());
  if (c.shape == Shape::text1) v.texts.emplace_back(t1.view());
  return v;
}

bool read_once(const ReadCase& c, const FieldList* list, int unit, bool end_branch, Storage& s) {
  // The generic lambda passes whatever items the shape needs to one of four record_io.h calls. It
  // chooses fixed fields or free format by `list`, and whether an end of file returns false or
  // fails by end_branch.
  auto read = [&](auto&&... items) -> bool {
    if (list != nullptr) {
      if (end_branch) return read_fields_or_end(unit, *list, items...);
      read_fields(unit, *list, items...);
      return true;
    }
    if (end_branch) return read_free_or_end(unit, items...);
    read_free(unit, items...);
    return true;
  };
  // The counted shapes pass subspans so their run starts after the scalar integers. This matches
  // the base offsets that the model's Elements gives the run: 3 for counted_int_run and 1 for
  // count_then_ints.
  std::span<std::int32_t> ints(s.ints);
  std::span<float> reals(s.reals);
  switch (c.shape) {
    case Shape::none: return read();
    case Shape::text40: return read(s.t40);
    case Shape::text12: return read(s.t12);
    case Shape::text1: return read(s.t1);
    case Shape::one_int: return read(ints[0]);
    case Shape::one_real: return read(reals[0]);
    case Shape::two_ints: return read(ints[0], ints[1]);
    case Shape::int_int_real: return read(ints[0], ints[1], reals[0]);
    case Shape::three_ints_real: return read(ints[0], ints[1], ints[2], reals[0]);
    case Shape::int_run: return read(run(ints, s.count, c.what));
    case Shape::real_run: return read(run(reals, s.count, c.what));
    case Shape::int_real_run: return read(ints[0], run(reals, s.count, c.what));
    case Shape::int_int_real_run: return read(ints[0], ints[1], run(reals, s.count, c.what));
    case Shape::counted_int_run: return read(ints[0], ints[1], ints[2], run(ints.subspan(3), counted_by(ints[2]), c.what));
    case Shape::count_then_ints: return read(ints[0], run(ints.subspan(1), counted_by(ints[0]), c.what));
    // The two checked runs take s.count and s.after, which check_reads sets to count and count /
    // 3, as item_specs does for the model.
    case Shape::location_value: return read(ints[0], ints[1], checked_reals(s.count), reals[0], checked_reals(s.after));
  }
  // Reached only for a Shape value outside the enumerators.
  return false;
}

void write_once(const ReadCase& c, const FieldList* list, int unit, const Storage& s) {
  auto write = [&](const auto&... items) {
    if (list != nullptr) {
      write_fields(unit, *list, items...);
    } else {
      write_free(unit, items...);
    }
  };
  std::span<const std::int32_t> ints(s.ints);
  std::span<const float> reals(s.reals);
  switch (c.shape) {
    case Shape::none: write(); break;
    case Shape::one_int: write(ints[0]); break;
    case Shape::one_real: write(reals[0]); break;
    case Shape::two_ints: write(ints[0], ints[1]); break;
    case Shape::int_int_real: write(ints[0], ints[1], reals[0]); break;
    case Shape::three_ints_real: write(ints[0], ints[1], ints[2], reals[0]); break;
    case Shape::int_run: write(run(ints, s.count, c.what)); break;
    case Shape::real_run: write(run(reals, s.count, c.what)); break;
    case Shape::int_real_run: write(ints[0], run(reals, s.count, c.what)); break;
    case Shape::int_int_real_run: write(ints[0], ints[1], run(reals, s.count, c.what)); break;
    // Text, counted and location shapes have no write and throw logic_error.
    default: throw std::logic_error("no write of this shape");
  }
}

// Hashes byte by byte (xor, then multiply): first the integer bytes, then each real with NaNs made
// canonical, then each text's characters. Sizes are not mixed in, so equal byte sequences give
// equal digests.
std::uint64_t digest(const reference::Values& v) {
  std::uint64_t h = 1469598103934665603ULL;
  auto mix = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < n; ++k) {
      h ^= b[k];
      h *= 1099511628211ULL;
    }
  };
  mix(v.ints.data(), v.ints.size() * sizeof(std::int32_t));
  for (float f : v.reals) {
    // Every NaN of one sign counts as the same value.
    if (std::isnan(f)) f = std::copysign(std::nanf(""), std::signbit(f) ? -1.0f : 1.0f);
    mix(&f, sizeof f);
  }
  for (const std::string& t : v.texts) mix(t.data(), t.size());
  return h;
}

namespace {
std::string bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  char buf[64];
  // Prints the value with nine significant digits and its raw bit pattern, which tells apart
  // floats that print alike, such as 0 and -0.
  std::snprintf(buf, sizeof buf, "%.9g (0x%08x)", static_cast<double>(f), u);
  return buf;
}
}  // namespace

// Compares sizes first, then integers, reals and texts in that order, and reports only the first
// slot that differs; an empty result means equal.
std::string difference(const reference::Values& actual, const reference::Values& expected) {
  if (actual.ints.size() != expected.ints.size() || actual.reals.size() != expected.reals.size() ||
      actual.texts.size() != expected.texts.size()) {
    return "storage of another size";
  }
  for (std::size_t k = 0; k < actual.ints.size(); ++k) {
    if (actual.ints[k] != expected.ints[k]) {
      return "integer slot " + std::to_string(k) + ": " + std::to_string(actual.ints[k]) + ", expected " +
             std::to_string(expected.ints[k]);
    }
  }
  for (std::size_t k = 0; k < actual.reals.size(); ++k) {
    const float a = actual.reals[k], e = expected.reals[k];
    // NaNs compare by sign only. Every other value compares bit for bit, so +0 and -0 differ.
    const bool same = (std::isnan(a) && std::isnan(e)) ? std::signbit(a) == std::signbit(e)
                                                         : std::memcmp(&a, &e, sizeof a) == 0;
    if (!same) return "real slot " + std::to_string(k) + ": " + bits(a) + ", expected " + bits(e);
  }
  for (std::size_t k = 0; k < actual.texts.size(); ++k) {
    if (actual.texts[k] != expected.texts[k]) {
      return "text slot " + std::to_string(k) + ": \"" + actual.texts[k] + "\", expected \"" + expected.texts[k] + "\"";
    }
  }
  return {};
}

// Maps the opening words of a model message's first line to the exit code that goes with it.
// Invalid characters and quoted list items give 4; integer or real range, repeat count and status
// messages give 8; end of file and I/O errors give 12. Any other message, such as a limit failure,
// gives 16.
int code_of(const reference::Message& m) {
  const std::string& s = m.at(0);
  auto is = [&](const char* p) { return s.rfind(p, 0) == 0; };
  if (is("Invalid decimal character") || is("A LIST-DIRECTED")) return 4;
  if (is("Integer*1") || is("Real number") || is("The invalid REPEAT") || is("The value of the STATUS")) return 8;
  if (is("An endfile record") || is("An I/O error")) return 12;
  return 16;
}

}  // namespace dtk::fuzz

namespace dtk::fuzz {

namespace {

// The cache is a deque, so references returned for earlier entries stay valid when new lists are
// added. Lookup is a linear search on the list text.
const std::vector<reference::Field>& fields_of(const char* list) {
  static std::deque<std::pair<std::string, std::vector<reference::Field>>> cache;
  for (const auto& [text, fields] : cache) {
    if (text == list) return fields;
  }
  cache.emplace_back(list, reference::flatten(list));
  return cache.back().second;
}

// Same caching as fields_of, for compiled FieldList objects.
const FieldList& compiled(const char* list) {
  static std::deque<std::pair<std::string, FieldList>> cache;
  for (const auto& [text, fl] : cache) {
    if (text == list) return fl;
  }
  cache.emplace_back(list, FieldList(list));
  return cache.back().second;
}

// The prefix of every violation message: case text, shape number, count, branch, unit and number
// of reads.
std::string describe(const ReadRun& r) {
  return std::string(r.c->text() != nullptr ? r.c->text() : "free format") + " shape " +
         std::to_string(static_cast<int>(r.c->shape)) + " count " + std::to_string(r.count) +
         (r.end_branch ? " with end branch" : "") + (r.use_file ? " on unit 1" : " on unit 5") + ", " +
         std::to_string(r.max_reads) + " reads: ";
}

}  // namespace

// A case's own layout takes precedence over its list text; when both are null the case is free
// format.
const FieldList* field_list_of(const ReadCase& c) {
  if (c.layout != nullptr) return c.layout;
  return c.list != nullptr ? &compiled(c.list) : nullptr;
}

// Bytes 0 to 159 give b % 72 - 2, so -2 to 69; b = 75 gives 1. Bytes 160 to 255 pick one of eight
// edges by b % 8. Example: b = 161 picks edges[1], the capacity itself.
std::int32_t pick_count(std::uint8_t b, std::int64_t capacity) {
  if (b < 160) return b % 72 - 2;
  const std::int64_t edges[] = {capacity - 1, capacity, capacity + 1, 0, -1, std::numeric_limits<std::int32_t>::max(),
                                std::numeric_limits<std::int32_t>::min(), 1};
  return static_cast<std::int32_t>(edges[b % 8]);
}

ReadRun decode_read_run(const std::uint8_t* data, std::size_t size, std::span<const ReadCase> cases,
                        std::int64_t count_limit) {
  // Missing head bytes count as zero. An input shorter than three bytes still decodes, with empty
  // content.
  std::uint8_t head[3] = {0, 0, 0};
  for (std::size_t k = 0; k < 3 && k < size; ++k) head[k] = data[k];
  const std::size_t skip = size < 3 ? size : 3;
  ReadRun r;
  // head[0] modulo the number of cases picks the case, so `cases` must not be empty.
  r.c = &cases[head[0] % cases.size()];
  r.count = pick_count(head[1], r.c->capacity);
  // Only the upper bound is clamped. Negative counts pass through, and the model's Elements treats
  // them as zero.
  if (r.count > count_limit) r.count = static_cast<std::int32_t>(count_limit);
  r.end_branch = (head[2] & 1) != 0;
  r.use_file = (head[2] & 2) != 0;
  // Bits 2 to 5 give 1 to 16 reads. Example: head[2] = 0x0B sets the end branch and the file, and
  // gives 1 + 2 = 3 reads.
  r.max_reads = 1 + ((head[2] >> 2) & 15);
  r.content = std::string_view(reinterpret_cast<const char*>(data) + skip, size - skip);
  return r;
}

// Runs the program side first, then replays the same content through the model from the same
// initial values, then compares exit code, standard error and output, final values, each read's
// digest and the file.
void check_reads(const ReadRun& r) {
  static testing::ScratchFolder folder;
  static testing::Runner runner;
  folder.enter();
  const ReadCase& c = *r.c;
  const int unit = r.use_file ? 1 : 5;
  // Only unit 1 reads a file; for unit 5 the content goes to the runner as standard input instead.
  if (r.use_file) testing::put_file("fuzz.dat", r.content);
  const FieldList* list = field_list_of(c);

  const std::vector<reference::ItemSpec> items = item_specs(c, r.count);
  // Both sides start from the same filled values, so slots a read leaves alone must also match.
  const reference::Values initial = reference::make_values(items, 0x7eadbeef, -12345.5f, '#');
  Storage s;
  s.fill(c, initial);
  s.count = r.count;
  s.after = r.count / 3;
  std::vector<std::uint64_t> got;
  const testing::Outcome o = runner.run(
      [&] {
        if (r.use_file) open_existing(1, "fuzz.dat");
        for (int k = 0; k < r.max_reads; ++k) {
          // A digest is taken after each read that returns true. The end-of-file return in the end
          // branch stops the loop without one.
          if (!read_once(c, list, unit, r.end_branch, s)) break;
          got.push_back(digest(s.values(c)));
        }
      },
      r.use_file ? std::string_view() : r.content);

  const reference::Lines lines = reference::split_lines(r.content);
  reference::Cursor cur{&lines, 0};
  reference::Values model = initial;
  std::vector<std::uint64_t> want;
  reference::Message failure;
  // The model stops at its first read that is not done. `failure` holds the message when that read
  // failed and stays empty at an end-of-file branch.
  for (int k = 0; k < r.max_reads; ++k) {
    const reference::ReadEnd e = list != nullptr
                                     ? reference::read_fields(unit, cur, fields_of(c.text()), items, r.end_branch, model, failure)
                                     : reference::read_free(unit, cur, items, r.end_branch, model, failure);
    if (e != reference::ReadEnd::done) break;
    want.push_back(digest(model));
  }
  const int code = failure.empty() ? 0 : code_of(failure);
  // Both a failed and a normal end write the pause text; a failure's lines come before it with CR
  // LF ends.
  const std::string err = testing::crlf(failure) + testing::kPause;

  const std::string frame = testing::frame_violation(o);
  if (!frame.empty()) testing::violation(describe(r) + frame);
  if (o.exit_code != code || o.err != err) {
    testing::violation(describe(r) + "exit code " + std::to_string(o.exit_code) + " and standard error\n" + o.err +
                      "expected exit code " + std::to_string(code) + " and\n" + err);
  }
  if (!o.out.empty()) testing::violation(describe(r) + "standard output written");
  // The final storage is compared even after a failure, so values stored before a failing field
  // must agree as well.
  const std::string diff = difference(s.values(c), model);
  if (!diff.empty()) testing::violation(describe(r) + diff);
  if (got.size() != want.size()) {
    testing::violation(describe(r) + std::to_string(got.size()) + " reads done, expected " + std::to_string(want.size()));
  }
  for (std::size_t k = 0; k < got.size(); ++k) {
    if (got[k] != want[k]) testing::violation(describe(r) + "values after read " + std::to_string(k + 1) + " differ");
  }
  if (r.use_file && testing::read_file("fuzz.dat") != std::string(r.content)) {
    testing::violation(describe(r) + "the file read was changed");
  }
}

}  // namespace dtk::fuzz
