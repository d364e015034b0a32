// Vorseld, Feedix and Partix on fuzzed folders.
//
// Vorseld: the run dialogue and "precmonthly.ser" in; every file it writes laid with an older
// content. Everything the later programs cannot hold is refused before the first file is written,
// so a limit failure leaves every file as it was; a normal end resets all 24 "spi*.ser" to one empty
// line, starts the location counter at 0 and ends "cyclix.bat" with its ":end" line.
//
// Feedix: "spi1.par", "spi2.par", the monthly series file it names, "tab_char.txt" and the answer
// to the file-name prompt in. After a normal end no value of "ms_precip.txt" is below 0.5. An input
// that names a file outside the folder is not run.
//
// Partix: "spi2.par", "spi1.par", the calculator's table "ms.spi" and the series and group files of
// run lengths 1 and 3 (with "work.ser") in; the other series files laid, the index series files as
// Vorseld resets them. Whatever would make a column step go wrong is refused before the first series
// file is opened, so a limit failure changes no file; after a normal end every series file it wrote
// holds rows of one width below its calibration header.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frame_check.h"
#include "fuzz_target.h"
#include "index_run_programs.h"
#include "program_harness.h"
#include "texts.h"

namespace dtk::fuzz {

namespace {

const std::string kOld = "old line 1\r\nold line 2\r\nold line 3\r\n";

std::string series_name(const char* prefix, int k) { return prefix + std::to_string(k) + ".ser"; }

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void unchanged_after_limit(const char* program, const testing::Outcome& o, const testing::Files& before,
                           const testing::Files& after) {
  if (o.exit_code != 16) return;
  for (const auto& [name, content] : after) {
    if (before.at(name) != content) testing::violation(std::string(program) + ": a limit failure changed " + name);
  }
}

// ---- Vorseld ------------------------------------------------------------------------------------

testing::Files vorseld_outputs() {
  testing::Files files;
  for (const char* name : {"spi.par", "spi1.par", "spi2.par", "cyclix.bat", "copycalcselect.bat"}) files[name] = kOld;
  for (int k = 1; k <= 24; ++k) files[series_name("spi", k)] = kOld;
  return files;
}

const ProgramTarget kVorseld{
    "vorseld",
    vorseld_body,
    {kStandardInput, "precmonthly.ser"},
    {"precmonthly.ser"},
    false,
    [](const testing::Outcome& o, const testing::Files& before, const testing::Files& after) {
      unchanged_after_limit("vorseld", o, before, after);
      if (o.exit_code != 0) return;
      if (after.at("spi2.par") != " 0\r\n") testing::violation("vorseld: spi2.par\n" + after.at("spi2.par"));
      for (int k = 1; k <= 24; ++k) {
        if (after.at(series_name("spi", k)) != "\r\n") testing::violation("vorseld: " + series_name("spi", k) + " not reset");
      }
      if (!ends_with(after.at("cyclix.bat"), "\r\n:end\r\n")) testing::violation("vorseld: the end of cyclix.bat");
      if (!ends_with(o.out, "Next step: Cyclix.bat\r\n\r\n\r\n")) testing::violation("vorseld: standard output\n" + o.out);
    },
};

// ---- Feedix -------------------------------------------------------------------------------------

// The value of a month line of "ms_precip.txt" (I4,A,I2,A,F7.1) is its last seven columns.
void floor_kept(const testing::Outcome& o, const testing::Files&, const testing::Files& after) {
  if (o.exit_code != 0) return;
  const std::vector<std::string_view> lines = testing::lines_of(after.at("ms_precip.txt"));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].size() < 7) testing::violation("feedix: a month line of ms_precip.txt: " + std::string(lines[i]));
    const std::string field(lines[i].substr(lines[i].size() - 7));
    if (field == "*******" || field == "Inf    ") continue;
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    if (end == field.c_str() || !(value >= 0.5)) testing::violation("feedix: a value below the floor: " + field);
  }
}

const ProgramTarget kFeedix{
    "feedix",
    feedix_body,
    {"spi1.par", "spi2.par", "precmonthly.ser", "tab_char.txt", kStandardInput},
    {"spi1.par", "precmonthly.ser", "tab_char.txt"},
    true,
    floor_kept,
};

// ---- Partix -------------------------------------------------------------------------------------

testing::Files partix_outputs() {
  testing::Files files{{"work.ser", kOld}};
  for (int k = 1; k <= 24; ++k) {
    files[series_name("spi", k)] = "\r\n";
    files[series_name("wor", k)] = kOld;
  }
  return files;
}

// A series file the run wrote: its calibration header, then the location-number record and the
// rows, all of one width.
void rows_of_one_width(const testing::Outcome& o, const testing::Files& before, const testing::Files& after) {
  unchanged_after_limit("partix", o, before, after);
  if (o.exit_code != 0) return;
  for (const auto& [name, content] : after) {
    if (content == before.at(name) || name.compare(name.size() - 4, 4, ".ser") != 0) continue;
    const std::vector<std::string_view> lines = testing::lines_of(content);
    for (std::size_t i = 2; i < lines.size(); ++i) {
      if (lines[i].size() != lines[1].size()) {
        testing::violation("partix: " + name + ", line " + std::to_string(i + 1) + " is not as wide as line 2\n" +
                          content.substr(0, 2000));
      }
    }
  }
}

const ProgramTarget kPartix{
    "partix",
    partix_body,
    {"spi2.par", "spi1.par", "ms.spi", "spi1.ser", "wor1.ser", "spi3.ser", "wor3.ser", "work.ser"},
    {"spi2.par", "spi1.par", "ms.spi"},
    false,
    rows_of_one_width,
};

}  // namespace

int vorseld_program(const std::uint8_t* data, std::size_t size) {
  static const testing::Files laid = vorseld_outputs();
  return run_target(kVorseld, laid, data, size);
}

int feedix_program(const std::uint8_t* data, std::size_t size) {
  // "spi1.par" names the monthly series file.
  if (input_part(data, size, 0).find('/') != std::string_view::npos) return 0;
  static const testing::Files laid{{"ms_precip.txt", kOld}};
  return run_target(kFeedix, laid, data, size);
}

int partix_program(const std::uint8_t* data, std::size_t size) {
  static const testing::Files laid = partix_outputs();
  return run_target(kPartix, laid, data, size);
}

}  // namespace dtk::fuzz
