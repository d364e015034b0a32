// Items: what one read fills or one write puts out, in the caller's order. A call reads like its
// field list:
//
//   write_fields(2, kMonthLine, year, month, run(values, n));
//   read_fields(1, kRunLine, cal_begin, cal_end, nrun, run(lengths, counted_by(nrun)));
//
// An item is a 32-bit integer, a single-precision real, a fixed-length text, a literal text (writes
// only) or an element run. A read fills only what can be changed: a constant, a temporary, a literal
// or a run over a constant table given to a read does not compile. A run never reaches past its
// table: a count above the table's capacity is a limit failure.
//
// The count of a run is taken when the run is made, except when the same read fills it before it
// reaches the run (the number of run lengths on line 2 of "spi.par"): then the run is counted_by
// that variable, and the count is read when the walk reaches the run.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "text.h"

namespace dtk {

// `checked_real`: a real that a read converts and checks like any other but does not keep.
// `real_text`: a real carried as the text of its F field (see real_texts).
enum class ItemKind : std::uint8_t { integer, real, text, literal, checked_real, real_text };

struct Item {
  ItemKind kind = ItemKind::integer;
  bool is_run = false;
  void* base = nullptr;                  // first element: std::int32_t*, float* or char*
  std::size_t length = 0;                // characters of a text or literal
  std::ptrdiff_t stride = 0;             // bytes from one element of a run to the next
  std::int32_t count = 0;                // elements of a run ...
  const std::int32_t* counted_by = nullptr;  // ... or, when set, the variable that holds it
  std::int64_t capacity = 0;             // elements the run's table holds
  const char* what = nullptr;            // the quantity a limit failure names
};

// A count that the same read fills before it reaches the run. It refers to the variable, so it is
// made only from one: a temporary would be gone before the read reached the run.
class CountedBy {
 public:
  explicit CountedBy(const std::int32_t& count) : count_(&count) {}
  CountedBy(const std::int32_t&&) = delete;
  const std::int32_t* variable() const { return count_; }

 private:
  const std::int32_t* count_;
};
inline CountedBy counted_by(const std::int32_t& count) { return CountedBy(count); }
CountedBy counted_by(const std::int32_t&&) = delete;

// The count of a run: a number taken when the run is made, or a variable read when the walk
// reaches the run.
class RunCount {
 public:
  RunCount(std::int32_t count) : count_(count) {}                     // NOLINT: run(values, n)
  RunCount(CountedBy count) : counted_by_(count.variable()) {}        // NOLINT: run(lengths, counted_by(n))
  void apply(Item& item) const {
    item.count = count_;
    item.counted_by = counted_by_;
  }

 private:
  std::int32_t count_ = 0;
  const std::int32_t* counted_by_ = nullptr;
};

// An element run and its count, as handed to a read or write. A run over a table that can be
// changed serves reads and writes; a run over a constant table only writes.
template <bool Writable>
struct BasicRun {
  Item item;
};
using Run = BasicRun<true>;
using ConstRun = BasicRun<false>;

inline Item to_item(const std::int32_t& v) {
  Item it;
  it.kind = ItemKind::integer;
  it.base = const_cast<std::int32_t*>(&v);
  return it;
}
inline Item to_item(const float& v) {
  Item it;
  it.kind = ItemKind::real;
  it.base = const_cast<float*>(&v);
  return it;
}
template <std::size_t N>
Item to_item(const Text<N>& t) {
  Item it;
  it.kind = ItemKind::text;
  it.base = const_cast<char*>(t.data());
  it.length = N;
  return it;
}
inline Item to_item(std::string_view s) {
  Item it;
  it.kind = ItemKind::literal;
  it.base = const_cast<char*>(s.data());
  it.length = s.size();
  return it;
}
template <std::size_t N>
Item to_item(const char (&s)[N]) {
  return to_item(std::string_view(s, N - 1));
}
template <bool Writable>
Item to_item(const BasicRun<Writable>& r) {
  return r.item;
}

// The items a read may fill: only objects it can change. Writes take every item through to_item;
// the cast there removes a const that only a write ever sees.
inline Item read_item(std::int32_t& v) { return to_item(v); }
inline Item read_item(float& v) { return to_item(v); }
template <std::size_t N>
Item read_item(Text<N>& t) {
  return to_item(t);
}
inline Item read_item(const Run& r) { return r.item; }

template <class T>
concept ReadItem = requires(T&& item) { read_item(static_cast<T&&>(item)); };
template <class T>
concept WriteItem = requires(const T& item) { to_item(item); };

namespace detail {
template <class T>
constexpr ItemKind kind_of() {
  if constexpr (std::is_same_v<T, std::int32_t>) {
    return ItemKind::integer;
  } else {
    static_assert(std::is_same_v<T, float>, "element runs hold 32-bit integers or single-precision reals");
    return ItemKind::real;
  }
}

template <class T>
BasicRun<!std::is_const_v<T>> make_run(T* first, std::ptrdiff_t stride, RunCount count, std::int64_t capacity,
                                       const char* what) {
  BasicRun<!std::is_const_v<T>> r;
  r.item.kind = kind_of<std::remove_const_t<T>>();
  r.item.is_run = true;
  r.item.base = const_cast<std::remove_const_t<T>*>(first);
  r.item.stride = stride * static_cast<std::ptrdiff_t>(sizeof(T));
  count.apply(r.item);
  r.item.capacity = capacity;
  r.item.what = what;
  return r;
}
}  // namespace detail

// The first `count` elements of `table`.
template <class T, std::size_t E>
auto run(std::span<T, E> table, RunCount count, const char* what = "Number of values") {
  return detail::make_run(table.data(), 1, count, static_cast<std::int64_t>(table.size()), what);
}
template <class T, std::size_t N>
auto run(std::array<T, N>& table, RunCount count, const char* what = "Number of values") {
  return run(std::span<T, N>(table), count, what);
}
template <class T, std::size_t N>
auto run(const std::array<T, N>& table, RunCount count, const char* what = "Number of values") {
  return run(std::span<const T, N>(table), count, what);
}
template <class T, std::size_t N>
auto run(T (&table)[N], RunCount count, const char* what = "Number of values") {
  return run(std::span<T, N>(table), count, what);
}
template <class T>
auto run(std::vector<T>& table, RunCount count, const char* what = "Number of values") {
  return run(std::span<T>(table), count, what);
}
template <class T>
auto run(const std::vector<T>& table, RunCount count, const char* what = "Number of values") {
  return run(std::span<const T>(table), count, what);
}

// `count` reals that a read takes and checks by the same rules as any real, failing where they would
// fail, without keeping them: the location extraction needs one value of a monthly line but must
// meet every malformed value of it.
inline Run checked_reals(RunCount count) {
  Run r;
  r.item.kind = ItemKind::checked_real;
  r.item.is_run = true;
  count.apply(r.item);
  r.item.capacity = INT32_MAX;
  r.item.what = "Number of values";
  return r;
}

// `count` reals carried as the text of their F fields, `width` characters each in `texts`: a read
// takes a field that is in the form a write gives it as it stands and turns any other into that form
// (failing where a real would fail); a write puts the text out. A value read and written this way
// comes out exactly as if it were read into a real and written again, without the conversions:
// the series files copy thousands of values per line from file to file.
inline Run real_texts(std::span<char> texts, int width, RunCount count, const char* what = "Number of values") {
  Run r;
  r.item.kind = ItemKind::real_text;
  r.item.is_run = true;
  r.item.base = texts.data();
  r.item.length = static_cast<std::size_t>(width);
  r.item.stride = width;
  count.apply(r.item);
  r.item.capacity = width > 0 ? static_cast<std::int64_t>(texts.size()) / width : 0;
  r.item.what = what;
  return r;
}

// A column of a two-dimensional table: `count` elements starting at `first`, `stride` elements
// apart, of which the table holds `capacity`.
template <class T>
auto column(T* first, std::ptrdiff_t stride, RunCount count, std::int64_t capacity,
            const char* what = "Number of values") {
  return detail::make_run(first, stride, count, capacity, what);
}

}  // namespace dtk
