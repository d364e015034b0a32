// Runs of F7.2 fields carried as they stand, checked eight fields at a time by bit masks of their
// bytes.
#include "canonical_reals.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "number_edit.h"

#ifdef DTK_VECTOR_WAYS
#include <immintrin.h>
#endif

namespace dtk {

namespace {

using detail::VectorWay;

// The portable way: canonical_real field by field.
std::size_t copy_singly(const char* from, char* to, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k, from += kCanonicalWidth, to += kCanonicalWidth) {
    if (!canonical_real(from, static_cast<int>(kCanonicalWidth), 2)) return k;
    std::memcpy(to, from, kCanonicalWidth);
  }
  return n;
}

#ifdef DTK_VECTOR_WAYS

// Eight fields are 56 bytes: one bit per byte in a 64-bit mask, byte j of the group in bit j.
constexpr std::size_t kGroup = 8;

// The bits of column k (0 to 6) of every field of a group.
constexpr std::uint64_t column_bits(std::size_t k) {
  std::uint64_t m = 0;
  for (std::size_t f = 0; f < kGroup; ++f) m |= std::uint64_t{1} << (f * kCanonicalWidth + k);
  return m;
}
constexpr std::uint64_t kC0 = column_bits(0);
constexpr std::uint64_t kC1 = column_bits(1);
constexpr std::uint64_t kC2 = column_bits(2);
constexpr std::uint64_t kC3 = column_bits(3);
constexpr std::uint64_t kC4 = column_bits(4);
constexpr std::uint64_t kC5 = column_bits(5);
constexpr std::uint64_t kC6 = column_bits(6);
constexpr std::uint64_t kFront = kC0 | kC1 | kC2;  // the columns before the units digit

struct ByteClasses {
  std::uint64_t blank = 0;
  std::uint64_t minus = 0;
  std::uint64_t point = 0;
  std::uint64_t zero = 0;
  std::uint64_t digit = 0;  // "0" to "9"
};

// canonical_real for every field of a group: "nnnn.dd" right-aligned, the integer digits led by
// blanks and at most a minus sign, no zero leading them, no sign on zero. A mask shifted up by one
// has its bit at the byte after; shifted down, at the byte before. Bits 56 to 63 may hold bytes
// after the group: every rule leaves them out.
[[gnu::always_inline]] inline bool canonical_group(const ByteClasses& c) {
  const std::uint64_t bad = (kC4 & ~c.point)                                     // the point
                            | ((kC3 | kC5 | kC6) & ~c.digit)                       // a digit before it, two after
                            | (kFront & ~(c.blank | c.minus | c.digit))            // in front, nothing else
                            | (c.blank & (kC1 | kC2) & ~(c.blank << 1))            // blanks before all else
                            | (c.minus & (kC1 | kC2) & ~(c.blank << 1))            // the sign first or after them
                            | (c.zero & kFront & (kC0 | (c.blank << 1) | (c.minus << 1)))  // no leading zero
                            | (c.minus & kC2 & (c.zero >> 1) & (c.zero >> 3) & (c.zero >> 4));  // "  -0.00"
  return bad == 0;
}

// A group by SSE2, which every x86-64 processor has: the 56 bytes in four loads, the last of eight
// bytes. Copies the group and tells whether it passes.
[[gnu::always_inline]] inline bool copy_group_sse2(const char* from, char* to) {
  const __m128i v[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32)),
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 48))};
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v[0]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), v[1]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), v[2]);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 48), v[3]);
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i minus = _mm_set1_epi8('-');
  const __m128i point = _mm_set1_epi8('.');
  const __m128i zero = _mm_set1_epi8('0');
  // "0" to "9" moved to the ten lowest signed bytes, -128 to -119.
  const __m128i to_lowest = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
  const __m128i above_digits = _mm_set1_epi8(-118);
  ByteClasses c;
  for (int k = 0; k < 4; ++k) {
    const auto bits = [k](__m128i m) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * k);
    };
    c.blank |= bits(_mm_cmpeq_epi8(v[k], blank));
    c.minus |= bits(_mm_cmpeq_epi8(v[k], minus));
    c.point |= bits(_mm_cmpeq_epi8(v[k], point));
    c.zero |= bits(_mm_cmpeq_epi8(v[k], zero));
    c.digit |= bits(_mm_cmplt_epi8(_mm_add_epi8(v[k], to_lowest), above_digits));
  }
  // The last load holds eight bytes and eight zeros, which belong to no class.
  return canonical_group(c);
}

// A group by AVX2, where the processor has it: the 56 bytes and the eight after them in two loads.
#define DTK_BYTES_OF(lo, hi)                                                     \
  (static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(lo))) | \
   static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hi))) << 32)

[[gnu::target("avx2")]] inline bool copy_group_avx2(const char* from, char* to) {
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), lo);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), hi);
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i minus = _mm256_set1_epi8('-');
  const __m256i point = _mm256_set1_epi8('.');
  const __m256i zero = _mm256_set1_epi8('0');
  const __m256i to_lowest = _mm256_set1_epi8(static_cast<char>(0x80 - '0'));
  const __m256i above_digits = _mm256_set1_epi8(-118);
  ByteClasses c;
  c.blank = DTK_BYTES_OF(_mm256_cmpeq_epi8(lo, blank), _mm256_cmpeq_epi8(hi, blank));
  c.minus = DTK_BYTES_OF(_mm256_cmpeq_epi8(lo, minus), _mm256_cmpeq_epi8(hi, minus));
  c.point = DTK_BYTES_OF(_mm256_cmpeq_epi8(lo, point), _mm256_cmpeq_epi8(hi, point));
  c.zero = DTK_BYTES_OF(_mm256_cmpeq_epi8(lo, zero), _mm256_cmpeq_epi8(hi, zero));
  c.digit = DTK_BYTES_OF(_mm256_cmpgt_epi8(above_digits, _mm256_add_epi8(lo, to_lowest)),
                         _mm256_cmpgt_epi8(above_digits, _mm256_add_epi8(hi, to_lowest)));
  return canonical_group(c);
}

#undef DTK_BYTES_OF

// The n fields from field `done` on, the fields before it taken: whole groups of eight by SSE2 while
// they pass, then, when all do and fewer than eight fields are left, the last eight fields of the
// run as one group. Field by field through a group that does not pass (the masks may be stricter
// than canonical_real, never less strict) and through the fields of a run shorter than a group.
std::size_t copy_rest_of_run(const char* from, char* to, std::size_t n, std::size_t done) {
  const auto group = [&](std::size_t first) {
    return copy_group_sse2(from + first * kCanonicalWidth, to + first * kCanonicalWidth);
  };
  for (;;) {
    while (n - done >= kGroup && group(done)) done += kGroup;
    if (done == n || (n - done < kGroup && n >= kGroup && group(n - kGroup))) return n;
    const std::size_t rest = std::min(n - done, kGroup);
    const std::size_t k = copy_singly(from + done * kCanonicalWidth, to + done * kCanonicalWidth, rest);
    done += k;
    if (k < rest || done == n) return done;
  }
}

// The groups with 64 bytes of the run from their start by AVX2, then the rest.
[[gnu::target("avx2")]] std::size_t copy_run_avx2(const char* from, char* to, std::size_t n) {
  constexpr std::size_t kLoaded = 64;
  std::size_t done = 0;
  while ((n - done) * kCanonicalWidth >= kLoaded &&
         copy_group_avx2(from + done * kCanonicalWidth, to + done * kCanonicalWidth)) {
    done += kGroup;
  }
  return copy_rest_of_run(from, to, n, done);
}

#endif

// The run the given way, which the machine has.
std::size_t copy_on(VectorWay way, const char* from, char* to, std::size_t n) {
  switch (way) {
#ifdef DTK_VECTOR_WAYS
    case VectorWay::vector16: return copy_rest_of_run(from, to, n, 0);
    case VectorWay::vector32: return copy_run_avx2(from, to, n);
#endif
    default: return copy_singly(from, to, n);
  }
}

}  // namespace

std::size_t copy_canonical_reals(const char* from, char* to, std::size_t n) {
  static const VectorWay way = detail::canonical_reals_best_way();
  return copy_on(way, from, to, n);
}

namespace detail {

bool canonical_reals_way_available(VectorWay way) {
  return sse2_avx2_way_available(way);
}

VectorWay canonical_reals_best_way() { return widest_way(canonical_reals_way_available); }

std::size_t copy_canonical_reals_by(VectorWay way, const char* from, char* to, std::size_t n) {
  if (!canonical_reals_way_available(way)) throw std::logic_error("canonical F7.2 way not on this machine");
  return copy_on(way, from, to, n);
}

}  // namespace detail

}  // namespace dtk
