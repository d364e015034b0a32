// Fixed-length texts: the 12-character file names, the 40-character calibration header, the
// 1-character answers. A text is always filled to its full length, padded with blanks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace dtk {

template <std::size_t N>
struct Text {
  static_assert(N >= 1);
  std::array<char, N> chars;

  Text() { chars.fill(' '); }
  Text(std::string_view s) { assign(s); }  // NOLINT: implicit from literals reads naturally

  // Copies s, cut to N characters or padded with blanks.
  void assign(std::string_view s) {
    std::size_t n = std::min(s.size(), N);
    std::copy_n(s.data(), n, chars.begin());
    std::fill(chars.begin() + static_cast<std::ptrdiff_t>(n), chars.end(), ' ');
  }
  static constexpr std::size_t size() { return N; }
  std::string_view view() const { return {chars.data(), N}; }
  // The text without its trailing blanks.
  std::string_view trimmed() const {
    std::size_t n = N;
    while (n > 0 && chars[n - 1] == ' ') --n;
    return {chars.data(), n};
  }
  char operator[](std::size_t i) const { return chars[i]; }
  char* data() { return chars.data(); }
  const char* data() const { return chars.data(); }
  bool operator==(const Text&) const = default;
};

}  // namespace dtk
