// Field lists: parsing, and the walk against items on writes and reads.
#include "field_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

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
using Type = FieldEntry::Type;

TEST(FieldListParse, EntriesAndRestartPoint) {
  FieldList a("(I4,I2,10000F7.2)");
  ASSERT_EQ(a.entries().size(), 3u);
  EXPECT_EQ(a.entries()[2].type, Type::real);
  EXPECT_EQ(a.entries()[2].repeat, 10000);
  EXPECT_EQ(a.entries()[2].width, 7);
  EXPECT_EQ(a.entries()[2].decimals, 2);
  EXPECT_EQ(a.restart(), 0u);

  FieldList b("(2(A,I4))");
  ASSERT_EQ(b.entries().size(), 4u);
  EXPECT_EQ(b.entries()[0].type, Type::group_start);
  EXPECT_EQ(b.entries()[0].repeat, 2);
  EXPECT_EQ(b.entries()[0].partner, 3);
  EXPECT_EQ(b.restart(), 0u);

  FieldList c("(///,A,//)");
  ASSERT_EQ(c.entries().size(), 6u);
  EXPECT_EQ(c.entries()[3].type, Type::text);

  FieldList d("(6X,10000I7)");
  EXPECT_EQ(d.entries()[0].type, Type::skip);
  EXPECT_EQ(d.entries()[0].width, 6);

  FieldList e("(I4,2(I2),I3,3(I1))");
  EXPECT_EQ(e.restart(), 5u);  // the last group at the outer level

  for (const char* bad : {"I4", "(I4", "(Q4)", "(F7)", "(F7.7)", "(X)", "(I4)x"}) {
    EXPECT_THROW(FieldList{bad}, std::logic_error) << bad;
  }
}

// Writes the items to a file and returns its bytes.
template <class... Ts>
std::string written(const char* list, const Ts&... items) {
  ScratchFolder folder;
  put_file("out.txt", "old content that is longer than anything written here\r\n");
  const FieldList fl(list);
  scoped_output([&] {
    open_existing(1, "out.txt");
    write_fields(1, fl, items...);
    close_unit(1);
  });
  return get_file("out.txt");
}

TEST(WriteFields, WalkEndsAtTheNextDataFieldAfterTheLastItem) {
  EXPECT_EQ(written("(A,/)", "text"), "text\r\n\r\n");
  EXPECT_EQ(written("(///,A,//)", "x"), "\r\n\r\n\r\nx\r\n\r\n\r\n");
  EXPECT_EQ(written("(1X)"), "\r\n");
  EXPECT_EQ(written("(A,I2,4X,A)", "Month:", 7, "name"), "Month: 7    name\r\n");
  EXPECT_EQ(written("(2(A,I4))", "Calibration period: ", 1961, "-", 1990), "Calibration period: 1961-1990\r\n");
  EXPECT_EQ(written("(A,I4,A,I4)", "Calibration period:", 1961, "-", 1990), "Calibration period:1961-1990\r\n");
  EXPECT_EQ(written("(3I6)", 12, 1961, 2000), "    12  1961  2000\r\n");
  EXPECT_EQ(written("(3I6,F6.2)", 12, 1961, 1990, 0.3f), "    12  1961  1990  0.30\r\n");
  // Skipped columns never lengthen a line by themselves.
  EXPECT_EQ(written("(I2,4X)", 5), " 5\r\n");
}

TEST(WriteFields, ItemsLeftAtTheEndRestartTheList) {
  std::array<std::int32_t, 23> v{};
  for (int k = 0; k < 23; ++k) v[static_cast<std::size_t>(k)] = k % 10;
  const std::int32_t n = 23;
  EXPECT_EQ(written("(20I2)", run(std::span(v), n)),
            " 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9\r\n 0 1 2\r\n");
  const std::int32_t n21 = 21;
  EXPECT_EQ(written("(20I2)", run(std::span(v), n21)), " 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9\r\n 0\r\n");
  // With a group at the outer level the walk restarts there, with its repeat count.
  EXPECT_EQ(written("(2(A,I4))", "a", 1, "b", 2, "c", 3), "a   1b   2\r\nc   3\r\n");
  EXPECT_EQ(written("(I1,2(I2))", 1, 2, 3, 4, 5, 6), "1 2 3\r\n 4 5\r\n 6\r\n");
}

TEST(WriteFields, RunsAndColumns) {
  float table[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  const std::int32_t rows = 3;
  EXPECT_EQ(written("(I4,I2,10000F7.2)", 1961, 12, column(&table[0][1], 4, rows, 3)),
            "196112   2.00   6.00  10.00\r\n");
  std::array<std::int32_t, 4> numbers{11, 12, 13, 14};
  const std::int32_t zero = 0;
  EXPECT_EQ(written("(6X,10000I7)", run(std::span(numbers), zero)), "\r\n");
  const std::int32_t two = 2;
  EXPECT_EQ(written("(6X,10000I7)", run(std::span(numbers), two)), "           11     12\r\n");
}

TEST(WriteFields, TextFields) {
  Text<12> name("ti12.ser");
  EXPECT_EQ(written("(5A)", "copy durvan\\", name, "durmiken"), "copy durvan\\ti12.ser    durmiken\r\n");
  Text<3> abc("abc");
  EXPECT_EQ(written("(A2)", abc), "ab\r\n");
  EXPECT_EQ(written("(A5)", abc), "  abc\r\n");
}

TEST(WriteFields, RunBeyondItsTableIsALimitFailure) {
  ScratchFolder folder;
  put_file("out.txt", "");
  std::array<float, 3> v{};
  const std::int32_t n = 4;
  try {
    scoped_output([&] {
      open_existing(1, "out.txt");
      write_fields(1, FieldList("(10F7.2)"), run(std::span(v), n, "Number of locations"));
    });
    FAIL() << "no failure";
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::limit);
    EXPECT_EQ(e.failure().text, "Number of locations 4 exceeds the capacity of 3.");
  }
}

class ReadFields : public ::testing::Test {
 protected:
  ScratchFolder folder_;
};

TEST_F(ReadFields, ShortLinesReadAsBlanksAndTheRestIsDropped) {
  put_file("in.txt", "    12  19\r\nnext line\r\n");
  std::int32_t a = -1, b = -1, c = -1;
  Text<4> rest;
  scoped_output([&] {
    open_existing(1, "in.txt");
    read_fields(1, FieldList("(3I6)"), a, b, c);
    read_fields(1, FieldList("(A)"), rest);
  });
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 19);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(rest.view(), "next");
}

TEST_F(ReadFields, CountFilledByTheSameRead) {
  put_file("spi.par", "  1961  1990  3  1  3\r\n");
  std::int32_t cb = 0, ce = 0, n = 0;
  std::array<std::int32_t, 30> lengths{};
  lengths.fill(-1);
  scoped_output([&] {
    open_existing(1, "spi.par");
    read_fields(1, FieldList("(2I6,100I3)"), cb, ce, n, run(std::span(lengths), counted_by(n), "Number of run lengths"));
  });
  EXPECT_EQ(cb, 1961);
  EXPECT_EQ(ce, 1990);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(lengths[0], 1);
  EXPECT_EQ(lengths[1], 3);
  EXPECT_EQ(lengths[2], 0);  // missing from the short line: blanks
  EXPECT_EQ(lengths[3], -1);
}

TEST_F(ReadFields, TextFieldsAndSkips) {
  put_file("in.txt", "Calibration period: 1961-1990\r\nno\r\n\r\n");
  Text<40> header;
  Text<1> answer("x");
  Text<1> empty("x");
  scoped_output([&] {
    open_existing(1, "in.txt");
    read_fields(1, FieldList("(A)"), header);
    read_fields(1, FieldList("(A)"), answer);
    read_fields(1, FieldList("(A)"), empty);
  });
  EXPECT_EQ(header.view(), "Calibration period: 1961-1990           ");
  EXPECT_EQ(answer.view(), "n");
  EXPECT_EQ(empty.view(), " ");
}

TEST_F(ReadFields, EndOfFileResultOrFailure) {
  put_file("in.txt", "1961\r\n1962");
  std::int32_t year = 0;
  bool first = false, second = false, third = true;
  scoped_output([&] {
    open_existing(1, "in.txt");
    first = read_fields_or_end(1, FieldList("(I4)"), year);
    second = read_fields_or_end(1, FieldList("(I4)"), year);
    third = read_fields_or_end(1, FieldList("(I4)"), year);
  });
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_FALSE(third);
  EXPECT_EQ(year, 1962);
  try {
    scoped_output([&] {
      open_existing(1, "in.txt");
      read_fields(1, FieldList("(4X)"));
      read_fields(1, FieldList("(4X)"));
      read_fields(1, FieldList("(4X)"));
    });
    FAIL() << "no failure";
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::end_of_file);
    EXPECT_EQ(e.failure().unit, 1);
  }
}

TEST_F(ReadFields, ItemsFilledBeforeTheEndKeepTheirValues) {
  put_file("in.txt", " 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2\r\n");
  std::array<std::int32_t, 23> v{};
  v.fill(-1);
  const std::int32_t n = 23;
  bool done = true;
  scoped_output([&] {
    open_existing(3, "in.txt");
    done = read_fields_or_end(3, FieldList("(20I2)"), run(std::span(v), n));
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(v[19], 2);
  EXPECT_EQ(v[20], -1);
}

TEST_F(ReadFields, MalformedFieldsFail) {
  struct Case {
    const char* line;
    const char* list;
    FailureKind kind;
    std::string value;
  } cases[] = {
      {"19a1", "(I4)", FailureKind::invalid_character, "a"},
      {"  1,5  ", "(F7.2)", FailureKind::invalid_character, ","},
      {"9999999999", "(I10)", FailureKind::integer_range, "9999999999"},
      {"   1E41", "(F7.2)", FailureKind::real_range, "   1E41"},  // 1e39 after the implied decimals
      {"1E41", "(F7.2)", FailureKind::real_range, "1E41   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    put_file("in.txt", std::string(c.line) + "\r\n");
    std::int32_t i = 0;
    float r = 0;
    try {
      scoped_output([&] {
        open_existing(2, "in.txt");
        if (c.list[1] == 'I') read_fields(2, FieldList(c.list), i);
        else read_fields(2, FieldList(c.list), r);
      });
      ADD_FAILURE() << "no failure";
    } catch (const RunFailure& e) {
      EXPECT_EQ(e.failure().kind, c.kind);
      EXPECT_EQ(e.failure().unit, 2);
      EXPECT_EQ(e.failure().value, c.value);
    }
  }
}

TEST_F(ReadFields, ValuesWrittenWithF72ReadBackUnchanged) {
  put_file("in.txt", "1961 1 -99.00  -1.64-NaN      0.13\r\n");
  std::int32_t year = 0, month = 0;
  std::array<float, 4> v{};
  const std::int32_t n = 4;
  std::string out;
  scoped_output([&] {
    open_existing(1, "in.txt");
    read_fields(1, FieldList("(I4,I2,10000F7.2)"), year, month, run(std::span(v), n));
    close_unit(1);
    open_existing(1, "in.txt");
    write_fields(1, FieldList("(I4,I2,10000F7.2)"), year, month, run(std::span(v), n));
  });
  EXPECT_EQ(get_file("in.txt"), "1961 1 -99.00  -1.64-NaN      0.13\r\n");
  EXPECT_EQ(v[1], -1.64f);
  EXPECT_TRUE(std::isnan(v[2]) && std::signbit(v[2]));
}

}  // namespace
}  // namespace dtk

namespace dtk {
namespace {

// Values carried as text come out exactly as values read into reals and written again, and fail
// where those fail: random rows of well-formed, odd and malformed fields.
TEST(RealTexts, SameAsReadingAndWritingReals) {
  ScratchFolder folder;
  std::mt19937 rng(4711);
  const char* pieces[] = {"  12.50", "  -1.25", "   0.00", "  -0.00", "-999.99", "9999.99", "   1250", " 1.5E+2",
                          "  -Inf ", "-NaN   ", "    .50", "  00.50", "  1.5  ", "       ", "  1,50 ", "  12.5x",
                          "  1E40 ", "   -.01", "  0.005", " +12.50"};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(pieces)) - 1);
  std::uniform_int_distribution<int> width(0, 12);
  const FieldList in("(6X,10000F7.2)");
  const FieldList out("(I4,I2,10000F7.2)");
  for (int n = 0; n < 3000; ++n) {
    std::string line = "1961 1";
    const int fields = width(rng);
    for (int k = 0; k < fields; ++k) line += pieces[pick(rng)];
    if (n % 7 == 0 && !line.empty()) line.resize(line.size() - static_cast<std::size_t>(n % 5));  // a short line
    const std::int32_t count = 12;
    auto outcome = [&](bool as_text) {
      put_file("in.ser", line + "\r\n");
      put_file("out.ser", "");
      std::array<float, 12> values{};
      std::array<char, 12 * 7> texts{};
      try {
        scoped_output([&] {
          open_existing(1, "in.ser");
          open_existing(2, "out.ser");
          if (as_text) {
            read_fields(1, in, real_texts(texts, 7, count));
            write_fields(2, out, 1961, 1, real_texts(texts, 7, count));
          } else {
            read_fields(1, in, run(values, count));
            write_fields(2, out, 1961, 1, run(values, count));
          }
        });
      } catch (const RunFailure& e) {
        return "failure " + failure_lines(e.failure()).front();
      }
      return get_file("out.ser");
    };
    ASSERT_EQ(outcome(true), outcome(false)) << line;
  }
}

}  // namespace
}  // namespace dtk
