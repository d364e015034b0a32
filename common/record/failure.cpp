// The messages of the failures, their following lines and exit codes, and the throwing of each.
#include "failure.h"

#include <cctype>
#include <cstring>

namespace dtk {

// Four severities: 4 for the two malformed-input kinds, 8 for a missing file and the range and
// repeat failures, 12 for end of file and system failures, and 16 for limit and internal failures.
int exit_code(FailureKind kind) {
  switch (kind) {
    case FailureKind::invalid_character:
    case FailureKind::quoted_number:
      return 4;
    case FailureKind::missing_file:
    case FailureKind::integer_range:
    case FailureKind::real_range:
    case FailureKind::repeat_count:
      return 8;
    case FailureKind::end_of_file:
    case FailureKind::system:
      return 12;
    case FailureKind::limit:
    case FailureKind::internal:
      return 16;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer, which ends
  // the run like an internal failure.
  return 16;
}

namespace {

// "unit= 1", "unit=10": the unit right-aligned in two columns.
std::string unit_field(int unit) {
  std::string s = "unit=";
  // Only a unit from 0 to 9 gets the padding blank: unit 7 gives "unit= 7" and unit 10 gives
  // "unit=10", while -1 gives "unit=-1".
  if (unit >= 0 && unit < 10) s += ' ';
  s += std::to_string(unit);
  return s;
}

std::string lower(std::string s) {
  // The cast to unsigned char comes first because std::tolower is undefined for negative char
  // values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The platform's text for an error number, in lower case, without a closing full stop.
std::string error_text(int error_number) {
  // Trailing full stops and line ends are stripped so that the text can sit inside the quotes and
  // the closing parenthesis of the system message.
  std::string t = lower(std::strerror(error_number));
  while (!t.empty() && (t.back() == '.' || t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

}  // namespace

std::vector<std::string> failure_lines(const Failure& f) {
  // Shared suffix, e.g. " (unit= 5).", used by every kind except system, limit and internal.
  const std::string unit = " (" + unit_field(f.unit) + ").";
  switch (f.kind) {
    case FailureKind::missing_file:
      return {"The value of the STATUS specifier in an OPEN statement does not match the file status" + unit};
    case FailureKind::end_of_file:
      return {"An endfile record was detected in a READ statement" + unit};
    case FailureKind::invalid_character:
      // The message is followed by the position, the record as read, and a line of `position`
      // blanks and a "?". With position 3, the "?" stands in the fourth column, under line[3].
      return {"Invalid decimal character " + f.value + " was detected" + unit,
              "(the relative position causing an error in a record = " + std::to_string(f.position) + ")", f.line,
              std::string(f.position, ' ') + "?"};
    case FailureKind::integer_range:
      // The field keeps its columns as read and is put in lower case.
      return {"Integer*1, integer*2 or integer*4 number (" + lower(f.value) + ")is out of range" + unit};
    case FailureKind::real_range:
      return {"Real number (" + lower(f.value) + ")is out of range" + unit};
    case FailureKind::quoted_number:
      return {"A LIST-DIRECTED input data item for a non-character list item is a character constant" + unit};
    case FailureKind::repeat_count:
      // The record as read follows the message on a line of its own.
      return {"The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data" + unit, f.line};
    case FailureKind::system: {
      // The unit field closes this message after the optional system text, instead of using the
      // shared suffix.
      std::string m = "An I/O error was detected (system call=" + f.operation +
                      ", errno=" + std::to_string(f.error_number);
      // With errno 0, or when the platform gives no text, the system message part is left out.
      std::string t = f.error_number != 0 ? error_text(f.error_number) : std::string();
      if (!t.empty()) m += ", system message=\"" + t + "\"";
      return {m + ", " + unit_field(f.unit) + ")."};
    }
    case FailureKind::limit:
    case FailureKind::internal:
      // Limit and internal failures carry their whole message in `text`.
      return {f.text};
  }
  // Fallback for a kind outside the enumerators.
  return {f.text};
}

// Each fail_ function fills only the fields that its kind's message reads, then throws a
// RunFailure.
void fail_missing_file(int unit) {
  Failure f;
  f.kind = FailureKind::missing_file;
  f.unit = unit;
  throw RunFailure(std::move(f));
}

void fail_end_of_file(int unit) {
  Failure f;
  f.kind = FailureKind::end_of_file;
  f.unit = unit;
  throw RunFailure(std::move(f));
}

void fail_system(int unit, std::string_view operation, int error_number) {
  Failure f;
  f.kind = FailureKind::system;
  f.unit = unit;
  // The view is copied into an owned string because the Failure outlives this call once it is
  // thrown.
  f.operation = std::string(operation);
  f.error_number = error_number;
  throw RunFailure(std::move(f));
}

void fail_limit(std::string message) {
  Failure f;
  f.kind = FailureKind::limit;
  f.text = std::move(message);
  throw RunFailure(std::move(f));
}

void check_capacity(std::string_view what, std::int64_t count, std::int64_t capacity) {
  // Equal counts pass: a count of 10000 against a capacity of 10000 raises nothing, while 10001
  // fails.
  if (count > capacity) {
    fail_limit(std::string(what) + " " + std::to_string(count) + " exceeds the capacity of " +
               std::to_string(capacity) + ".");
  }
}

}  // namespace dtk

namespace dtk {

void fail_invalid_character(int unit, std::string_view line, std::size_t bad) {
  Failure f;
  f.kind = FailureKind::invalid_character;
  f.unit = unit;
  // An index at or past the end of the line, for a field running beyond a short record, is
  // reported as a blank.
  f.value = bad < line.size() ? std::string(1, line[bad]) : std::string(" ");
  // The view does not own its characters, so the record is copied before it is thrown with the
  // failure.
  f.line = std::string(line);
  f.position = bad;
  throw RunFailure(std::move(f));
}

void fail_integer_range(int unit, std::string_view field) {
  Failure f;
  f.kind = FailureKind::integer_range;
  f.unit = unit;
  // The field text is kept as given; from the field-list reader it holds every column of the
  // field, blanks included.
  f.value = std::string(field);
  throw RunFailure(std::move(f));
}

void fail_real_range(int unit, std::string_view field) {
  Failure f;
  f.kind = FailureKind::real_range;
  f.unit = unit;
  f.value = std::string(field);
  throw RunFailure(std::move(f));
}

void fail_quoted_number(int unit) {
  Failure f;
  f.kind = FailureKind::quoted_number;
  f.unit = unit;
  throw RunFailure(std::move(f));
}

void fail_repeat_count(int unit, std::string_view line) {
  Failure f;
  f.kind = FailureKind::repeat_count;
  f.unit = unit;
  f.line = std::string(line);
  throw RunFailure(std::move(f));
}

}  // namespace dtk
