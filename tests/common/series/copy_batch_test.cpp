// The copy batch file with the index run's texts.
#include "copy_batch.h"

#include <gtest/gtest.h>

#include <string>

#include "folders.h"
#include "program_test.h"
#include "runners.h"
#include "series_file.h"

namespace dtk::testing {
namespace {

TEST(CopyBatch, IndexRunTexts) {
  ScratchFolder folder;
  put_file("copycalcselect.bat", "");
  const std::int32_t lengths[] = {12, 1};
  // The run lengths 12 and 1 give the copy lines for spi12.ser and spi1.ser.
  Outcome r = run_in_process([&] { write_copy_batch("copy kobrast\\", "kobramund", series_names("spi"), lengths); });
  EXPECT_EQ(r.exit_code, 0);
  // Each source name is padded to 12 characters: "spi12.ser" has 3 trailing blanks and "spi1.ser"
  // has 4, so the target names line up.
  EXPECT_TRUE(same_bytes(get_file("copycalcselect.bat"),
                         crlf({"cd..", "copy kobrast\\spi12.ser   kobramund", "copy kobrast\\spi1.ser    kobramund", ":end"})));
}

}  // namespace
}  // namespace dtk::testing
