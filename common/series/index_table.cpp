#include "index_table.h"

#include "failure.h"
#include "record_io.h"

namespace dtk {

namespace {

constexpr int kTableUnit = 3;
const FieldList kSkip("(4X)");

}  // namespace

void read_index_table(std::string_view name, std::int32_t run_count, IndexTable& table) {
  open_existing(kTableUnit, name);
  read_free(kTableUnit, table.location);
  read_fields(kTableUnit, kSkip);
  read_fields(kTableUnit, kSkip);
  std::int32_t row = 0;
  for (;;) {
    const auto r = static_cast<std::size_t>(row);
    if (!read_free_or_end(kTableUnit, table.year[r], table.month[r],
                          run(table.values[r], run_count, "Number of run lengths"))) {
      break;
    }
    ++row;
    check_capacity("Number of index table rows", row, kMaxRecords);
  }
  table.rows = row;
  close_unit(kTableUnit);
}

}  // namespace dtk
