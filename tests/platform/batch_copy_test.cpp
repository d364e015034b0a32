// The copy of the batch-file layer with its system calls failing one after the other, in process:
// whichever call fails, the destination holds exactly what it held, no partial file is left, and
// the message names the cause. A run in which no call fails leaves the whole copy in place.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "batch_run.h"
#include "folders.h"
#include "program_test.h"

namespace {

using dtk::batch::FileCalls;
using dtk::batch::file_calls;
using dtk::testing::Files;
using dtk::testing::same_bytes;

// The calls that succeed before the one that fails (-1: none fails), counted over all calls.
int calls_before_fault = -1;
int calls_made = 0;
bool half_then_fail = false;  // the failing write first takes half its bytes
const FileCalls kSystem = file_calls();

bool fault() { return calls_before_fault >= 0 && calls_made++ == calls_before_fault; }

const FileCalls kFaulty{
    [](int fd, void* buf, std::size_t n) -> ssize_t {
      if (fault()) return errno = EIO, -1;
      return kSystem.read(fd, buf, n);
    },
    [](int fd, const void* buf, std::size_t n) -> ssize_t {
      if (fault()) {
        if (half_then_fail && n > 1) {
          ++calls_before_fault;  // the next call fails: the disk is full after half of this write
          return kSystem.write(fd, buf, n / 2);
        }
        return errno = ENOSPC, -1;
      }
      return kSystem.write(fd, buf, n);
    },
    [](char* name_template) {
      if (fault()) return errno = EACCES, -1;
      return kSystem.make_temporary(name_template);
    },
    [](int fd) {
      if (fault()) return errno = EIO, -1;
      return kSystem.fsync(fd);
    },
    [](int fd) {
      if (fault()) return kSystem.close(fd), errno = EIO, -1;
      return kSystem.close(fd);
    },
    [](const char* from, const char* to) {
      if (fault()) return errno = EXDEV, -1;
      return kSystem.rename(from, to);
    },
};

// Standard output and error of the process, caught in files for the time of one command.
class Caught {
 public:
  Caught() {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = dup(1);
    err_ = dup(2);
    std::freopen("caught.out", "w", stdout);
    std::freopen("caught.err", "w", stderr);
  }
  ~Caught() { release(); }
  // What standard error received.
  std::string release() {
    if (out_ < 0) return {};
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
    out_ = err_ = -1;
    const std::string err = dtk::testing::get_file("caught.err");
    std::remove("caught.out");
    std::remove("caught.err");
    return err;
  }

 private:
  int out_ = -1;
  int err_ = -1;
};

TEST(BatchCopy, EveryFailingCallLeavesTheDestinationAsItWas) {
  dtk::testing::ScratchFolder folder;
  std::string source;
  while (source.size() < 200000) source += "1961 1  12.50  13.25  14.00\r\n";  // several reads and writes
  const std::string held = "the destination's own lines\r\n";
  for (const bool half : {false, true}) {
    half_then_fail = half;
    for (int k = 0;; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + (half ? ", half written" : ""));
      folder.clear();
      dtk::testing::put_files({{"src.ser", source}, {"dest.ser", held}});
      chmod("src.ser", 0750);
      calls_before_fault = k;
      calls_made = 0;
      file_calls() = kFaulty;
      Caught caught;
      dtk::batch::run_command("copy src.ser dest.ser");
      const std::string err = caught.release();
      file_calls() = kSystem;
      const bool faulted = calls_made > k;
      const Files after = dtk::testing::snapshot();
      EXPECT_EQ(after.size(), 2u);
      EXPECT_TRUE(same_bytes(after.count("src.ser") ? after.at("src.ser") : "", source));
      const std::string dest = after.count("dest.ser") ? after.at("dest.ser") : "(missing)";
      if (!faulted) {
        EXPECT_TRUE(same_bytes(err, ""));
        EXPECT_TRUE(same_bytes(dest, source));
        struct stat st {};
        ASSERT_EQ(stat("dest.ser", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);  // the source's permission bits
        EXPECT_GE(k, 8);  // a 200 KB copy takes more than a few calls
        break;
      }
      EXPECT_TRUE(same_bytes(dest, held));
      EXPECT_EQ(err.rfind("batrun: cannot ", 0), 0u) << err;
      ASSERT_LT(k, 100) << "the copy never ran without a fault";
    }
  }
  calls_before_fault = -1;
}

}  // namespace
