// The record reader and writer: the six operations through which every program reads and writes
// its files and the console.
//
//   open_existing / close_unit     connect a unit to an existing file and disconnect it
//   write_fields / read_fields     lines laid out by a field list
//   read_free / write_free         free-format lines
//
// Units 1, 2, 3, 4, 7 and 10 are files; unit 5 is standard input and unit 6 standard output, both
// always connected. Every failure is thrown as a RunFailure for the end-of-run frame (frame.h).
// All of these need a run in progress (run_program or RunScope, frame.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "field_list.h"
#include "items.h"
#include "text.h"

namespace dtk {

inline constexpr int kStdin = 5;
inline constexpr int kStdout = 6;

// Connects `unit` to the existing file `name` (trailing blanks are not part of the name; a name
// that differs only in the case of its letters matches). Never creates a file. An all-blank name
// asks for one on the console.
void open_existing(int unit, std::string_view name);
template <std::size_t N>
void open_existing(int unit, const Text<N>& name) {
  open_existing(unit, name.view());
}

// Disconnects `unit`; a file written since it was opened ends after the last line written.
// Closing a unit that is not open does nothing.
void close_unit(int unit);

namespace detail {
void write_fields(int unit, const FieldList& list, const Item* items, std::size_t n);
bool read_fields(int unit, const FieldList& list, const Item* items, std::size_t n, bool end_branch);
void write_free(int unit, const Item* items, std::size_t n);
bool read_free(int unit, const Item* items, std::size_t n, bool end_branch);
}  // namespace detail

template <WriteItem... Ts>
void write_fields(int unit, const FieldList& list, const Ts&... items) {
  const std::array<Item, sizeof...(Ts)> refs{to_item(items)...};
  detail::write_fields(unit, list, refs.data(), refs.size());
}

// Reads without an end-of-file branch: running past the end of the file is the end-of-file failure.
// Reads take only items they can fill (items.h).
template <ReadItem... Ts>
void read_fields(int unit, const FieldList& list, Ts&&... items) {
  const std::array<Item, sizeof...(Ts)> refs{read_item(static_cast<Ts&&>(items))...};
  detail::read_fields(unit, list, refs.data(), refs.size(), false);
}

// Reads with an end-of-file branch: false at the end of the file (items filled before it keep their
// new values, the others their old ones), true when the read is done.
template <ReadItem... Ts>
[[nodiscard]] bool read_fields_or_end(int unit, const FieldList& list, Ts&&... items) {
  const std::array<Item, sizeof...(Ts)> refs{read_item(static_cast<Ts&&>(items))...};
  return detail::read_fields(unit, list, refs.data(), refs.size(), true);
}

template <ReadItem... Ts>
void read_free(int unit, Ts&&... items) {
  const std::array<Item, sizeof...(Ts)> refs{read_item(static_cast<Ts&&>(items))...};
  detail::read_free(unit, refs.data(), refs.size(), false);
}

template <ReadItem... Ts>
[[nodiscard]] bool read_free_or_end(int unit, Ts&&... items) {
  const std::array<Item, sizeof...(Ts)> refs{read_item(static_cast<Ts&&>(items))...};
  return detail::read_free(unit, refs.data(), refs.size(), true);
}

// Writes integers, texts and runs of integers as one free-format line.
template <WriteItem... Ts>
void write_free(int unit, const Ts&... items) {
  const std::array<Item, sizeof...(Ts)> refs{to_item(items)...};
  detail::write_free(unit, refs.data(), refs.size());
}

}  // namespace dtk
