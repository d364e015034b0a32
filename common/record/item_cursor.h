// Hands out the items of one read or write one by one, element runs element by element. The count of
// a run that is counted_by a variable is read when the cursor reaches the run, so the same read may
// have filled it.
// Internal to the record library.
#pragma once

#include <cstdint>
#include <string>

#include "failure.h"
#include "items.h"

namespace dtk::detail {

struct Element {
  ItemKind kind;
  char* ptr;
  std::size_t length;
};

class ItemCursor {
 public:
  ItemCursor(const Item* items, std::size_t n) : items_(items), n_(n) {}

  bool has_next() {
    while (index_ < n_) {
      const Item& it = items_[index_];
      if (!it.is_run) return true;
      if (count_ < 0) {
        const std::int64_t c = it.counted_by != nullptr ? *it.counted_by : it.count;
        if (c > it.capacity) check_capacity(it.what, c, it.capacity);
        count_ = c < 0 ? 0 : c;
      }
      if (element_ < count_) return true;
      ++index_;
      element_ = 0;
      count_ = -1;
    }
    return false;
  }

  // Call only after has_next() returned true.
  Element next() {
    const Item& it = items_[index_];
    Element e{it.kind, static_cast<char*>(it.base), it.length};
    if (it.is_run) {
      e.ptr += it.stride * element_;
      ++element_;
    } else {
      ++index_;
    }
    ++taken_;
    return e;
  }

  // After has_next(): when the current item is a run, the elements of it still to come, at most
  // `limit`, as a block of `stride`-spaced elements starting at `first`; 0 for a single item.
  std::int64_t run_block(std::int64_t limit, Element& first, std::ptrdiff_t& stride) const {
    const Item& it = items_[index_];
    if (!it.is_run) return 0;
    first = Element{it.kind, static_cast<char*>(it.base) + it.stride * element_, it.length};
    stride = it.stride;
    const std::int64_t left = count_ - element_;
    return left < limit ? left : limit;
  }
  // Passes over n elements of the current run (n from run_block).
  void skip_elements(std::int64_t n) {
    element_ += n;
    taken_ += n;
  }

  std::int64_t taken() const { return taken_; }

 private:
  const Item* items_;
  std::size_t n_;
  std::size_t index_ = 0;
  std::int64_t element_ = 0;
  std::int64_t count_ = -1;
  std::int64_t taken_ = 0;
};

}  // namespace dtk::detail
