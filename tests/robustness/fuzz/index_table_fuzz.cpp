// The reading of an index table, as Partix (and Calorix and Pluvix) read the calculator's "ms.spi",
// against the model of reference.h: the location number as the first free-format value, two lines
// passed, then rows of year, month and one value per run length to the end of the file, at most
// 2000 of them.
//
// Input: byte 0 picks the number of run lengths (the edges 0, 24 and 25 among them); the rest is
// the table.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folders.h"
#include "frame_check.h"
#include "fuzz_target.h"
#include "index_table.h"
#include "read_harness.h"
#include "reference.h"
#include "run_settings.h"
#include "runners.h"
#include "texts.h"

namespace dtk::fuzz {

namespace {

using reference::ItemSpec;
using testing::violation;

constexpr std::int32_t kRows = 2000;

struct ModelTable {
  std::int32_t location = 0;
  std::vector<reference::Values> rows;
  reference::Message failure;
};

ModelTable model(std::string_view content, std::int32_t run_count) {
  ModelTable t;
  const reference::Lines lines = reference::split_lines(content);
  reference::Cursor cur{&lines, 0};
  ItemSpec integer;
  std::vector<ItemSpec> head{integer};
  reference::Values v = reference::make_values(head, 0, 0.0f, ' ');
  if (reference::read_free(3, cur, head, false, v, t.failure) != reference::ReadEnd::done) return t;
  t.location = v.ints[0];
  static const std::vector<reference::Field> kSkip = reference::flatten("(4X)");
  for (int k = 0; k < 2; ++k) {
    if (reference::read_fields(3, cur, kSkip, {}, false, v, t.failure) != reference::ReadEnd::done) return t;
  }
  ItemSpec values;
  values.kind = ItemSpec::Kind::real;
  values.run = true;
  values.fixed_count = run_count;
  values.capacity = kMaxRunLengths;
  values.what = "Number of run lengths";
  const std::vector<ItemSpec> row{integer, integer, values};
  for (;;) {
    reference::Values r = reference::make_values(row, 0, 0.0f, ' ');
    const reference::ReadEnd e = reference::read_free(3, cur, row, true, r, t.failure);
    if (e != reference::ReadEnd::done) return t;
    t.rows.push_back(std::move(r));
    if (static_cast<std::int32_t>(t.rows.size()) > kRows) {
      t.failure = reference::limit("Number of index table rows", static_cast<std::int64_t>(t.rows.size()), kRows);
      t.rows.pop_back();
      return t;
    }
  }
}

}  // namespace

int index_table_reading(const std::uint8_t* data, std::size_t size) {
  static testing::ScratchFolder folder;
  static testing::Runner runner;
  static auto table = std::make_unique<IndexTable>();
  folder.enter();
  const std::uint8_t b0 = size > 0 ? data[0] : 0;
  const std::int32_t edges[] = {0, 1, 24, 25, -1, 3, 12, 6};
  const std::int32_t run_count = b0 < 200 ? b0 % 5 : edges[b0 % 8];
  const std::string_view content(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  testing::put_file("ms.spi", content);
  *table = IndexTable{};

  const testing::Outcome o = runner.run([&] { read_index_table("ms.spi", run_count, *table); });
  const ModelTable m = model(content, run_count);

  const std::string what = "index table with " + std::to_string(run_count) + " run lengths: ";
  const std::string frame = testing::frame_violation(o);
  if (!frame.empty()) violation(what + frame);
  const std::string err = testing::crlf(m.failure) + testing::kPause;
  if (o.err != err) violation(what + "standard error\n" + o.err + "expected\n" + err);
  if (!m.failure.empty()) return 0;  // the table is not used after a failure
  if (table->location != m.location) violation(what + "location " + std::to_string(table->location));
  if (table->rows != static_cast<std::int32_t>(m.rows.size())) {
    violation(what + std::to_string(table->rows) + " rows, expected " + std::to_string(m.rows.size()));
  }
  for (std::size_t r = 0; r < m.rows.size(); ++r) {
    reference::Values got;
    got.ints = {table->year[r], table->month[r]};
    got.reals.assign(table->values[r].begin(), table->values[r].end());
    const std::string diff = difference(got, m.rows[r]);
    if (!diff.empty()) violation(what + "row " + std::to_string(r + 1) + ": " + diff);
  }
  if (testing::read_file("ms.spi") != std::string(content)) violation(what + "the table file was changed");
  return 0;
}

}  // namespace dtk::fuzz
