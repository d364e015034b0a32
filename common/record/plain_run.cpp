// Runs of plain values recognised 64 bytes at a time: the monthly lines' ten thousand values.
//
// Each block of 64 bytes becomes four bit masks, one bit per byte (separators, digits, points,
// signs), and every rule of the plain shape becomes a few operations on whole masks. A value's
// bytes form a run of ones in the mask of value bytes; adding a mask of some of its bytes to that
// run clears the run from the first such byte on and carries a one into the separator after the
// value, so sums tell which values have a digit and which a second point. What a block leaves open
// for the next (a value running on, the carries) is kept between blocks.
#include <bit>
#include <cstring>

#include "number_scan.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DTK_PLAIN_RUN_SSE2 1
#endif
// Where the compiler builds functions for a processor feature of their own, a run is passed with
// AVX2 on the processors that have it (32 bytes to a register, and a bit count in one instruction).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DTK_PLAIN_RUN_AVX2 1
#endif

namespace dtk {

namespace {

constexpr std::size_t kBlock = 64;

struct ByteClasses {
  std::uint64_t separator = 0;  // blank or tab
  std::uint64_t digit = 0;
  std::uint64_t point = 0;
  std::uint64_t sign = 0;       // "+" or "-"
};

// The bits set in x, counted without a processor instruction that not every x86-64 machine has.
[[gnu::always_inline]] inline int count_bits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// The ways a block is classified and its bits counted.

// One byte at a time, for any compiler and machine.
struct Portable {
  [[gnu::always_inline]] static ByteClasses classify(const char* p) {
    ByteClasses c;
    for (std::size_t k = 0; k < kBlock; ++k) {
      const char b = p[k];
      const std::uint64_t bit = std::uint64_t{1} << k;
      if (b == ' ' || b == '\t') c.separator |= bit;
      if (b >= '0' && b <= '9') c.digit |= bit;
      if (b == '.') c.point |= bit;
      if (b == '+' || b == '-') c.sign |= bit;
    }
    return c;
  }
  [[gnu::always_inline]] static int count(std::uint64_t x) { return count_bits(x); }
};

#if DTK_PLAIN_RUN_SSE2

// Sixteen bytes at a time; SSE2 is part of every x86-64 processor.
struct Vector16 {
  [[gnu::always_inline]] static ByteClasses classify(const char* p) {
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i point = _mm_set1_epi8('.');
    const __m128i plus = _mm_set1_epi8('+');
    const __m128i minus = _mm_set1_epi8('-');
    // "0" to "9" moved to the 10 lowest signed bytes, -128 to -119.
    const __m128i to_lowest = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
    const __m128i above_digits = _mm_set1_epi8(-118);
    ByteClasses c;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const auto mask = [k](__m128i m) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * k);
      };
      c.separator |= mask(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab)));
      c.digit |= mask(_mm_cmplt_epi8(_mm_add_epi8(v, to_lowest), above_digits));
      c.point |= mask(_mm_cmpeq_epi8(v, point));
      c.sign |= mask(_mm_or_si128(_mm_cmpeq_epi8(v, plus), _mm_cmpeq_epi8(v, minus)));
    }
    return c;
  }
  [[gnu::always_inline]] static int count(std::uint64_t x) { return count_bits(x); }
};

#endif

#if DTK_PLAIN_RUN_AVX2

// Thirty-two bytes at a time. Not inlined where it is written: only into the pass built for AVX2.
struct Vector32 {
  __attribute__((target("avx2"))) static ByteClasses classify(const char* p) {
    const __m256i blank = _mm256_set1_epi8(' ');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i point = _mm256_set1_epi8('.');
    const __m256i plus = _mm256_set1_epi8('+');
    const __m256i minus = _mm256_set1_epi8('-');
    const __m256i to_lowest = _mm256_set1_epi8(static_cast<char>(0x80 - '0'));
    const __m256i above_digits = _mm256_set1_epi8(-118);
    ByteClasses c;
    for (int k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
      const auto mask = [k](__m256i m) __attribute__((target("avx2"))) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(m))) << (32 * k);
      };
      c.separator |= mask(_mm256_or_si256(_mm256_cmpeq_epi8(v, blank), _mm256_cmpeq_epi8(v, tab)));
      c.digit |= mask(_mm256_cmpgt_epi8(above_digits, _mm256_add_epi8(v, to_lowest)));
      c.point |= mask(_mm256_cmpeq_epi8(v, point));
      c.sign |= mask(_mm256_or_si256(_mm256_cmpeq_epi8(v, plus), _mm256_cmpeq_epi8(v, minus)));
    }
    return c;
  }
  __attribute__((target("popcnt"))) static int count(std::uint64_t x) { return __builtin_popcountll(x); }
};

#endif

// a + b + carry; returns the carry out.
[[gnu::always_inline]] inline std::uint64_t add_with_carry(std::uint64_t a, std::uint64_t b, std::uint64_t carry,
                                                          std::uint64_t& sum) {
  const std::uint64_t partial = a + b;
  sum = partial + carry;
  return static_cast<std::uint64_t>(partial < a) | static_cast<std::uint64_t>(sum < partial);
}

template <class Machine>
[[gnu::always_inline]] inline std::int64_t pass_run(std::string_view line, std::size_t& p, std::int64_t limit) {
  if (limit <= 0) return 0;
  const char* const data = line.data();
  const std::size_t size = line.size();
  std::size_t base = p;
  std::int64_t passed = 0;
  // What the blocks before `base` leave open: whether the byte before `base` belongs to a value
  // (the value in progress), and whether that value has a point, has a digit, and how many bytes.
  std::uint64_t open = 0;
  std::uint64_t point_carry = 0;
  std::uint64_t digit_carry = 0;
  std::size_t open_length = 0;
  std::size_t open_start = p;
  bool closing = false;  // the limit-th value has begun and runs on into this block
  char padded[kBlock];
  for (;;) {
    const std::size_t available = size - base;
    ByteClasses c;
    if (available >= kBlock) {
      c = Machine::classify(data + base);
    } else {
      // The end of the line ends a value as a blank does.
      std::memset(padded, ' ', kBlock);
      std::memcpy(padded, data + base, available);
      c = Machine::classify(padded);
    }
    std::uint64_t value = ~c.separator;
    std::uint64_t starts = value & ~((value << 1) | open);
    // The bytes up to the end of the limit-th value; beyond them the line is as good as blank.
    std::uint64_t keep = ~std::uint64_t{0};
    bool last = false;
    // The values that begin in the block and count towards the limit.
    std::int64_t begun = Machine::count(starts);
    if (closing) {
      begun = 0;  // up to the end of the value left open nothing begins
      if (c.separator != 0) {
        keep = (c.separator & (0 - c.separator)) - 1;
        last = true;
      }
    } else if (const std::int64_t wanted = limit - passed; begun >= wanted) {
      begun = wanted;
      std::uint64_t s = starts;
      for (std::int64_t k = 1; k < wanted; ++k) s &= s - 1;
      const std::uint64_t from = s & (0 - s);
      const std::uint64_t separators_after = c.separator & (0 - from);
      if (separators_after != 0) {
        keep = (separators_after & (0 - separators_after)) - 1;
        last = true;
      } else {
        closing = true;
      }
    }
    value &= keep;
    starts &= keep;
    const std::uint64_t point = c.point & keep;
    const std::uint64_t sign = c.sign & keep;
    // Bytes no plain value holds, and a sign anywhere but at a value's start.
    std::uint64_t bad = ~(c.separator | c.digit | c.point | c.sign) & keep;
    bad |= sign & ~starts;
    // A second point: the sum of a value's bytes and its points is 0 at its first point and 1 at
    // every later one.
    std::uint64_t point_sum = 0;
    point_carry = add_with_carry(value, point, point_carry, point_sum);
    bad |= point & point_sum;
    // No digit: only a value with a digit carries a 1 into the separator after it.
    std::uint64_t digit_sum = 0;
    digit_carry = add_with_carry(value, value & ~point & ~sign, digit_carry, digit_sum);
    bad |= ~value & ((value << 1) | open) & ~digit_sum;
    // Too long: kPlainRunWidth + 1 value bytes in a row, within the block or across its start.
    static_assert(kPlainRunWidth == 16, "the halvings below find runs of 17");
    std::uint64_t run16 = value & (value >> 1);
    run16 &= run16 >> 2;
    run16 &= run16 >> 4;
    run16 &= run16 >> 8;
    const bool too_long = (run16 & (value >> 16)) != 0 ||
                          open_length + static_cast<std::size_t>(std::countr_one(value)) > kPlainRunWidth;
    if (bad != 0 || too_long) {
      // The value in progress at the block's start is not vouched for: the general way reads it.
      if (open != 0) {
        p = open_start;
        return passed - 1;
      }
      p = base;
      return passed;
    }
    passed += begun;
    if (last) {
      p = base + static_cast<std::size_t>(std::countr_one(keep));
      return passed;
    }
    if (available < kBlock) {
      p = size;
      return passed;
    }
    if (starts != 0) open_start = base + 63 - static_cast<std::size_t>(std::countl_zero(starts));
    open = value >> 63;
    open_length = static_cast<std::size_t>(std::countl_one(value));
    base += kBlock;
  }
}

#if DTK_PLAIN_RUN_SSE2
std::int64_t pass_run_vector16(std::string_view line, std::size_t& p, std::int64_t limit) {
  return pass_run<Vector16>(line, p, limit);
}
#endif

#if DTK_PLAIN_RUN_AVX2
__attribute__((target("avx2,popcnt"))) std::int64_t pass_run_vector32(std::string_view line, std::size_t& p,
                                                                     std::int64_t limit) {
  return pass_run<Vector32>(line, p, limit);
}

bool have_avx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return have;
}
#endif

}  // namespace

std::int64_t pass_plain_run(std::string_view line, std::size_t& p, std::int64_t limit) {
#if DTK_PLAIN_RUN_AVX2
  if (have_avx2()) return pass_run_vector32(line, p, limit);
#endif
#if DTK_PLAIN_RUN_SSE2
  return pass_run_vector16(line, p, limit);
#else
  return pass_run<Portable>(line, p, limit);
#endif
}

namespace detail {

bool plain_run_way_available(VectorWay way) {
  switch (way) {
    case VectorWay::portable: return true;
#if DTK_PLAIN_RUN_SSE2
    case VectorWay::vector16: return true;
#endif
#if DTK_PLAIN_RUN_AVX2
    case VectorWay::vector32: return have_avx2();
#endif
    default: return false;
  }
}

std::int64_t pass_plain_run_by(VectorWay way, std::string_view line, std::size_t& p, std::int64_t limit) {
  switch (way) {
#if DTK_PLAIN_RUN_SSE2
    case VectorWay::vector16: return pass_run_vector16(line, p, limit);
#endif
#if DTK_PLAIN_RUN_AVX2
    case VectorWay::vector32: return pass_run_vector32(line, p, limit);
#endif
    default: return pass_run<Portable>(line, p, limit);
  }
}

}  // namespace detail

}  // namespace dtk
