// Tolvring on a fuzzed folder: "risk.par" with P, "yieldpercent.ser" and Aridex's "aridex.ser" in,
// "risk.res" out. The three files it reads keep their bytes; the report ends with a whole line.
#include "fuzz_target.h"
#include "program_harness.h"
#include "risk_programs.h"

namespace dtk::fuzz {

namespace {

const ProgramTarget kTolvring{
    "tolvring",
    tolvring_body,
    {"risk.par", "yieldpercent.ser", "aridex.ser", "risk.res"},
    {"risk.par", "yieldpercent.ser", "aridex.ser"},
    false,
    [](const robust::Outcome& o, const robust::Files&, const robust::Files&) {
      if (o.code == 0 && o.out != "\r\nResult: Risk.res\r\n\r\n") robust::violation("tolvring: standard output\n" + o.out);
    },
};

}  // namespace

int tolvring_program(const std::uint8_t* data, std::size_t size) { return run_target(kTolvring, data, size); }

}  // namespace dtk::fuzz
