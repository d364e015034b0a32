// Every single-precision real, all 2^32 bit patterns, edited in F7.2 rows each way the machine has,
// against the general editor: F8.2 of the same value without its leading blank (or asterisks where
// F8.2 has none; infinities and NaNs left-aligned, one blank less). Too slow for the test run (a few
// minutes); run it after any change to the F7.2 editing: build-bench/bin/f72_sweep
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "number_edit.h"

int main() {
  constexpr std::size_t kRun = 4096;
  std::vector<float> run(kRun);
  std::string wide, row, want;
  std::uint64_t checked = 0;
  int failures = 0;
  for (std::uint64_t b = 0; b <= 0xffffffffULL; b += kRun) {
    for (std::size_t k = 0; k < kRun; ++k) {
      const auto bits = static_cast<std::uint32_t>(b + k);
      std::memcpy(&run[k], &bits, sizeof bits);
    }
    want.clear();
    for (const float v : run) {
      wide.clear();
      dtk::put_real(wide, v, 8, 2);
      want += !std::isfinite(v) ? wide.substr(0, 7) : wide[0] == ' ' ? wide.substr(1) : "*******";
    }
    for (const dtk::detail::VectorWay way : dtk::detail::kVectorWays) {
      if (!dtk::detail::edit_f72_way_available(way)) continue;
      row.clear();
      dtk::detail::edit_f72_by(way, row, reinterpret_cast<const char*>(run.data()), sizeof(float), kRun);
      if (row == want) continue;
      for (std::size_t k = 0; k < kRun; ++k) {
        if (row.compare(7 * k, 7, want, 7 * k, 7) != 0 && failures++ < 20) {
          std::printf("%s: %a gives \"%s\" instead of \"%s\"\n", dtk::detail::vector_way_name(way),
                      static_cast<double>(run[k]), row.substr(7 * k, 7).c_str(), want.substr(7 * k, 7).c_str());
        }
      }
    }
    checked += kRun;
  }
  std::printf("%llu reals, %d fields differ\n", static_cast<unsigned long long>(checked), failures);
  return failures == 0 ? 0 : 1;
}
