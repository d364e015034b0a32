// The frame's invariants on the outcome of a run.
#include "frame_check.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "texts.h"

namespace dtk::testing {

std::vector<std::string> message_lines(const std::string& err) {
  std::vector<std::string> lines;
  // When err does not end with kPause, the result is empty. Otherwise what comes before the pause
  // is split at each CR LF, so "A\r\nB\r\n" followed by the pause gives {"A", "B"}. A bare LF
  // stays inside its line.
  if (err.size() < kPause.size() || err.compare(err.size() - kPause.size(), kPause.size(), kPause) != 0) return lines;
  std::string_view rest(err.data(), err.size() - kPause.size());
  while (!rest.empty()) {
    std::size_t e = rest.find("\r\n");
    if (e == std::string_view::npos) {
      // The unterminated tail is kept and a marker line is added after it. The line count then
      // exceeds what any known form allows, or is non-empty after a normal end, so frame_violation
      // reports the stream.
      lines.emplace_back(rest);  // a message without its line end: frame_violation reports it
      lines.emplace_back("\x01unterminated");
      break;
    }
    lines.emplace_back(rest.substr(0, e));
    rest.remove_prefix(e + 2);
  }
  return lines;
}

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// "unit= 1)." or "unit=10).": the unit in two columns.
bool unit_tail(std::string_view s) {
  // Checks the last 9 characters, "unit=NN).", where NN is a blank or 1 to 9 followed by a digit.
  // " 5" and "10" pass; "05" and "100" do not.
  if (!ends_with(s, ").") || s.size() < 9) return false;
  std::string_view u = s.substr(s.size() - 9, 7);
  if (!starts_with(u, "unit=")) return false;
  char a = u[5], b = u[6];
  if (b < '0' || b > '9') return false;
  return a == ' ' || (a >= '1' && a <= '9');
}

// The expected exit code of a message, and how many lines follow it; -1 when it has no known form.
struct Form {
  int code = -1;
  int following = 0;
};

Form form_of(std::string_view m) {
  static const std::string kUnitEnd = " (unit=";
  // A fixed text must be followed by exactly 11 characters: the 7 of " (unit=" and the 4 of
  // "NN).".
  auto fixed = [&](std::string_view text) {
    return starts_with(m, text) && m.size() == text.size() + 11 && m.substr(text.size(), 7) == kUnitEnd && unit_tail(m);
  };
  if (fixed("The value of the STATUS specifier in an OPEN statement does not match the file status")) return {8, 0};
  if (fixed("An endfile record was detected in a READ statement")) return {12, 0};
  if (fixed("A LIST-DIRECTED input data item for a non-character list item is a character constant")) return {4, 0};
  if (fixed("The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data")) return {8, 1};
  // "Invalid decimal character " is 26 characters long. It is followed by one character, the one
  // named, which is later compared at lines[0][26]. Then come " was detected" (13 characters) and
  // the 11-character unit end, 51 characters in all.
  if (starts_with(m, "Invalid decimal character ") && m.size() == 26 + 1 + 13 + 11 &&
      m.substr(27, 13) == " was detected" && m.substr(40, 7) == kUnitEnd && unit_tail(m)) {
    return {4, 3};
  }
  // These messages carry a number of any length, so only the prefix, the ")is out of range" just
  // before the unit end, and the unit end are checked.
  if ((starts_with(m, "Integer*1, integer*2 or integer*4 number (") || starts_with(m, "Real number (")) &&
      m.size() > 11 && ends_with(m.substr(0, m.size() - 11), ")is out of range") && m.substr(m.size() - 11, 7) == kUnitEnd &&
      unit_tail(m)) {
    return {8, 0};
  }
  // In this form the unit end is ", unit=NN)." instead of " (unit=NN).", and it follows the system
  // call and an errno.
  if (starts_with(m, "An I/O error was detected (system call=") && unit_tail(m) && m.find(", errno=") != std::string_view::npos &&
      m.substr(m.size() - 11, 7) == ", unit=") {
    return {12, 0};
  }
  // The limit failures name a quantity, its value and the limit; the internal ones are faults.
  if (starts_with(m, "Internal error") || starts_with(m, "Not enough memory")) return {};
  // Any other message that is not empty, ends with "." and holds no CR is taken as a limit
  // failure: exit code 16 and no lines after it.
  if (!m.empty() && ends_with(m, ".") && m.find("\r") == std::string_view::npos) return {16, 0};
  return {};
}

}  // namespace

std::string frame_violation(const Outcome& o) {
  // The exit code is checked before the streams, so a bad code is reported even when standard
  // error is also malformed.
  if (o.exit_code != 0 && o.exit_code != 4 && o.exit_code != 8 && o.exit_code != 12 && o.exit_code != 16) {
    return "exit code " + std::to_string(o.exit_code);
  }
  if (!ends_with(o.err, kPause)) return "standard error does not end with the pause";
  std::vector<std::string> lines = message_lines(o.err);
  if (o.exit_code == 0) {
    if (!lines.empty()) return "a normal end with a message: " + lines[0];
    return {};
  }
  if (lines.empty()) return "exit code " + std::to_string(o.exit_code) + " without a message";
  Form f = form_of(lines[0]);
  if (f.code < 0) return "message of no known form: " + lines[0];
  if (f.code != o.exit_code) return "exit code " + std::to_string(o.exit_code) + " after: " + lines[0];
  // The report counts the lines after the message, lines.size() minus 1.
  if (static_cast<int>(lines.size()) != 1 + f.following) {
    return std::to_string(lines.size() - 1) + " lines after: " + lines[0];
  }
  if (f.following == 3) {
    // "(the relative position causing an error in a record = p)", the line, p blanks and "?".
    static const std::string kPos = "(the relative position causing an error in a record = ";
    const std::string& p1 = lines[1];
    if (!starts_with(p1, kPos) || !ends_with(p1, ")")) return "position line: " + p1;
    // The digits between the prefix and ")" must number 1 to 12 with no leading zero, so stoull
    // cannot overflow and "0" alone passes. For "... = 5)", p is 5: lines[3] must be five blanks
    // and "?", and lines[2][5] must equal the character named at lines[0][26].
    std::string digits = p1.substr(kPos.size(), p1.size() - kPos.size() - 1);
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos ||
        (digits.size() > 1 && digits[0] == '0')) {
      return "position line: " + p1;
    }
    std::size_t p = std::stoull(digits);
    if (lines[3] != std::string(p, ' ') + "?") return "pointer line does not stand under position " + digits;
    if (p >= lines[2].size() || lines[2][p] != lines[0][26]) return "the character named is not at position " + digits;
  }
  return {};
}

namespace {
std::function<void(const std::string&)>& handler() {
  // A function-local static makes one handler per process, created on first use.
  static std::function<void(const std::string&)> h;
  return h;
}
}  // namespace

void set_violation_handler(std::function<void(const std::string&)> h) { handler() = std::move(h); }

void violation(const std::string& what) {
  // A handler that throws leaves through its exception. One that returns falls through to the
  // printed report and the abort.
  if (handler()) handler()(what);
  std::fprintf(stderr, "\n*** robustness violation: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace dtk::testing
