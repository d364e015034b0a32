// Every vector way of the record library held to its portable way on the same bytes: the plain runs
// of the monthly lines passed and read, the F7.2 rows read, carried as they stand and edited. The
// programs only ever take the widest way the processor has; here each way the machine has must give
// the portable way's values bit for bit, stop where it stops, and fail as it fails, at the same
// column (vector_way.h).
//
// Input: byte 0 where the scans start in the line, byte 1 how many values they take (0: as many as
// the line holds), byte 2 whether the reals go to a run or to a column of a wider table and how many
// F7.2 fields beyond the line's end are read; the rest is the line. The reals edited come from the
// line too, five bytes each (a kind and four bytes), and the row they make, two of its bytes changed
// by the input's last six, is read and carried as a line of its own. An input of three bytes or
// fewer is an empty line that comes without data.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "canonical_reals.h"
#include "frame_check.h"
#include "fuzz_target.h"
#include "number_edit.h"
#include "number_scan.h"
#include "vector_way.h"

namespace dtk::fuzz {

namespace {

using detail::VectorWay;
using testing::violation;

// Reals no way stores: a table keeps it wherever a way stores nothing.
constexpr std::uint32_t kUntouched = 0x7fbadbadu;

struct Input {
  std::string_view line;
  std::size_t start = 0;
  std::int64_t limit = 0;  // 0: no limit of its own
  std::size_t stride = 1;  // in reals
  std::size_t beyond = 0;  // F7.2 fields read past the line's end
};

// The line in a message: bytes outside printable ASCII as \xNN, cut after 300 of them.
std::string shown(std::string_view line) {
  std::string s = "\"";
  for (std::size_t k = 0; k < line.size() && k < 300; ++k) {
    const auto b = static_cast<unsigned char>(line[k]);
    if (b >= 0x20 && b < 0x7f && b != '\\' && b != '"') {
      s += static_cast<char>(b);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", b);
      s += esc;
    }
  }
  return s + (line.size() > 300 ? "\"..." : "\"");
}

std::string where(const char* scan, VectorWay way, const Input& in) {
  return std::string(scan) + ", " + detail::vector_way_name(way) + " way against the portable one, line " +
         shown(in.line) + " (" + std::to_string(in.line.size()) + " bytes) from " + std::to_string(in.start) +
         ", limit " + std::to_string(in.limit) + ", stride " + std::to_string(in.stride) + ": ";
}

// The first real where two tables differ, or -1.
std::int64_t first_difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] != b[k]) return static_cast<std::int64_t>(k);
  }
  return -1;
}

std::string real_bits(const std::vector<std::uint32_t>& t, std::int64_t k) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", t[static_cast<std::size_t>(k)]);
  return text;
}

// ---- Plain runs ------------------------------------------------------------------------------------

struct RunResult {
  std::int64_t passed = 0;
  std::size_t passed_to = 0;
  std::int64_t read = 0;
  std::size_t read_to = 0;
  std::vector<std::uint32_t> table;
};

RunResult plain_run(VectorWay way, const Input& in, std::size_t p, std::int64_t limit) {
  RunResult r;
  r.passed_to = p;
  r.passed = detail::pass_plain_run_by(way, in.line, r.passed_to, limit);
  // At most one value for every two bytes of the line.
  r.table.assign((in.line.size() / 2 + 2) * in.stride, kUntouched);
  r.read_to = p;
  r.read = detail::read_plain_run_by(way, in.line, r.read_to, reinterpret_cast<char*>(r.table.data()),
                                     static_cast<std::ptrdiff_t>(in.stride * sizeof(float)), limit);
  return r;
}

void check_plain_runs(const Input& in) {
  const auto separator = [&](std::size_t k) { return in.line[k] == ' ' || in.line[k] == '\t'; };
  // From where a value may begin: the start of the line, or a separator or the byte after one.
  std::size_t p = in.line.empty() ? 0 : in.start % (in.line.size() + 1);
  if (p < in.line.size()) {
    while (p > 0 && !separator(p - 1) && !separator(p)) --p;
  }
  const std::int64_t limit = in.limit > 0 ? in.limit : std::int64_t{1} << 40;
  const RunResult want = plain_run(VectorWay::portable, in, p, limit);
  for (const VectorWay way : detail::kVectorWays) {
    if (way == VectorWay::portable || !detail::plain_run_way_available(way)) continue;
    const RunResult got = plain_run(way, in, p, limit);
    const std::string at = where("plain run", way, in);
    if (got.passed != want.passed || got.passed_to != want.passed_to) {
      violation(at + "passes " + std::to_string(got.passed) + " values to byte " + std::to_string(got.passed_to) +
                ", not " + std::to_string(want.passed) + " to byte " + std::to_string(want.passed_to));
    }
    if (got.read != want.read || got.read_to != want.read_to) {
      violation(at + "reads " + std::to_string(got.read) + " values to byte " + std::to_string(got.read_to) + ", not " +
                std::to_string(want.read) + " to byte " + std::to_string(want.read_to));
    }
    if (const std::int64_t k = first_difference(got.table, want.table); k >= 0) {
      violation(at + "real " + std::to_string(k) + " of the table is " + real_bits(got.table, k) + ", not " +
                real_bits(want.table, k));
    }
  }
}

// ---- F7.2 rows read -------------------------------------------------------------------------------

struct F72Result {
  std::int64_t read = 0;
  ParseResult failure;
  std::vector<std::uint32_t> table;
};

F72Result read_f72(VectorWay way, const Input& in, std::size_t start, std::int64_t n) {
  F72Result r;
  r.failure = {ParseStatus::ok, 999999};
  r.table.assign(static_cast<std::size_t>(n) * in.stride, kUntouched);
  r.read = detail::read_f72_by(way, in.line, start, reinterpret_cast<char*>(r.table.data()),
                               static_cast<std::ptrdiff_t>(in.stride * sizeof(float)), n, r.failure);
  return r;
}

void check_f72_reading(const Input& in) {
  const std::size_t start = in.line.empty() ? 0 : in.start % in.line.size();
  std::int64_t n = static_cast<std::int64_t>((in.line.size() - start + 6) / 7 + in.beyond);
  if (in.limit > 0 && in.limit < n) n = in.limit;
  const F72Result want = read_f72(VectorWay::portable, in, start, n);
  for (const VectorWay way : detail::kVectorWays) {
    if (way == VectorWay::portable || !detail::read_f72_way_available(way)) continue;
    const F72Result got = read_f72(way, in, start, n);
    const std::string at = where("F7.2 reading", way, in) + std::to_string(n) + " fields from " +
                           std::to_string(start) + ": ";
    if (got.read != want.read) {
      violation(at + "reads " + std::to_string(got.read) + " fields, not " + std::to_string(want.read));
    }
    if (got.failure.status != want.failure.status || got.failure.bad != want.failure.bad) {
      violation(at + "fails with status " + std::to_string(static_cast<int>(got.failure.status)) + " at column " +
                std::to_string(got.failure.bad) + ", not " + std::to_string(static_cast<int>(want.failure.status)) +
                " at column " + std::to_string(want.failure.bad));
    }
    if (const std::int64_t k = first_difference(got.table, want.table); k >= 0) {
      violation(at + "real " + std::to_string(k) + " of the table is " + real_bits(got.table, k) + ", not " +
                real_bits(want.table, k));
    }
  }
}

// ---- F7.2 rows carried as they stand --------------------------------------------------------------

void check_canonical_copy(const Input& in) {
  const std::size_t start = in.line.empty() ? 0 : in.start % in.line.size();
  std::size_t n = (in.line.size() - start) / kCanonicalWidth;
  if (in.limit > 0 && static_cast<std::size_t>(in.limit) < n) n = static_cast<std::size_t>(in.limit);
  // The fields alone, so that a byte read or written beyond them is a finding of AddressSanitizer.
  const std::vector<char> from(in.line.begin() + static_cast<std::ptrdiff_t>(start),
                               in.line.begin() + static_cast<std::ptrdiff_t>(start + n * kCanonicalWidth));
  std::vector<char> want_to(from.size(), '#');
  const std::size_t want = detail::copy_canonical_reals_by(VectorWay::portable, from.data(), want_to.data(), n);
  for (const VectorWay way : detail::kVectorWays) {
    if (way == VectorWay::portable || !detail::canonical_reals_way_available(way)) continue;
    std::vector<char> to(from.size(), '#');
    const std::size_t got = detail::copy_canonical_reals_by(way, from.data(), to.data(), n);
    const std::string at = where("F7.2 carried as it stands", way, in) + std::to_string(n) + " fields from " +
                           std::to_string(start) + ": ";
    if (got != want) violation(at + "takes " + std::to_string(got) + " fields, not " + std::to_string(want));
    // Only a run taken whole is a copy; otherwise what stands in `to` is no concern.
    if (got == n && to != from) violation(at + "the copy differs from the fields");
  }
}

// ---- F7.2 rows edited -----------------------------------------------------------------------------

// Where the field's form ends or the rounding turns a digit over, give or take a few steps.
constexpr float kEdges[] = {9999.995f, -999.995f, 999.995f, -99.995f, 99.995f, 9.995f, -9.995f, 0.995f,
                            -0.995f,   0.005f,    -0.005f,  0.015f,   -0.015f, 0.0f,   -0.0f,  1000.0f,
                            -1000.0f,  10000.0f,  -100.0f};

// A real from five bytes: raw bit patterns now and then, mostly values of the field's own range,
// values next to a half of a hundredth, where the rounding decides, and the edges of the form.
float real_from(const char* five) {
  const auto kind = static_cast<std::uint8_t>(five[0]);
  std::uint32_t u = 0;
  for (int k = 1; k < 5; ++k) u = (u << 8) | static_cast<std::uint8_t>(five[k]);
  const auto i = static_cast<std::int32_t>(u);
  float f;
  switch (kind & 3) {
    case 0: std::memcpy(&f, &u, sizeof f); break;
    case 1: f = static_cast<float>(i % 1100000) / 100.0f; break;
    case 2: f = static_cast<float>(static_cast<double>(i % 1100000) / 100.0 + 0.005); break;
    default:
      f = (kind & 0x40) != 0 ? kEdges[u % std::size(kEdges)] : static_cast<float>(i % 20000) / 8.0f;
      break;
  }
  for (int k = 0; k < ((kind >> 2) & 3); ++k) f = std::nextafter(f, (kind & 0x10) != 0 ? HUGE_VALF : -HUGE_VALF);
  return (kind & 0x20) != 0 ? -f : f;
}

// Returns the row of the portable way, without the byte before it.
std::string check_f72_editing(const Input& in) {
  std::size_t n = in.line.size() / 5;
  if (in.limit > 0 && static_cast<std::size_t>(in.limit) < n) n = static_cast<std::size_t>(in.limit);
  std::vector<float> table(n * in.stride, 7.0f);
  for (std::size_t k = 0; k < n; ++k) table[k * in.stride] = real_from(in.line.data() + 5 * k);
  const auto edit = [&](VectorWay way) {
    std::string row = "x";  // put after what the line already holds
    detail::edit_f72_by(way, row, reinterpret_cast<const char*>(table.data()),
                        static_cast<std::ptrdiff_t>(in.stride * sizeof(float)), static_cast<std::int64_t>(n));
    return row;
  };
  const std::string want = edit(VectorWay::portable);
  for (const VectorWay way : detail::kVectorWays) {
    if (way == VectorWay::portable || !detail::edit_f72_way_available(way)) continue;
    const std::string got = edit(way);
    if (got != want) {
      std::size_t k = 0;
      while (k < got.size() && k < want.size() && got[k] == want[k]) ++k;
      const std::size_t field = k < 1 ? 0 : (k - 1) / 7;
      float v = 0.0f;
      if (field < n) v = table[field * in.stride];
      char value[32];
      std::snprintf(value, sizeof value, "%a", static_cast<double>(v));
      violation(where("F7.2 editing", way, in) + std::to_string(n) + " reals: field " + std::to_string(field) +
                " (" + value + ") is " + shown(got.substr(1 + 7 * field, 7)) + ", not " +
                shown(want.substr(1 + 7 * field, 7)));
    }
  }
  return want.substr(1);
}

}  // namespace

int vector_ways(const std::uint8_t* data, std::size_t size) {
  const auto byte = [&](std::size_t k) { return k < size ? data[k] : std::uint8_t{0}; };
  // The line on its own, of exactly its size: a byte read beyond it is a finding. An empty line has
  // no data at all, as an empty view can come from a caller of the library.
  const std::vector<char> line(reinterpret_cast<const char*>(data) + (size > 3 ? 3 : size),
                               reinterpret_cast<const char*>(data) + size);
  Input in;
  in.line = std::string_view(line.data(), line.size());
  in.start = byte(0);
  in.limit = byte(1);
  in.stride = (byte(2) & 1) != 0 ? 3 : 1;
  in.beyond = (byte(2) >> 1) & 3;
  check_plain_runs(in);
  check_f72_reading(in);
  check_canonical_copy(in);
  // The row just edited holds F7.2 fields of the writer's form, which fuzzed bytes seldom do: it is
  // read and carried each way as well, with two of its bytes changed where the input's last six
  // bytes say (two bytes of place and the byte put there, twice), as a damaged file might hold it.
  const std::string row = check_f72_editing(in);
  std::vector<char> row_bytes(row.begin(), row.end());
  if (!row_bytes.empty() && size >= 6) {
    for (std::size_t k = size - 6; k < size; k += 3) {
      row_bytes[(std::size_t{data[k]} << 8 | data[k + 1]) % row_bytes.size()] = static_cast<char>(data[k + 2]);
    }
  }
  Input edited = in;
  edited.line = std::string_view(row_bytes.data(), row_bytes.size());
  edited.start = 0;
  check_f72_reading(edited);
  check_canonical_copy(edited);
  return 0;
}

}  // namespace dtk::fuzz
