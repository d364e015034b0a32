// Items: what one read fills or one write puts out, in the caller's order. A call reads like its
// field list:
//
//   write_fields(2, kMonthLine, year, month, run(values, n));
//   read_fields(1, kRunLine, cal_begin, cal_end, nrun, run(lengths, nrun));
//
// An item is a 32-bit integer, a single-precision real, a fixed-length text, a literal text (writes
// only) or an element run. The count of a run is read when the walk reaches the run, so it may be an
// integer that the same read has just filled. A run never reaches past its table: a count above the
// table's capacity is a limit failure.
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
  void* base = nullptr;             // first element: std::int32_t*, float* or char*
  std::size_t length = 0;           // characters of a text or literal
  std::ptrdiff_t stride = 0;        // bytes from one element of a run to the next
  const std::int32_t* count = nullptr;  // elements of a run, read when the run is reached
  std::int64_t capacity = 0;        // elements the run's table holds
  const char* what = nullptr;       // the quantity a limit failure names
};

// An element run and its count, as handed to a read or write.
struct Run {
  Item item;
};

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
inline Item to_item(const Run& r) { return r.item; }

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
}  // namespace detail

// The first `count` elements of `table` (count read when the walk reaches the run).
template <class T, std::size_t E>
Run run(std::span<T, E> table, const std::int32_t& count, const char* what = "Number of values") {
  Run r;
  r.item.kind = detail::kind_of<std::remove_const_t<T>>();
  r.item.is_run = true;
  r.item.base = const_cast<std::remove_const_t<T>*>(table.data());
  r.item.stride = sizeof(T);
  r.item.count = &count;
  r.item.capacity = static_cast<std::int64_t>(table.size());
  r.item.what = what;
  return r;
}
template <class T, std::size_t N>
Run run(std::array<T, N>& table, const std::int32_t& count, const char* what = "Number of values") {
  return run(std::span<T, N>(table), count, what);
}
template <class T, std::size_t N>
Run run(const std::array<T, N>& table, const std::int32_t& count, const char* what = "Number of values") {
  return run(std::span<const T, N>(table), count, what);
}
template <class T, std::size_t N>
Run run(T (&table)[N], const std::int32_t& count, const char* what = "Number of values") {
  return run(std::span<T, N>(table), count, what);
}
template <class T>
Run run(std::vector<T>& table, const std::int32_t& count, const char* what = "Number of values") {
  return run(std::span<T>(table), count, what);
}
template <class T>
Run run(const std::vector<T>& table, const std::int32_t& count, const char* what = "Number of values") {
  return run(std::span<const T>(table), count, what);
}

// `count` reals that a read takes and checks by the same rules as any real, failing where they would
// fail, without keeping them: the location extraction needs one value of a monthly line but must
// meet every malformed value of it.
inline Run checked_reals(const std::int32_t& count) {
  Run r;
  r.item.kind = ItemKind::checked_real;
  r.item.is_run = true;
  r.item.base = nullptr;
  r.item.stride = 0;
  r.item.count = &count;
  r.item.capacity = INT32_MAX;
  r.item.what = "Number of values";
  return r;
}

// `count` reals carried as the text of their F fields, `width` characters each in `texts`: a read
// takes a field that is in the form a write gives it as it stands and turns any other into that form
// (failing where a real would fail); a write puts the text out. A value read and written this way
// comes out exactly as if it were read into a real and written again, without the conversions:
// the series files copy thousands of values per line from file to file.
inline Run real_texts(std::span<char> texts, int width, const std::int32_t& count, const char* what = "Number of values") {
  Run r;
  r.item.kind = ItemKind::real_text;
  r.item.is_run = true;
  r.item.base = texts.data();
  r.item.length = static_cast<std::size_t>(width);
  r.item.stride = width;
  r.item.count = &count;
  r.item.capacity = width > 0 ? static_cast<std::int64_t>(texts.size()) / width : 0;
  r.item.what = what;
  return r;
}

// A column of a two-dimensional table: `count` elements starting at `first`, `stride` elements
// apart, of which the table holds `capacity`.
template <class T>
Run column(T* first, std::ptrdiff_t stride, const std::int32_t& count, std::int64_t capacity,
           const char* what = "Number of values") {
  Run r;
  r.item.kind = detail::kind_of<std::remove_const_t<T>>();
  r.item.is_run = true;
  r.item.base = const_cast<std::remove_const_t<T>*>(first);
  r.item.stride = stride * static_cast<std::ptrdiff_t>(sizeof(T));
  r.item.count = &count;
  r.item.capacity = capacity;
  r.item.what = what;
  return r;
}

}  // namespace dtk
