// The risk programs on a fuzzed folder. Tolvring: "risk.par" with P, "yieldpercent.ser" and
// Aridex's "aridex.ser" in, "risk.res" out. Perilos: "risk.par", "yieldpercent.ser" and the user's
// "drought.ser" in, "perilos.res" out. Agrolos: the number of locations and the year window at the
// console, "yield.ser" and "drought.ser" in, "agrolos.res" out. The files they read keep their
// bytes; the report ends with a whole line.
#include <string>

#include "folders.h"
#include "frame_check.h"
#include "fuzz_target.h"
#include "program_harness.h"
#include "risk_programs.h"
#include "runners.h"

namespace dtk::fuzz {

namespace {

const ProgramTarget kTolvring{
    "tolvring",
    tolvring_body,
    {"risk.par", "yieldpercent.ser", "aridex.ser", "risk.res"},
    {"risk.par", "yieldpercent.ser", "aridex.ser"},
    false,
    [](const testing::Outcome& o, const testing::Files&, const testing::Files&) {
      if (o.exit_code == 0 && o.out != "\r\nResult: Risk.res\r\n\r\n") testing::violation("tolvring: standard output\n" + o.out);
    },
};

const ProgramTarget kPerilos{
    "perilos",
    perilos_body,
    {"risk.par", "yieldpercent.ser", "drought.ser", "perilos.res"},
    {"risk.par", "yieldpercent.ser", "drought.ser"},
    false,
    [](const testing::Outcome& o, const testing::Files&, const testing::Files&) {
      if (o.exit_code == 0 && o.out != "\r\nResult: Perilos.res\r\n\r\n") testing::violation("perilos: standard output\n" + o.out);
    },
};

// The dialogue asks for no file name, so any console text may run.
const ProgramTarget kAgrolos{
    "agrolos",
    agrolos_body,
    {kStandardInput, "yield.ser", "drought.ser", "agrolos.res"},
    {"yield.ser", "drought.ser"},
    false,
    [](const testing::Outcome& o, const testing::Files&, const testing::Files&) {
      static const std::string kFirst = "Number of locations?\r\n\r\nIs interval";
      static const std::string kLast = "\r\nResult: Agrolos.res\r\n\r\n";
      if (o.exit_code == 0 && (o.out.compare(0, kFirst.size(), kFirst) != 0 || o.out.size() < kFirst.size() + kLast.size() ||
                          o.out.compare(o.out.size() - kLast.size(), kLast.size(), kLast) != 0)) {
        testing::violation("agrolos: standard output\n" + o.out);
      }
    },
};

}  // namespace

int perilos_program(const std::uint8_t* data, std::size_t size) { return run_target(kPerilos, data, size); }
int agrolos_program(const std::uint8_t* data, std::size_t size) { return run_target(kAgrolos, data, size); }
int tolvring_program(const std::uint8_t* data, std::size_t size) { return run_target(kTolvring, data, size); }

}  // namespace dtk::fuzz
