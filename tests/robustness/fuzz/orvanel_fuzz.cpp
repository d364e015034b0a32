// Orvanel on a fuzzed "regsample.ser", with an older "orvanel.par" that it may only replace by a
// whole result: the result file is opened after the fit, so a run that fails on its input leaves it
// as it was, and a normal end leaves exactly the header and one line of three F10.3 fields.
#include "folders.h"
#include "frame_check.h"
#include "fuzz_target.h"
#include "orvanel.h"
#include "program_harness.h"
#include "runners.h"

namespace dtk::fuzz {

namespace {

const ProgramTarget kOrvanel{
    "orvanel",
    orvanel_body,
    {"regsample.ser", "orvanel.par"},
    {"regsample.ser"},
    false,
    [](const testing::Outcome& o, const testing::Files& before, const testing::Files& after) {
      if (!o.out.empty()) testing::violation("orvanel: standard output written");
      auto b = before.find("orvanel.par");
      if (b == before.end()) return;
      const std::string& result = after.at("orvanel.par");
      if (o.exit_code != 0) {
        if (result != b->second) testing::violation("orvanel: a failed run changed orvanel.par");
        return;
      }
      const std::string header = "      PI        TI        corr\r\n";
      if (result.size() != header.size() + 32 || result.compare(0, header.size(), header) != 0 ||
          result.compare(result.size() - 2, 2, "\r\n") != 0) {
        testing::violation("orvanel: orvanel.par after a normal end:\n" + result);
      }
    },
};

}  // namespace

int orvanel_program(const std::uint8_t* data, std::size_t size) { return run_target(kOrvanel, data, size); }

}  // namespace dtk::fuzz
