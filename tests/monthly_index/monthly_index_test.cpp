// Calorix and Pluvix's location extraction, in-process.
#include "monthly_index.h"

#include <gtest/gtest.h>

#include <string>

#include "folders.h"
#include "program_test.h"
#include "runners.h"
#include "text.h"

namespace dtk::testing {
namespace {

TEST(LocationColumn, InputWritesOnlyTheLastLocation) {
  ScratchFolder folder;
  put_file("tab_char.txt", "\t\r\n");
  put_file("tempmonthly.ser", crlf({"11 12", "2001 1 1.0 2.0", "2001 2 3.0 4.0"}));
  put_file("ms_temp.txt", "");
  Outcome r = run_in_process([&] {
    input(1, 2, 2, Text<30>("tempmonthly.ser"));
    input(2, 2, 2, Text<30>("tempmonthly.ser"));
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(get_file("ms_temp.txt"), crlf({"     12", "2001\t 1\t    2.0", "2001\t 2\t    4.0"})));
}

}  // namespace
}  // namespace dtk::testing
