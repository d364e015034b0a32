// The widest records of the toolkit and far longer lines through the field lists and free format:
// a monthly row and a location-number record of 10,000 locations (70,006 characters), 80,004
// characters under (4X,10000I8), free-format lines of 10,000 values up to megabytes long, from a
// file and from standard input; and runs exactly at and one beyond their tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "field_list.h"
#include "folders.h"
#include "record_io.h"
#include "runners.h"
#include "texts.h"

namespace dtk::testing {
namespace {

constexpr std::int32_t kLocations = 10000;

// Field text of value k in F7.2: "-100.00" to "  99.99".
std::string field_of(int k) { return f72(k % 20000 - 10000); }

std::string i_field(std::int64_t v, std::size_t w) {
  std::string s = std::to_string(v);
  return std::string(w - s.size(), ' ') + s;
}

class LongLines : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  Runner runner_;

  void expect_normal_end(const Outcome& o) {
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.err, kPause);
  }
};

TEST_F(LongLines, MonthlyRowOfTenThousandLocations) {
  std::string row = "1961 7";
  for (int k = 0; k < kLocations; ++k) row += field_of(k * 7919);
  ASSERT_EQ(row.size(), 70006u);
  put_file("in.ser", row + "\r\n" + row + "\r\n");
  put_file("out.ser", std::string(200000, 'o'));

  static const FieldList kRowOut("(I4,I2,10000F7.2)");
  static const FieldList kRowIn("(6X,10000F7.2)");
  std::vector<float> a(kLocations), b(kLocations);
  std::int32_t year = 0, month = 0;
  const Outcome o = runner_.run([&] {
    open_existing(1, "in.ser");
    read_fields(1, kRowOut, year, month, run(a, kLocations));
    read_fields(1, kRowIn, run(b, kLocations));
    open_existing(2, "out.ser");
    write_fields(2, kRowOut, year, month, run(a, kLocations));
    write_fields(2, kRowOut, year, month, run(b, kLocations));
  });
  expect_normal_end(o);
  EXPECT_EQ(year, 1961);
  EXPECT_EQ(month, 7);
  for (int k = 0; k < kLocations; ++k) {
    ASSERT_EQ(a[k], static_cast<float>(std::strtod(field_of(k * 7919).c_str(), nullptr))) << "location " << k + 1;
    ASSERT_EQ(b[k], a[k]) << "location " << k + 1;
  }
  EXPECT_TRUE(read_file("out.ser") == row + "\r\n" + row + "\r\n");
}

TEST_F(LongLines, LocationNumberRecords) {
  struct Case {
    const char* list;
    std::size_t skip, width, length;
  };
  for (const Case& c : {Case{"(6X,10000I7)", 6, 7, 70006}, Case{"(4X,10000I7)", 4, 7, 70004},
                        Case{"(4X,10000I8)", 4, 8, 80004}}) {
    SCOPED_TRACE(c.list);
    std::string record(c.skip, ' ');
    for (int k = 0; k < kLocations; ++k) record += i_field(c.width == 8 ? 9000000 + k * 97 : 100000 + k * 89, c.width);
    ASSERT_EQ(record.size(), c.length);
    put_file("numbers.dat", record + "\r\n");
    const FieldList list(c.list);
    std::vector<std::int32_t> numbers(kLocations);
    const Outcome o = runner_.run([&] {
      open_existing(1, "numbers.dat");
      read_fields(1, list, run(numbers, kLocations));
      close_unit(1);
      open_existing(1, "numbers.dat");
      write_fields(1, list, run(numbers, kLocations));
    });
    expect_normal_end(o);
    EXPECT_EQ(numbers[0], c.width == 8 ? 9000000 : 100000);
    EXPECT_EQ(numbers[kLocations - 1], c.width == 8 ? 9000000 + 9999 * 97 : 100000 + 9999 * 89);
    // Skipped columns at the start are written as blanks under the numbers beyond them.
    EXPECT_TRUE(read_file("numbers.dat") == record + "\r\n");
  }
}

TEST_F(LongLines, FreeFormatLinesOfTenThousandValues) {
  // Tight, and with 800 blanks and a tab before every value: an 8-megabyte line.
  for (std::size_t gap : {std::size_t{1}, std::size_t{800}}) {
    SCOPED_TRACE("gap " + std::to_string(gap));
    std::string line = "1961 12";
    std::vector<float> expected;
    for (int k = 0; k < kLocations; ++k) {
      std::string v = field_of(k * 31);
      v.erase(0, v.find_first_not_of(' '));
      line += std::string(gap, ' ') + (gap > 1 ? "\t" : "") + v;
      expected.push_back(static_cast<float>(std::strtod(v.c_str(), nullptr)));
    }
    const std::string content = line + "\r\n" + "1962 1 5.5\r\n";
    put_file("monthly.ser", content);
    for (bool from_console : {false, true}) {
      SCOPED_TRACE(from_console ? "standard input" : "file");
      std::vector<float> values(kLocations, -1.0f);
      std::int32_t year = 0, month = 0, next_year = 0;
      const int unit = from_console ? kStdin : 1;
      const Outcome o = runner_.run(
          [&] {
            if (!from_console) open_existing(1, "monthly.ser");
            read_free(unit, year, month, run(values, kLocations));
            read_free(unit, next_year);
          },
          from_console ? content : "");
      expect_normal_end(o);
      EXPECT_EQ(year, 1961);
      EXPECT_EQ(month, 12);
      EXPECT_EQ(next_year, 1962);
      EXPECT_TRUE(values == expected);
    }
  }
}

TEST_F(LongLines, TextFromTheStartOfAVeryLongLine) {
  // (A) takes the first 40 characters of a 10-megabyte line; the next read begins with the next line.
  std::string huge(10 << 20, 'x');
  huge.replace(0, 40, "Calibration period: 1961-1990           ");
  put_file("header.ser", huge + "\r\n" + "  1961\r\n");
  static const FieldList kText("(A)");
  static const FieldList kYear("(I6)");
  Text<40> header;
  std::int32_t year = 0;
  const Outcome o = runner_.run([&] {
    open_existing(1, "header.ser");
    read_fields(1, kText, header);
    read_fields(1, kYear, year);
  });
  expect_normal_end(o);
  EXPECT_EQ(header.view(), "Calibration period: 1961-1990           ");
  EXPECT_EQ(year, 1961);
}

TEST_F(LongLines, WritingAtThePlaceAfterLongLines) {
  const std::string first(70006, '1'), second(300000, '2');
  put_file("rw.dat", first + "\r\n" + second + "\r\n" + std::string(500000, '3') + "\r\n");
  static const FieldList kSkip("(4X)");
  static const FieldList kText("(A)");
  const Outcome o = runner_.run([&] {
    open_existing(1, "rw.dat");
    read_fields(1, kSkip);
    read_fields(1, kSkip);
    write_fields(1, kText, "third");
  });
  expect_normal_end(o);
  EXPECT_TRUE(read_file("rw.dat") == first + "\r\n" + second + "\r\nthird\r\n");
}

TEST_F(LongLines, RunsAtAndBeyondTheirTables) {
  // Exactly at the table the line goes out; one beyond, the limit failure comes before a single
  // character of the line is put out, so the older content stays.
  static const FieldList kRow("(I4,I2,10000F7.2)");
  std::vector<float> values(kLocations, 1.5f);
  for (std::int32_t count : {kLocations, kLocations + 1}) {
    SCOPED_TRACE(count);
    put_file("out.ser", "older content\r\n");
    const std::int32_t year = 1961, month = 1;
    const Outcome o = runner_.run([&] {
      open_existing(2, "out.ser");
      write_fields(2, kRow, year, month, run(values, count, "Number of locations"));
    });
    if (count == kLocations) {
      expect_normal_end(o);
      EXPECT_EQ(read_file("out.ser")->size(), 70006u + 2);
    } else {
      EXPECT_EQ(o.exit_code, 16);
      EXPECT_EQ(o.err, "Number of locations 10001 exceeds the capacity of 10000.\r\n" + kPause);
      EXPECT_EQ(read_file("out.ser"), "older content\r\n");
    }
  }
}

}  // namespace
}  // namespace dtk::testing
