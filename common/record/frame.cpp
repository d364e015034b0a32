// The end-of-run frame: the body run, a failure reported, the units closed, the pause.
#include "frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>

#include "failure.h"
#include "record_io.h"
#include "session.h"
#include "units.h"

namespace dtk {

namespace {

void report(const Failure& f) {
  // The message begins on a line of its own.
  try {
    release_line_feed();
  } catch (const RunFailure&) {
  }
  std::string text;
  for (const std::string& line : failure_lines(f)) {
    text += line;
    text += "\r\n";
  }
  detail::write_error(text);
}

Failure internal_failure(std::string message) {
  Failure f;
  f.kind = FailureKind::internal;
  f.text = std::move(message);
  return f;
}

}  // namespace

int run_program(const std::function<void()>& body, const RunStreams& streams) {
  detail::Session session;
  session.streams = streams;
  detail::begin_session(&session);
  int code = 0;
  try {
    body();
  } catch (const RunFailure& e) {
    report(e.failure());
    code = exit_code(e.failure().kind);
  } catch (const std::bad_alloc&) {
    report(internal_failure("Not enough memory for the run."));
    code = 16;
  } catch (const std::exception& e) {
    report(internal_failure(std::string("Internal error: ") + e.what()));
    code = 16;
  }
  // Every unit still open is closed as at a normal end: a file written to ends after its last line.
  try {
    detail::close_all_units();
  } catch (const RunFailure& e) {
    report(e.failure());
    code = exit_code(FailureKind::system);
  }
  try {
    release_line_feed();
  } catch (const RunFailure&) {
  }
  detail::write_error("Program Completed\r\nPress Enter to Continue.\r\n");
  if (isatty(streams.in) && isatty(streams.err)) {
    try {
      std::string_view ignored;
      (void)read_line(kStdin, ignored);
    } catch (const RunFailure&) {
    }
  }
  detail::end_session();
  return code;
}

void start_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself, as the ones below it are open by now.
    const int null = open("/dev/null", O_RDWR);
    if (null != fd) {
      // No null device: rather than let a data file take the descriptor, end before anything is
      // opened or written, with the system failure's code.
      std::_Exit(12);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

RunScope::RunScope(const RunStreams& streams) {
  auto* session = new detail::Session;
  session->streams = streams;
  detail::begin_session(session);
}

RunScope::~RunScope() {
  detail::Session* session = &detail::current_session();
  try {
    detail::close_all_units();
  } catch (const RunFailure&) {
  }
  try {
    release_line_feed();
  } catch (const RunFailure&) {
  }
  detail::end_session();
  delete session;
}

}  // namespace dtk
