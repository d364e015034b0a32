// Items: what a read may fill and how a run takes its count. What must not compile is checked when
// this file compiles, each refusal beside the accepted call it differs from.
#include "items.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "folders.h"
#include "record_io.h"
#include "runners.h"

namespace dtk {
namespace {

template <class... Ts>
concept FieldsRead = requires(const FieldList& list, Ts&&... items) { read_fields(1, list, static_cast<Ts&&>(items)...); };
template <class... Ts>
concept FreeRead = requires(Ts&&... items) { read_free(1, static_cast<Ts&&>(items)...); };
template <class... Ts>
concept FieldsWritten = requires(const FieldList& list, const Ts&... items) { write_fields(1, list, items...); };

using Table = std::array<std::int32_t, 4>;
using RunOverTable = decltype(run(std::declval<Table&>(), 2));
using RunOverConstTable = decltype(run(std::declval<const Table&>(), 2));
using ColumnOfConst = decltype(column(std::declval<const float*>(), 3, 2, 6));

// A read fills integers, reals, texts and runs over tables it may change...
static_assert(FieldsRead<std::int32_t&, float&, Text<12>&, RunOverTable>);
static_assert(FreeRead<std::int32_t&, float&, RunOverTable>);
// ...never a constant (reading into one would write read-only memory), a temporary, a literal or a
// run over a constant table.
static_assert(!FieldsRead<const std::int32_t&>);
static_assert(!FieldsRead<const float&>);
static_assert(!FieldsRead<const Text<12>&>);
static_assert(!FieldsRead<std::int32_t>);
static_assert(!FieldsRead<const char (&)[4]>);
static_assert(!FieldsRead<RunOverConstTable>);
static_assert(!FieldsRead<ColumnOfConst>);
static_assert(!FreeRead<const std::int32_t&>);
static_assert(!FreeRead<RunOverConstTable>);
// A write takes all of them.
static_assert(FieldsWritten<std::int32_t, float, Text<12>, char[4], RunOverTable, RunOverConstTable, ColumnOfConst>);

// A count that the read fills later is made only from its variable, never from a temporary.
template <class T>
concept CountedByWorks = requires(T&& count) { counted_by(static_cast<T&&>(count)); };
template <class T>
concept RunCountedBy = requires(Table& table, T&& count) { run(table, CountedBy(static_cast<T&&>(count))); };
static_assert(CountedByWorks<std::int32_t&> && CountedByWorks<const std::int32_t&>);
static_assert(!CountedByWorks<std::int32_t> && !CountedByWorks<std::int32_t&&>);
static_assert(RunCountedBy<std::int32_t&>);
static_assert(!RunCountedBy<std::int32_t>);

// A count is taken when the run is made, unless the run is counted_by a variable: then it is read
// when the write reaches the run.
TEST(Items, CountTakenWhenTheRunIsMadeOrCountedByAVariable) {
  testing::ScratchFolder folder;
  testing::put_file("out.txt", "");
  std::array<std::int32_t, 4> values{1, 2, 3, 4};
  std::int32_t n = 2;
  const dtk::Run fixed = run(values, n);
  const dtk::Run late = run(values, counted_by(n));
  n = 3;
  testing::scoped_output([&] {
    open_existing(1, "out.txt");
    write_fields(1, FieldList("(4I2)"), fixed);
    write_fields(1, FieldList("(4I2)"), late);
  });
  EXPECT_EQ(testing::get_file("out.txt"), " 1 2\r\n 1 2 3\r\n");
}

}  // namespace
}  // namespace dtk
