// capacity_series: writes a monthly series file of plausible, made-up values, as large as the
// programs take, for the capacity benchmark (bench/capacity.sh).
//
//   capacity_series prec|temp LOCATIONS MONTHS FIRST_YEAR FILE
//
// The file has the layout users hand in: a first line of location numbers, then one line per month
// from January of FIRST_YEAR on, the year in columns 1 to 4, the month in columns 5 to 7 and one value
// per location in 7 columns, lines ending with CR LF and no empty line after the last month.
// "prec" gives monthly precipitation in mm (0 or more; a skewed spread around a seasonal mean with
// some dry months), "temp" monthly mean temperature in degrees C (with sign). Each location keeps one
// or two decimals throughout, as files converted from other units do.
//
// Every value is a function of the location and the month alone, from a fixed seed: the same
// arguments always give the same bytes, and a file of fewer locations or months holds the leading
// columns and lines of a larger one, so runs scaled down see the same data as the full run.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>

namespace {

constexpr std::uint64_t kSeed = 0x5eedda7a2000ull;
constexpr int kWidth = 7;
constexpr std::int64_t kFirstNumber = 100000;  // location j has the number 100000 + j

// splitmix64's finalizer: a well-mixed 64-bit value of any 64-bit input.
std::uint64_t mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// A uniform number in (0, 1) for location j, month t and draw d of that month.
double uniform(std::uint64_t kind, std::int64_t j, std::int64_t t, std::uint64_t d) {
  const std::uint64_t h = mix(mix(mix(kSeed ^ kind) ^ static_cast<std::uint64_t>(j)) ^
                              (static_cast<std::uint64_t>(t) << 8 | d));
  return (static_cast<double>(h >> 11) + 0.5) * 0x1p-53;
}

// A location's climate: draws of month -1, which no value uses.
double trait(std::uint64_t kind, std::int64_t j, std::uint64_t d) { return uniform(kind, j, -1, d); }

constexpr std::uint64_t kPrec = 1;
constexpr std::uint64_t kTemp = 2;

// Monthly precipitation: a seasonal mean of 15 to 130 mm, a dry month now and then, otherwise a
// gamma spread of shape 2 (the sum of two exponential draws), below 1000 mm.
double precipitation(std::int64_t j, std::int64_t t) {
  const double base = 15.0 + 115.0 * trait(kPrec, j, 0);
  const double season = 0.8 * trait(kPrec, j, 1);
  const double peak = 12.0 * trait(kPrec, j, 2);
  const double dry = 0.01 + 0.07 * trait(kPrec, j, 3);
  const double month = static_cast<double>(t % 12);
  const double mean = base * (1.0 + season * std::cos(2.0 * std::numbers::pi * (month - peak) / 12.0));
  if (uniform(kPrec, j, t, 0) < dry) return 0.0;
  const double v = 0.5 * mean * (-std::log(uniform(kPrec, j, t, 1)) - std::log(uniform(kPrec, j, t, 2)));
  return std::fmin(v, 999.0);
}

// Monthly mean temperature: a yearly mean of -8 to 26 degrees, a summer-winter swing of 2 to 16
// degrees either way (southern locations have their summer in January), and a normal spread.
double temperature(std::int64_t j, std::int64_t t) {
  const double mean = -8.0 + 34.0 * trait(kTemp, j, 0);
  const double swing = (2.0 + 14.0 * trait(kTemp, j, 1)) * (trait(kTemp, j, 2) < 0.2 ? -1.0 : 1.0);
  const double spread = 1.0 + 1.5 * trait(kTemp, j, 3);
  const double month = static_cast<double>(t % 12);
  const double normal = std::sqrt(-2.0 * std::log(uniform(kTemp, j, t, 0))) *
                        std::cos(2.0 * std::numbers::pi * uniform(kTemp, j, t, 1));
  return mean - swing * std::cos(2.0 * std::numbers::pi * month / 12.0) + spread * normal;
}

// Decimals of location j: two for about a third of the locations, one for the others.
int decimals(std::uint64_t kind, std::int64_t j) { return trait(kind, j, 7) < 1.0 / 3.0 ? 2 : 1; }

// Appends `v` rounded to `d` decimals, right-aligned in kWidth columns ("   12.5", " -3.27"). A value
// that rounds to zero has no sign.
void put_value(std::string& line, double v, int d) {
  const double scale = d == 2 ? 100.0 : 10.0;
  long long units = std::llround(v * scale);
  const bool negative = units < 0;
  if (negative) units = -units;
  char digits[24];
  int n = 0;
  for (int i = 0; i < d; ++i, units /= 10) digits[n++] = static_cast<char>('0' + units % 10);
  digits[n++] = '.';
  do {
    digits[n++] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units > 0);
  if (negative) digits[n++] = '-';
  line.append(static_cast<std::size_t>(n < kWidth ? kWidth - n : 1), ' ');
  while (n > 0) line += digits[--n];
}

// Appends `v` right-aligned in `width` columns.
void put_integer(std::string& line, std::int64_t v, int width) {
  const std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) < width) line.append(static_cast<std::size_t>(width) - digits.size(), ' ');
  line += digits;
}

long argument(const char* text, const char* what, long low, long high) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) {
    std::fprintf(stderr, "capacity_series: %s must be a number from %ld to %ld, not '%s'\n", what, low, high, text);
    std::exit(2);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || (std::strcmp(argv[1], "prec") != 0 && std::strcmp(argv[1], "temp") != 0)) {
    std::fprintf(stderr, "usage: capacity_series prec|temp LOCATIONS MONTHS FIRST_YEAR FILE\n");
    return 2;
  }
  const bool prec = std::strcmp(argv[1], "prec") == 0;
  const std::uint64_t kind = prec ? kPrec : kTemp;
  const long locations = argument(argv[2], "LOCATIONS", 1, 1000000);
  const long months = argument(argv[3], "MONTHS", 1, 1000000);
  const long first_year = argument(argv[4], "FIRST_YEAR", 1000, 9999 - months / 12);
  std::FILE* out = std::fopen(argv[5], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "capacity_series: cannot write %s: %s\n", argv[5], std::strerror(errno));
    return 1;
  }

  std::string line;
  line.reserve(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(locations + 1) + 2);
  line.append(kWidth, ' ');
  for (long j = 1; j <= locations; ++j) put_integer(line, kFirstNumber + j, kWidth);
  line += "\r\n";
  bool ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  for (long t = 0; t < months && ok; ++t) {
    line.clear();
    put_integer(line, first_year + t / 12, 4);
    put_integer(line, t % 12 + 1, 3);
    for (long j = 1; j <= locations; ++j) {
      put_value(line, prec ? precipitation(j, t) : temperature(j, t), decimals(kind, j));
    }
    line += "\r\n";
    ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  }
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "capacity_series: cannot write %s: %s\n", argv[5], std::strerror(errno));
    return 1;
  }
  return 0;
}
