// The copy of the batch-file layer with its system calls failing one after the other, in process:
// whichever call fails, the destination holds exactly what it held, no partial file is left, and
// the whole message names the file and the cause. A run in which no call fails leaves the whole copy
// in place.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "batch_run.h"
#include "folders.h"
#include "in_process.h"
#include "program_test.h"

namespace {

using batrun_tests::Caught;
using batrun_tests::CallsKept;
using dtk::batch::FileCalls;
using dtk::batch::file_calls;
using dtk::testing::Files;
using dtk::testing::same_bytes;

const std::string kReadFailed = "batrun: cannot read ./src.ser: Input/output error\n";
const std::string kWriteFailed = "batrun: cannot write ./dest.ser: ";

// The calls that succeed before the one that fails (-1: none fails), counted over the six calls
// that read and write the bytes of a copy.
int calls_before_fault = -1;
int calls_made = 0;
bool half_then_fail = false;  // a failing write first takes half its bytes, and the next call fails
bool fail_next = false;
std::string expected_err;  // the message that the failing call must give
FileCalls system_calls;

bool fault() {
  if (fail_next) {
    fail_next = false;
    return true;
  }
  return calls_before_fault >= 0 && calls_made++ == calls_before_fault;
}

// The file that descriptor `fd` reads or writes, by its name.
std::string file_of(int fd) {
  char path[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  if (n <= 0) return "";
  const std::string p(path, static_cast<std::size_t>(n));
  return p.substr(p.rfind('/') + 1);
}

void set_faulty_calls() {
  FileCalls& c = file_calls();
  c.read = [](int fd, void* buf, std::size_t n) -> ssize_t {
    if (!fault()) return system_calls.read(fd, buf, n);
    expected_err = kReadFailed;
    return errno = EIO, -1;
  };
  c.write = [](int fd, const void* buf, std::size_t n) -> ssize_t {
    if (!fault()) return system_calls.write(fd, buf, n);
    if (half_then_fail && !fail_next && expected_err.empty() && n > 1) {
      fail_next = true;  // the disk is full after half of this write
      expected_err = kWriteFailed + "No space left on device\n";
      return system_calls.write(fd, buf, n / 2);
    }
    expected_err = kWriteFailed + "No space left on device\n";
    return errno = ENOSPC, -1;
  };
  c.make_temporary = [](char* name_template) {
    if (!fault()) return system_calls.make_temporary(name_template);
    expected_err = kWriteFailed + "Permission denied\n";
    return errno = EACCES, -1;
  };
  c.fsync = [](int fd) {
    if (!fault()) return system_calls.fsync(fd);
    expected_err = kWriteFailed + "Input/output error\n";
    return errno = EIO, -1;
  };
  c.close = [](int fd) {
    if (!fault()) return system_calls.close(fd);
    // A failed close of the source is a failed read; of the destination or the copy, a failed write.
    expected_err = file_of(fd) == "src.ser" ? kReadFailed : kWriteFailed + "Input/output error\n";
    system_calls.close(fd);
    return errno = EIO, -1;
  };
  c.rename = [](const char* from, const char* to) {
    if (!fault()) return system_calls.rename(from, to);
    expected_err = kWriteFailed + "Invalid cross-device link\n";
    return errno = EXDEV, -1;
  };
}

TEST(BatchCopy, EveryFailingCallLeavesTheDestinationAsItWas) {
  dtk::testing::ScratchFolder folder;
  std::string source;
  while (source.size() < 200000) source += "1961 1  12.50  13.25  14.00\r\n";  // several reads and writes
  const std::string held = "the destination's own lines\r\n";
  CallsKept kept;
  system_calls = kept.system();
  for (const bool half : {false, true}) {
    half_then_fail = half;
    int halves = 0;
    for (int k = 0;; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + (half ? ", half written" : ""));
      folder.clear();
      dtk::testing::put_files({{"src.ser", source}, {"dest.ser", held}});
      chmod("src.ser", 0750);
      calls_before_fault = k;
      calls_made = 0;
      fail_next = false;
      expected_err.clear();
      set_faulty_calls();
      Caught caught;
      dtk::batch::run_command("copy src.ser dest.ser");
      caught.release();
      file_calls() = kept.system();
      const bool faulted = calls_made > k;
      if (fail_next) ADD_FAILURE() << "the call after the half write was never made";
      const Files after = dtk::testing::snapshot();
      EXPECT_EQ(after.size(), 2u);  // no partial copy is left
      EXPECT_TRUE(same_bytes(after.count("src.ser") ? after.at("src.ser") : "", source));
      const std::string dest = after.count("dest.ser") ? after.at("dest.ser") : "(missing)";
      if (!faulted) {
        EXPECT_TRUE(same_bytes(caught.err, ""));
        EXPECT_TRUE(same_bytes(dest, source));
        struct stat st {};
        ASSERT_EQ(stat("dest.ser", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);  // the source's permission bits
        EXPECT_GE(k, 8);  // a 200 KB copy takes more than a few calls
        if (half) {
          EXPECT_GT(halves, 0) << "no write was cut in half";
        }
        break;
      }
      if (half && expected_err == kWriteFailed + "No space left on device\n") ++halves;
      EXPECT_TRUE(same_bytes(dest, held));
      EXPECT_TRUE(same_bytes(caught.err, expected_err));
      EXPECT_TRUE(same_bytes(caught.out, "        0 file(s) copied.\n"));
      ASSERT_LT(k, 100) << "the copy never ran without a fault";
    }
  }
  calls_before_fault = -1;
}

}  // namespace
