// The texts of expected files and console output.
#include "texts.h"

namespace dtk::testing {

// Splits only at CR LF, so a lone LF stays inside its line; "a\r\nb" and "a\r\nb\r\n" both give
// {"a", "b"}, and an empty text gives no lines. The views point into the caller's text, which must
// outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return lines;
}

namespace {

// Sixty numbered lines, each ending with CR LF.
std::string old_content() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back("older content of an earlier run, line " + std::to_string(i));
  return crlf(lines);
}

// "(unit= 1).", "(unit=10).": the unit in two columns.
std::string unit_text(int unit) { return "(unit=" + std::string(unit < 10 ? " " : "") + std::to_string(unit) + ")."; }

}  // namespace

const std::string kPause = "Program Completed\r\nPress Enter to Continue.\r\n";

// Every line, the last one included, gets CR LF: {"a", "b"} becomes "a\r\nb\r\n", and an empty
// list gives "".
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) {
    s.append(l);
    s.append("\r\n");
  }
  return s;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) {
    s.append(l);
    s.append("\r\n");
  }
  return s;
}

// The message lines come first and the pause last.
std::string failure(const std::vector<std::string>& lines) { return crlf(lines) + kPause; }

std::string missing_file(int unit) {
  return failure({"The value of the STATUS specifier in an OPEN statement does not match the file status " +
                  unit_text(unit)});
}

std::string end_of_file(int unit) {
  return failure({"An endfile record was detected in a READ statement " + unit_text(unit)});
}

// right("7", 3) gives "  7"; a text of width characters or more is returned unchanged, never cut.
std::string right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string left(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// The sign and the magnitude are built apart so that -5 gives "  -0.05" rather than a sign inside
// the cents; 1205 gives "12.05" after the cents are padded with a zero, then "  12.05" at seven
// columns.
std::string f72(std::int64_t hundredths) {
  const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
  std::string cents = std::to_string(magnitude % 100);
  if (cents.size() < 2) cents = "0" + cents;
  return right((hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + cents, 7);
}

// Built once at namespace scope from old_content, so every test compares against the same bytes.
const std::string kOld = old_content();

}  // namespace dtk::testing
