// Mensix and Aridex on fuzzed folders. Mensix asks for the index series file by name and reads it
// three times; Aridex reads "risk.par" and "spi.ser" and asks for P. Both may fail anywhere; the
// files they only read keep their bytes, and what they write ends with a whole line.
#include "aridex.h"
#include "fuzz_target.h"
#include "mensix.h"
#include "program_harness.h"

namespace dtk::fuzz {

namespace {

const ProgramTarget kMensix{
    "mensix",
    mensix_body,
    {kStandardInput, "spi.par", "spi3.ser", "lastspi.txt", "spi.ser"},
    {"spi.par", "spi3.ser"},
    true,
    {},
};

const ProgramTarget kAridex{
    "aridex",
    aridex_body,
    {"risk.par", "spi.ser", "aridex.ser", kStandardInput},
    {"spi.ser"},
    false,
    {},
};

}  // namespace

int mensix_program(const std::uint8_t* data, std::size_t size) { return run_target(kMensix, data, size); }
int aridex_program(const std::uint8_t* data, std::size_t size) { return run_target(kAridex, data, size); }

}  // namespace dtk::fuzz
