// The copy batch file "copycalcselect.bat".
#include "copy_batch.h"

#include "record_io.h"

namespace dtk {

void write_copy_batch(std::string_view work_text, std::string_view select_text, const SeriesNames& names,
                      std::span<const std::int32_t> run_lengths) {
  static const FieldList kLine("(A)");
  static const FieldList kCopyLine("(5A)");
  constexpr int kBatchUnit = 1;
  // Checking every length before the open leaves the file untouched when one is out of range, and
  // keeps k - 1 from 0 to 23.
  for (std::int32_t k : run_lengths) check_run_length(k);
  // The file must already exist; the close cuts off old text past the last line written.
  open_existing(kBatchUnit, "copycalcselect.bat");
  write_fields(kBatchUnit, kLine, "cd..");
  for (std::int32_t k : run_lengths) {
    write_fields(kBatchUnit, kCopyLine, work_text, names[static_cast<std::size_t>(k - 1)], select_text);
  }
  write_fields(kBatchUnit, kLine, ":end");
  close_unit(kBatchUnit);
}

}  // namespace dtk
