// Failures of a run. The record reader and writer detects every failure (a missing file, the end of
// a file, a malformed number, a refused file operation) and throws one RunFailure carrying what the
// message needs; only the end-of-run frame (frame.h) catches it, prints it and picks the exit code.
// Nothing below main() calls exit().
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace dtk {

enum class FailureKind : std::uint8_t {
  missing_file,       // exit 8
  end_of_file,        // exit 12
  invalid_character,  // exit 4, three lines follow
  integer_range,      // exit 8
  real_range,         // exit 8
  quoted_number,      // exit 4
  repeat_count,       // exit 8, the line follows
  system,             // exit 12
  limit,              // exit 16: input the fixed tables cannot hold, or with no defined meaning
  internal,           // exit 16: no memory, or a program fault
};

struct Failure {
  FailureKind kind = FailureKind::internal;
  int unit = 0;
  std::string value;       // invalid character; field or value of a range failure
  std::string line;        // the line as read (invalid character, repeat count)
  std::size_t position = 0;  // characters in front of the faulty one (invalid character)
  std::string operation;   // system failure: the call that failed ("open", "read", ...)
  int error_number = 0;    // system failure: errno
  std::string text;        // limit and internal failures: the whole message
};

class RunFailure : public std::exception {
 public:
  explicit RunFailure(Failure f) : failure_(std::move(f)) {}
  const Failure& failure() const noexcept { return failure_; }
  const char* what() const noexcept override { return "run failure"; }

 private:
  Failure failure_;
};

// The exit code that ends a run after this failure.
int exit_code(FailureKind kind);

// The lines the frame writes to standard error for a failure, without line ends.
std::vector<std::string> failure_lines(const Failure& f);

[[noreturn]] void fail_missing_file(int unit);
[[noreturn]] void fail_end_of_file(int unit);
[[noreturn]] void fail_system(int unit, std::string_view operation, int error_number);

// A limit failure: the message names the quantity, its value and the limit, as in
// "Number of locations 10001 exceeds the capacity of 10000."
[[noreturn]] void fail_limit(std::string message);

// Shorthand for the most common limit: `count` items of `what` against a table of `capacity`.
// Raises "<what> <count> exceeds the capacity of <capacity>." when count > capacity.
void check_capacity(std::string_view what, std::int64_t count, std::int64_t capacity);

}  // namespace dtk

namespace dtk {

// Failures of the number conversions, raised by the field-list and free-format readers.
// `bad` is the index in `line` of the character that cannot belong to a number.
[[noreturn]] void fail_invalid_character(int unit, std::string_view line, std::size_t bad);
[[noreturn]] void fail_integer_range(int unit, std::string_view field);
[[noreturn]] void fail_real_range(int unit, std::string_view field);
[[noreturn]] void fail_quoted_number(int unit);
[[noreturn]] void fail_repeat_count(int unit, std::string_view line);

}  // namespace dtk
