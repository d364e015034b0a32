// Free format: separators, null values, "/", repeats, continuation, failures, and the write rules.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "failure.h"
#include "folders.h"
#include "record_io.h"
#include "runners.h"

namespace dtk {
namespace {

using testing::get_file;
using testing::put_file;
using testing::scoped_output;
using testing::ScratchFolder;

class FreeFormat : public ::testing::Test {
 protected:
  // Reads integers from a file holding `text` into a, b, c (which start at -1).
  void read3(const std::string& text) {
    put_file("in.txt", text);
    // Resetting all three to -1 before each read lets a case tell an item the read never assigned
    // (null value, slash or too few values) from one it read; each -1 in the tables below means
    // "left as it was".
    a = b = c = -1;
    scoped_output([&] {
      open_existing(1, "in.txt");
      read_free(1, a, b, c);
    });
  }
  // The failure that reading `text` into one integer (or real) causes.
  Failure failure_of(const std::string& text, bool real = false) {
    put_file("in.txt", text);
    // The read is expected to throw RunFailure, whose Failure is returned; if it succeeds,
    // ADD_FAILURE records a nonfatal failure and an empty Failure is returned, so the caller's
    // checks on it fail as well.
    try {
      scoped_output([&] {
        // Unit 4 rather than 1 lets the Failures test check that the Failure records the unit it
        // came from.
        open_existing(4, "in.txt");
        std::int32_t i = 0;
        float r = 0;
        if (real) read_free(4, r);
        else read_free(4, i);
      });
    } catch (const RunFailure& e) {
      return e.failure();
    }
    ADD_FAILURE() << "no failure for " << text;
    return {};
  }
  ScratchFolder folder_;
  std::int32_t a = -1, b = -1, c = -1;
};

// Worked cases: "2*7 8" repeats 7 into a and b; "2* 8" repeats a null, so a and b stay -1; "1 / 9"
// stops at the slash and drops 9; blank lines are skipped and a fourth value is ignored; "1," then
// ",3" across lines leaves only b null; input without a final line end still reads.
TEST_F(FreeFormat, ValuesNullsAndSlash) {
  struct Case {
    const char* text;
    std::int32_t a, b, c;
  } cases[] = {
      {"1 2 3\r\n", 1, 2, 3},
      {"1\t2,3\r\n", 1, 2, 3},
      {"\r\n   \r\n42 17 9 8\r\n", 42, 17, 9},
      {",5 6\r\n", -1, 5, 6},
      {"3,,4\r\n", 3, -1, 4},
      {"2*7 8\r\n", 7, 7, 8},
      {"2* 8\r\n", -1, -1, 8},
      {"1 / 9\r\n", 1, -1, -1},
      {"1\r\n2\r\n\r\n3\r\n", 1, 2, 3},
      {"1,\r\n,3\r\n", 1, -1, 3},
      {"5 , 6 , 7", 5, 6, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    read3(k.text);
    EXPECT_EQ(a, k.a);
    EXPECT_EQ(b, k.b);
    EXPECT_EQ(c, k.c);
  }
}

// The first read takes 42 and drops the rest of its line, so 17 is never read and the second read
// starts at 5.
TEST_F(FreeFormat, NextReadBeginsWithTheNextLine) {
  put_file("in.txt", "42 17\r\n5\r\n");
  std::int32_t x = 0, y = 0;
  scoped_output([&] {
    open_existing(1, "in.txt");
    read_free(1, x);
    read_free(1, y);
  });
  EXPECT_EQ(x, 42);
  EXPECT_EQ(y, 5);
}

TEST_F(FreeFormat, Reals) {
  // The comma separates values, so "1,5" gives 1 and 5; "1.5+2" is read as 1.5 with exponent +2,
  // giving 150, and the signs of -Inf and -NaN are kept.
  put_file("in.txt", "1,5 1.5+2 -Inf -NaN 12\r\n");
  std::array<float, 5> v{};
  const std::int32_t n = 5;
  scoped_output([&] {
    open_existing(1, "in.txt");
    read_free(1, run(std::span(v), n));
  });
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 5.0f);
  EXPECT_EQ(v[2], 150.0f);
  EXPECT_TRUE(std::isinf(v[3]) && v[3] < 0);
  EXPECT_TRUE(std::isnan(v[4]) && std::signbit(v[4]));
}

// Unlike read_free, read_free_or_end reports end of file by returning false and keeps the items
// filled before it; read_free raises end_of_file even when the file holds only blank lines.
TEST_F(FreeFormat, EndOfFileResultKeepsFilledItems) {
  put_file("in.txt", "7 8");
  bool done = true;
  scoped_output([&] {
    open_existing(1, "in.txt");
    done = read_free_or_end(1, a, b, c);
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(failure_of("").kind, FailureKind::end_of_file);
  EXPECT_EQ(failure_of("\r\n  \r\n").kind, FailureKind::end_of_file);
}

TEST_F(FreeFormat, Failures) {
  // Position 2 is the zero-based index of 'a', and the stored line has no line end.
  Failure f = failure_of("12a\r\n");
  EXPECT_EQ(f.kind, FailureKind::invalid_character);
  EXPECT_EQ(f.value, "a");
  EXPECT_EQ(f.position, 2u);
  EXPECT_EQ(f.line, "12a");
  EXPECT_EQ(f.unit, 4);
  // An integer read rejects '.' and 'E' as invalid characters rather than converting.
  EXPECT_EQ(failure_of("12.5\r\n").kind, FailureKind::invalid_character);
  EXPECT_EQ(failure_of("1E3\r\n").value, "E");
  EXPECT_EQ(failure_of("abc\r\n", true).kind, FailureKind::invalid_character);
  // Quoted numbers are rejected with either quote, and also after a repeat count.
  EXPECT_EQ(failure_of("'5'\r\n").kind, FailureKind::quoted_number);
  EXPECT_EQ(failure_of("2*\"5\"\r\n").kind, FailureKind::quoted_number);
  // A zero count is a repeat_count failure, and the recorded line keeps its leading spaces.
  f = failure_of("  0*5\r\n");
  EXPECT_EQ(f.kind, FailureKind::repeat_count);
  EXPECT_EQ(f.line, "  0*5");
  // A missing count or a field of asterisks is a repeat_count failure, while a non-digit count or
  // an asterisk after the value is an invalid character.
  EXPECT_EQ(failure_of("*5\r\n").kind, FailureKind::repeat_count);
  EXPECT_EQ(failure_of("*******\r\n").kind, FailureKind::repeat_count);
  EXPECT_EQ(failure_of("a*5\r\n").kind, FailureKind::invalid_character);
  EXPECT_EQ(failure_of("12*******\r\n", true).kind, FailureKind::repeat_count);  // asterisks after a month
  EXPECT_EQ(failure_of("2*5*\r\n").kind, FailureKind::invalid_character);
  // Overflowing int32 gives integer_range, and 1E39 overflows float to give real_range; each
  // reports the whole token.
  f = failure_of("99999999999\r\n");
  EXPECT_EQ(f.kind, FailureKind::integer_range);
  EXPECT_EQ(f.value, "99999999999");
  f = failure_of("1E39\r\n", true);
  EXPECT_EQ(f.kind, FailureKind::real_range);
  EXPECT_EQ(f.value, "1E39");
}

// Each call makes its own scratch folder and writes to an empty out.txt, so plain TESTs can use it
// without the fixture.
template <class... Ts>
std::string free_line(const Ts&... items) {
  ScratchFolder folder;
  put_file("out.txt", "");
  scoped_output([&] {
    open_existing(1, "out.txt");
    write_free(1, items...);
  });
  return get_file("out.txt");
}

// Lines start with one space and end with "\r\n"; texts are joined as given, so "-bc " then 1961
// gives two spaces, and a run of zero items writes nothing.
TEST(WriteFree, IntegersAndTexts) {
  EXPECT_EQ(free_line(0), " 0\r\n");
  EXPECT_EQ(free_line(12), " 12\r\n");
  EXPECT_EQ(free_line(-5), " -5\r\n");
  std::array<std::int32_t, 2> lengths{1, 3};
  const std::int32_t n = 2;
  EXPECT_EQ(free_line("Quantor.exe -bc ", 1961, " -ec ", 1990, run(std::span(lengths), n), " <MS_precip.txt >MS.spi"),
            " Quantor.exe -bc  1961  -ec  1990 1 3  <MS_precip.txt >MS.spi\r\n");
  const std::int32_t none = 0;
  EXPECT_EQ(free_line("Quantor.exe -bc ", 1961, " -ec ", 1990, run(std::span(lengths), none), " <MS_precip.txt >MS.spi"),
            " Quantor.exe -bc  1961  -ec  1990  <MS_precip.txt >MS.spi\r\n");
  EXPECT_EQ(free_line("ab", "cd "), " abcd \r\n");
}

}  // namespace
}  // namespace dtk

namespace dtk {
namespace {

// Checked reals fail exactly where kept ones would, and leave the items around them as a read of
// kept reals does.
TEST(CheckedReals, FailLikeKeptReals) {
  // Each line is read twice, once as checked reals and once into a kept array, and the two
  // outcomes must match.
  testing::ScratchFolder folder;
  const char* lines[] = {"1961 1 1.5 -2.25 12 1E39 7\r\n", "1961 1 1.5 2,5 x 7\r\n", "1961 1 1.5 ******* 3 7\r\n",
                         "1961 1 1.5 1.5+2 -Inf NaN 7\r\n", "1961 1 1.5 2.5\r\n\r\n 3 7\r\n",
                         "1961 1 1.5 2.5x 3 7\r\n", "1961 1 -12.5 0-5 3\t7\r\n"};
  for (const char* text : lines) {
    SCOPED_TRACE(text);
    testing::put_file("in.txt", text);
    auto outcome = [&](bool checked) {
      std::int32_t year = 0, month = 0;
      std::array<float, 4> kept{};
      float last = 0;
      const std::int32_t three = 3;
      try {
        testing::scoped_output([&] {
          open_existing(1, "in.txt");
          if (checked) read_free(1, year, month, checked_reals(three), last);
          else read_free(1, year, month, run(kept, three), last);
        });
      } catch (const RunFailure& e) {
        // The outcome string holds the failure kind, position and value, or else year, month and
        // last, so any difference in where a failure happens or in the items around the reals
        // shows up; the kept array itself is not compared.
        return std::string("failure ") + std::to_string(static_cast<int>(e.failure().kind)) + " at " +
               std::to_string(e.failure().position) + " " + e.failure().value;
      }
      return "read " + std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(last);
    };
    EXPECT_EQ(outcome(true), outcome(false));
  }
}

}  // namespace
}  // namespace dtk
