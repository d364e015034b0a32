// The line layer: opening existing files by name, line ends on reading and writing, the cut at
// close, standard output's carriage control and the held-back line feed, the file-name prompt.
#include "units.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "failure.h"
#include "folders.h"
#include "record_io.h"
#include "runners.h"
#include "session.h"
#include "sysio.h"
#include "texts.h"

namespace dtk {
namespace {

using testing::file_exists;
using testing::get_file;
using testing::put_file;
using testing::scoped_output;
using testing::ScratchFolder;

std::string right_aligned(int v, std::size_t width) { return testing::right(std::to_string(v), width); }

class Files : public ::testing::Test {
 protected:
  std::vector<std::string> lines_of(const std::string& content) {
    put_file("in.txt", content);
    std::vector<std::string> lines;
    scoped_output([&] {
      open_existing(1, "in.txt");
      std::string_view l;
      while (read_line(1, l)) lines.emplace_back(l);
    });
    return lines;
  }
  ScratchFolder folder_;
};

TEST_F(Files, LineEndsOnReading) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lines_of("ab\r\ncd"), (V{"ab", "cd"}));
  EXPECT_EQ(lines_of("ab\rxy\ncd"), (V{"ab", "cd"}));
  EXPECT_EQ(lines_of("ab\n"), (V{"ab"}));
  EXPECT_EQ(lines_of("ab\r\n\r\n"), (V{"ab", ""}));
  EXPECT_EQ(lines_of(""), V{});
  EXPECT_EQ(lines_of("a\tb\fc\x1a\r\n"), (V{"a\tb\fc\x1a"}));
}

TEST_F(Files, LongLinesCrossTheBuffer) {
  std::string a(70006, 'a'), b(3000000, 'b');
  auto lines = lines_of(a + "\r\n" + b + "\r\nc");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], a);
  EXPECT_EQ(lines[1], b);
  EXPECT_EQ(lines[2], "c");
  put_file("out.txt", "");
  scoped_output([&] {
    open_existing(2, "out.txt");
    write_line(2, b, true);
    write_line(2, a, true);
  });
  EXPECT_EQ(get_file("out.txt"), b + "\r\n" + a + "\r\n");
}

// The cap on a line, lowered for the test: a line of exactly the cap is read whole, with either line
// end or none; one character more is the limit failure naming the unit, whether the line ends, the
// file ends or the line runs on across refills of the buffer; standard input is held to it too.
TEST_F(Files, LineBeyondTheCapFails) {
  const std::string at_cap(100000, 'a');
  struct Case {
    const char* what;
    std::size_t cap;
    std::string content;
    int unit;
    const char* first_line;  // nullptr: the limit failure
  };
  const Case cases[] = {
      {"cap, CR LF", 8, "12345678\r\nx", 1, "12345678"},
      {"cap, LF", 8, "12345678\nx", 1, "12345678"},
      {"cap, end of file", 8, "12345678", 1, "12345678"},
      {"one beyond, CR LF", 8, "123456789\r\n", 1, nullptr},
      {"one beyond, end of file", 8, "123456789", 1, nullptr},
      {"after a CR, unread but held", 8, "ab\rcdefgh\n", 1, nullptr},
      {"standard input", 8, "123456789\r\n", 5, nullptr},
      {"cap across refills", 100000, at_cap + "\r\n", 1, at_cap.c_str()},
      {"one beyond across refills", 100000, at_cap + "a\r\n", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_file("in.txt", c.content);
    std::string first;
    try {
      scoped_output(
          [&] {
            detail::current_session().max_line = c.cap;
            if (c.unit != kStdin) open_existing(c.unit, "in.txt");
            std::string_view l;
            ASSERT_TRUE(read_line(c.unit, l));
            first = l;
          },
          c.unit == kStdin ? c.content : "");
      ASSERT_NE(c.first_line, nullptr) << "no failure";
      EXPECT_EQ(first, c.first_line);
    } catch (const RunFailure& e) {
      ASSERT_EQ(c.first_line, nullptr) << e.failure().text;
      EXPECT_EQ(e.failure().kind, FailureKind::limit);
      EXPECT_EQ(e.failure().text, "Line of unit " + std::to_string(c.unit) + " exceeds the capacity of " +
                                      std::to_string(c.cap) + " characters.");
    }
  }
}

TEST_F(Files, WritingCutsTheOldTailAtClose) {
  put_file("f.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n");
  scoped_output([&] {
    open_existing(1, "f.txt");
    write_fields(1, FieldList("(A)"), "one");
    write_fields(1, FieldList("(A)"), "two");
    close_unit(1);
  });
  EXPECT_EQ(get_file("f.txt"), "one\r\ntwo\r\n");

  put_file("g.txt", "keep\r\nme");
  scoped_output([&] {
    open_existing(1, "g.txt");
    close_unit(1);
    open_existing(1, "g.txt");
    std::string_view l;
    ASSERT_TRUE(read_line(1, l));
    close_unit(1);
  });
  EXPECT_EQ(get_file("g.txt"), "keep\r\nme");

  put_file("h.txt", "old old old");
  scoped_output([&] {
    open_existing(1, "h.txt");
    write_fields(1, FieldList("(1X)"));
  });  // closed by the end of the run
  EXPECT_EQ(get_file("h.txt"), "\r\n");
}

TEST_F(Files, NamesMatchWithoutRegardToCaseAndTrailingBlanks) {
  put_file("MS.spi", "x\r\n");
  put_file("ti3.ser", "y\r\n");
  std::string first, second;
  scoped_output([&] {
    std::string_view l;
    open_existing(3, "ms.SPI");
    ASSERT_TRUE(read_line(3, l));
    first = l;
    open_existing(1, Text<12>("ti3.ser"));
    ASSERT_TRUE(read_line(1, l));
    second = l;
  });
  EXPECT_EQ(first, "x");
  EXPECT_EQ(second, "y");
}

// A name that the folder holds exactly as asked opens that file, also when the folder holds it in
// other cases of letters too: a user who keeps "MS.spi" beside an older "ms.spi" gets the one named.
TEST_F(Files, NameAsAskedIsTakenBeforeOtherCases) {
  ASSERT_EQ(mkdir("work", 0755), 0);
  const char* const names[] = {"ms.spi", "MS.spi", "MS.SPI", "work/wor1.ser", "work/WOR1.SER"};
  for (const char* name : names) put_file(name, std::string(name) + "\r\n");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string first;
    scoped_output([&] {
      open_existing(3, name);
      std::string_view l;
      ASSERT_TRUE(read_line(3, l));
      first = l;
    });
    EXPECT_EQ(first, name);
  }
}

// Line ends at the edge of the 64 KiB chunk in which files are read: the LF as the last byte of
// the first chunk or the first of the next, a CR LF split between two chunks, a file that ends with
// the chunk.
TEST_F(Files, LineEndsAtTheReadChunkEdge) {
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  for (std::size_t length = kChunk - 4; length <= kChunk + 1; ++length) {
    for (const std::string end : {"\n", "\r\n", "\rrest\n"}) {
      SCOPED_TRACE(std::to_string(length) + " characters, then " + std::to_string(end.size()) + " line-end bytes");
      const std::string line(length, 'a');
      EXPECT_EQ(lines_of(line + end + "next\r\nlast"), (std::vector<std::string>{line, "next", "last"}));
      EXPECT_EQ(lines_of("x\r\n" + line + end), (std::vector<std::string>{"x", line}));
    }
  }
  const std::string whole(kChunk, 'b');
  EXPECT_EQ(lines_of(whole), std::vector<std::string>{whole});
}

// A write that the platform takes only in part goes on with the rest. When the rest is refused, the
// whole lines among the bytes that reached the file are kept and the file is cut after them; a
// piece of a line is no line, so with none whole the older content is not cut.
TEST_F(Files, PartlyTakenWriteKeepsTheWholeLinesThatReachedTheFile) {
  const std::string old_content = "older content, longer than the lines written\r\n";
  const std::string written = "one\r\ntwo\r\nthree\r\n";
  const std::string refused = "An I/O error was detected (system call=write, errno=5, system message=\"input/output error\", unit= 1).\r\n";
  struct Case {
    std::size_t taken;     // bytes the first write call takes
    bool rest_refused;     // the next call fails
    std::string expected;  // the file afterwards
  } cases[] = {
      {1, false, written},
      {9, false, written},
      {4, true, "one\r" + old_content.substr(4)},  // no whole line reached the file
      {5, true, "one\r\n"},                        // exactly the first line
      {9, true, "one\r\n"},
      {10, true, "one\r\ntwo\r\n"},
      {16, true, "one\r\ntwo\r\n"},              // all but the last LF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.taken) + (c.rest_refused ? " bytes, the rest refused" : " bytes"));
    put_file("f.txt", old_content);
    sysio::FaultPlan plan;
    plan.short_at = 2;  // the open is the first operation, the write at the close the second
    plan.short_length = c.taken;
    if (c.rest_refused) plan.fail_at = 3;
    sysio::set_fault_plan(&plan);
    const testing::Outcome r = testing::run_in_process([] {
      open_existing(1, "f.txt");
      for (const char* line : {"one", "two", "three"}) write_fields(1, FieldList("(A)"), line);
    });
    sysio::set_fault_plan(nullptr);
    EXPECT_EQ(r.exit_code, c.rest_refused ? 12 : 0);
    EXPECT_EQ(r.err, (c.rest_refused ? refused : "") + testing::kPause);
    EXPECT_EQ(get_file("f.txt"), c.expected);
  }
}

// A line put back is read again, long or short, with or without its line end, and the place goes
// back with it: a write after it lands where the line stood.
TEST_F(Files, LinePutBackIsReadAgain) {
  const std::string long_line(70006, 'l');
  put_file("f.txt", "ab\r\n" + long_line + "\r\nef");
  std::vector<std::string> seen;
  scoped_output([&] {
    open_existing(1, "f.txt");
    std::string_view l;
    while (read_line(1, l)) {
      unread_line(1, l);
      ASSERT_TRUE(read_line(1, l));
      seen.emplace_back(l);
    }
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"ab", long_line, "ef"}));

  put_file("g.txt", "ab\r\ncd\r\nef\r\n");
  scoped_output([&] {
    open_existing(1, "g.txt");
    std::string_view l;
    ASSERT_TRUE(read_line(1, l));
    ASSERT_TRUE(read_line(1, l));
    unread_line(1, l);
    write_fields(1, FieldList("(A)"), "XY");
  });
  EXPECT_EQ(get_file("g.txt"), "ab\r\nXY\r\n");

  EXPECT_THROW(scoped_output([&] {
                 open_existing(1, "g.txt");
                 std::string_view l;
                 ASSERT_TRUE(read_line(1, l));
                 unread_line(1, "ab");
               }),
               std::logic_error);
}

// The rest of a file copied onto another unit, from where its reading stands: every byte, CRs
// inside lines and a last line without its line end included, over pieces of 1 MiB; the target's
// older tail is cut at its close, and a write after the copy goes after it.
TEST_F(Files, CopyOfTheRestOfAFile) {
  std::string big;
  for (int k = 0; big.size() < 2500000; ++k) big += std::string(k % 5000, static_cast<char>('a' + k % 26)) + (k % 7 == 0 ? "\rx\r\n" : "\r\n");
  struct Case {
    std::string rest;    // of the source, after its first line
    bool write_after;
  } cases[] = {{big + "last line without its end", false}, {"x\r\ny\r\n", true}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rest.size()) + " bytes");
    put_file("src.txt", "head\r\n" + c.rest);
    put_file("dst.txt", std::string(3000000, 'o'));
    bool source_at_end = false;
    scoped_output([&] {
      open_existing(1, "src.txt");
      open_existing(2, "dst.txt");
      std::string_view l;
      ASSERT_TRUE(read_line(1, l));
      write_fields(2, FieldList("(A)"), "first");
      copy_rest(1, 2);
      source_at_end = !read_line(1, l);
      if (c.write_after) write_fields(2, FieldList("(A)"), "after");
    });
    EXPECT_TRUE(source_at_end);
    EXPECT_TRUE(get_file("dst.txt") == "first\r\n" + c.rest + (c.write_after ? "after\r\n" : ""));
  }
}

// A copy whose read or write fails ends with the system failure naming it, and the target keeps the
// whole lines that reached it, or its older content when none did. Lines of 1000 bytes, so each
// piece of 1 MiB ends within a line.
TEST_F(Files, FailingCopyKeepsWholeLines) {
  std::string source;
  for (int k = 0; source.size() < 2500000; ++k) source += right_aligned(k, 998) + "\r\n";
  const std::string old_content(3000000, 'o');
  const auto lines_within = [&](std::size_t bytes) { return source.substr(0, bytes / 1000 * 1000); };
  const auto io_error = [](const char* call, int unit) {
    return testing::failure({"An I/O error was detected (system call=" + std::string(call) +
                             ", errno=5, system message=\"input/output error\", unit= " + std::to_string(unit) + ")."});
  };
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  // Operations from the start of the copy: the first piece read (1) and written (2), the second read
  // (3) and written (4), ...
  struct Case {
    const char* what;
    long fail_at, short_at;
    std::string err;
    std::string expected;
  } cases[] = {
      {"the first write refused", 2, 0, io_error("write", 2), old_content},
      {"half of the first piece taken, the rest refused", 3, 2, io_error("write", 2), lines_within(kPiece / 2)},
      {"the second read refused", 3, 0, io_error("read", 1), lines_within(kPiece)},
      {"the second write refused", 4, 0, io_error("write", 2), lines_within(kPiece)},
      {"half of the second piece taken, the rest refused", 5, 4, io_error("write", 2), lines_within(kPiece + kPiece / 2)},
      {"half of the second piece taken", 0, 4, testing::kPause, source},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_file("src.txt", source);
    put_file("dst.txt", old_content);
    sysio::FaultPlan plan;
    plan.fail_at = c.fail_at;
    plan.short_at = c.short_at;
    const testing::Outcome r = testing::run_in_process([&] {
      open_existing(1, "src.txt");
      open_existing(2, "dst.txt");
      sysio::set_fault_plan(&plan);
      copy_rest(1, 2);
    });
    sysio::set_fault_plan(nullptr);
    EXPECT_EQ(r.exit_code, c.fail_at > 0 ? 12 : 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(get_file("dst.txt") == c.expected) << get_file("dst.txt").size() << " bytes, not " << c.expected.size();
  }
}

TEST_F(Files, MissingFileFailsAndCreatesNothing) {
  try {
    scoped_output([] { open_existing(10, "tab_char.txt"); });
    FAIL() << "no failure";
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::missing_file);
    EXPECT_EQ(e.failure().unit, 10);
  }
  EXPECT_FALSE(file_exists("tab_char.txt"));
}

TEST_F(Files, ReadOnlyFileOpensForReadingAndRefusesWrites) {
  put_file("ro.txt", "a\r\n");
  ASSERT_EQ(chmod("ro.txt", 0444), 0);
  if (access("ro.txt", W_OK) == 0) {
    GTEST_SKIP() << "run as root (or with CAP_DAC_OVERRIDE), which may write a read-only file: no refusal to see";
  }
  try {
    scoped_output([] {
      open_existing(1, "ro.txt");
      std::string_view l;
      ASSERT_TRUE(read_line(1, l));
      write_fields(1, FieldList("(A)"), "b");
      close_unit(1);
    });
    FAIL() << "no failure";
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::system);
    EXPECT_EQ(e.failure().operation, "open");  // the write fails for the reason the open was refused
    EXPECT_EQ(e.failure().error_number, EACCES);
  }
  EXPECT_EQ(get_file("ro.txt"), "a\r\n");
}

TEST_F(Files, FileNamePromptAsksWhileTheAnswerIsBlank) {
  put_file(" lead.txt", "x\r\n");
  std::string out = scoped_output([] { open_existing(1, Text<15>()); }, "\r\n   \r\n lead.txt  \r\n");
  EXPECT_EQ(out,
            "Please enter file name\r\n UNIT 1:Please enter file name\r\n UNIT 1:Please enter file name\r\n UNIT 1:");
  try {
    scoped_output([] { open_existing(2, "   "); }, "");
    FAIL() << "no failure";
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::end_of_file);
    EXPECT_EQ(e.failure().unit, 5);
  }
}

TEST_F(Files, ConsoleCarriageControlAndHeldBackLineFeed) {
  // A question (A,/), its answer read, the next question: the empty line shows below the answer.
  std::string out = scoped_output([] {
    write_fields(kStdout, FieldList("(A,/)"), " Number of locations?");
    std::int32_t n = 0;
    read_free(kStdin, n);
    write_fields(kStdout, FieldList("(A,I2,A)"), "    Specify ", 1, ". run length:");
    write_fields(kStdout, FieldList("(A,I2,A)"), "    Specify ", 12, ". run length:");
  }, "3\r\n");
  EXPECT_EQ(out, "Number of locations?\r\n\r\n   Specify  1. run length:\r\n   Specify 12. run length:\r\n");

  out = scoped_output([] { write_fields(kStdout, FieldList("(///,A,//)"), " INPUT file: TempMonthly.ser"); });
  EXPECT_EQ(out, "\r\n\r\n\r\nINPUT file: TempMonthly.ser\r\n\r\n\r\n");

  out = scoped_output([] {
    write_fields(kStdout, FieldList("(A)"), " first");
    write_fields(kStdout, FieldList("(A)"), "0second");
    write_fields(kStdout, FieldList("(A)"), "1third");
    write_fields(kStdout, FieldList("(A)"), "+over");
  });
  EXPECT_EQ(out, "first\r\n\r\nsecond\r\n\fthird\rover\r\n");

  out = scoped_output([] {
    write_fields(kStdout, FieldList("(A)"), "0top");
    write_fields(kStdout, FieldList("(A)"), "1page");
  });
  EXPECT_EQ(out, "\r\ntop\r\n\fpage\r\n");
}

}  // namespace
}  // namespace dtk
