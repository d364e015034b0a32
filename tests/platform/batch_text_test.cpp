// The text side of the batch-file layer: lines, words and redirections, names and wildcards.
#include "batch_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dtk::batch {
namespace {

using Lines = std::vector<std::string>;

TEST(BatchSplitLines, CrLfAndLfReadAlike) {
  EXPECT_EQ(split_lines("copy a\r\ndel b\r\n:end\r\n"), (Lines{"copy a", "del b", ":end"}));
  EXPECT_EQ(split_lines("copy a\ndel b\n:end\n"), (Lines{"copy a", "del b", ":end"}));
}

TEST(BatchSplitLines, EdgesOfTheText) {
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("cd.."), Lines{"cd.."});                 // last line without line end
  EXPECT_EQ(split_lines("\r\n\r\ncd..\r\n"), (Lines{"", "", "cd.."}));  // empty lines kept
  EXPECT_EQ(split_lines("a\rb\r\n"), Lines{"a\rb"});             // a stray CR stays, for the run to refuse
  EXPECT_EQ(split_lines("a\r\r\n"), Lines{"a\r"});               // only the CR right before LF goes
  EXPECT_EQ(split_lines("a\r\nb\r"), (Lines{"a", "b"}));           // and one at the very end of the text
}

TEST(BatchTrim, BlanksAndTabsAroundOnly) {
  EXPECT_EQ(trim(" Quantor.exe -bc  1961 \t"), "Quantor.exe -bc  1961");
  EXPECT_EQ(trim(" \t "), "");
}

struct SplitCase {
  const char* line;
  Lines words;
  std::vector<std::pair<RedirectKind, std::string>> redirects;
  bool error;
};

TEST(BatchSplitCommand, WordsAndRedirections) {
  using K = RedirectKind;
  const SplitCase cases[] = {
      // the calculator line of the run batch file, as trimmed
      {"Quantor.exe -bc  1961  -ec  1990 1 3  <MS_precip.txt >MS.spi",
       {"Quantor.exe", "-bc", "1961", "-ec", "1990", "1", "3"},
       {{K::input, "MS_precip.txt"}, {K::output, "MS.spi"}},
       false},
      {"feedix.exe  <enter.txt", {"feedix.exe"}, {{K::input, "enter.txt"}}, false},
      // a copy line of the copy batch file: the padded name's blanks separate the two words
      {"copy kobrast\\spi1.ser    kobramund", {"copy", "kobrast\\spi1.ser", "kobramund"}, {}, false},
      {"prog\ta\t\tb", {"prog", "a", "b"}, {}, false},                          // tabs separate too
      {"prog < in.txt > out.txt", {"prog"}, {{K::input, "in.txt"}, {K::output, "out.txt"}}, false},
      {"prog a>out.txt b", {"prog", "a", "b"}, {{K::output, "out.txt"}}, false},  // ">" ends a word
      {"prog >>log.txt", {"prog"}, {{K::append, "log.txt"}}, false},
      {"prog <a.txt<b.txt", {"prog"}, {{K::input, "a.txt"}, {K::input, "b.txt"}}, false},
      {"prog \"a b\" %1 ^x", {"prog", "\"a", "b\"", "%1", "^x"}, {}, false},  // no quoting or variables
      {"prog >", {}, {}, true},                                                  // no file after ">"
      {"prog < >out", {}, {}, true},
      {"prog | more", {}, {}, true},
      {"prog && other", {}, {}, true},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    CommandParts parts = split_command(c.line);
    EXPECT_EQ(!parts.error.empty(), c.error) << parts.error;
    if (c.error) continue;
    EXPECT_EQ(parts.words, c.words);
    ASSERT_EQ(parts.redirects.size(), c.redirects.size());
    for (std::size_t i = 0; i < c.redirects.size(); ++i) {
      EXPECT_EQ(parts.redirects[i].kind, c.redirects[i].first) << i;
      EXPECT_EQ(parts.redirects[i].target, c.redirects[i].second) << i;
    }
  }
}

TEST(BatchNames, CompareWithoutRegardToCase) {
  EXPECT_TRUE(same_name("MS.spi", "ms.SPI"));
  EXPECT_TRUE(same_name("Quantor.exe", "quantor.exe"));
  EXPECT_FALSE(same_name("ms.spi", "ms.sp"));
  EXPECT_FALSE(same_name("ms_precip", "ms-precip"));
  EXPECT_FALSE(same_name("\xc3\x84", "\xc3\xa4"));  // only ASCII letters fold
}

TEST(BatchWildcards, Match) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"wor*.ser", "wor1.ser", true},
      {"wor*.ser", "wor24.ser", true},
      {"wor*.ser", "work.ser", true},  // the scratch series file goes with the group files
      {"wor*.ser", "WORK.SER", true},
      {"wor*.ser", "wor.ser", true},   // "*" takes nothing too
      {"wor*.ser", "spi1.ser", false},
      {"wor*.ser", "wor1.ser.bak", false},
      {"*.exe", "Quantor.exe", true},
      {"*.exe", "feedix.EXE", true},
      {"*.exe", "feedix.exe.old", false},
      {"*.exe", "exe", false},
      {"*", "anything.at.all", true},
      {"*.*", "noext", false},
      {"spi?.ser", "spi1.ser", true},
      {"spi?.ser", "spi12.ser", false},
      {"spi?.ser", "spi.ser", false},
      {"*a*b", "xaxxab", true},        // the last "*" gives back what the first took
      {"*a*b", "xaxxa", false},
      {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
  EXPECT_TRUE(has_wildcard("wor*.ser"));
  EXPECT_TRUE(has_wildcard("spi?.ser"));
  EXPECT_FALSE(has_wildcard("spi1.ser"));
}

TEST(BatchNames, ListingOrderIgnoresCaseFirst) {
  Lines names{"partix.exe", "Quantor.exe", "feedix.exe", "B", "a", "A"};
  std::sort(names.begin(), names.end(), listing_order);
  EXPECT_EQ(names, (Lines{"A", "a", "B", "feedix.exe", "partix.exe", "Quantor.exe"}));
}

TEST(BatchPaths, SplitAtBackslash) {
  PathParts p = split_path("kobrast\\spi1.ser");
  EXPECT_EQ(p.parts, (Lines{"kobrast", "spi1.ser"}));
  EXPECT_FALSE(p.rooted);
  EXPECT_FALSE(p.has_slash);
  EXPECT_FALSE(p.names_folder);
  EXPECT_EQ(split_path("..\\kobramund\\").parts, (Lines{"..", "kobramund"}));
  EXPECT_TRUE(split_path("..\\kobramund\\").names_folder);  // its last part is a folder
  EXPECT_EQ(split_path("a\\\\b").parts, (Lines{"a", "b"}));
  EXPECT_TRUE(split_path("\\kobrast").rooted);
  EXPECT_TRUE(split_path("C:\\kobrast").rooted);
  EXPECT_TRUE(split_path("c:spi1.ser").rooted);
  EXPECT_TRUE(split_path("/etc").has_slash);
  EXPECT_TRUE(split_path("kobrast/spi1.ser").has_slash);
}

}  // namespace
}  // namespace dtk::batch
