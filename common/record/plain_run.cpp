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

// One byte at a time, for any compiler and machine.
[[gnu::always_inline]] inline ByteClasses classify_portably(const char* p) {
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

#if defined(__SSE2__) || defined(_M_X64)

// Sixteen bytes at a time; SSE2 is part of every x86-64 processor.
[[gnu::always_inline]] inline ByteClasses classify(const char* p) {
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

#else

ByteClasses classify(const char* p) { return classify_portably(p); }

#endif

// The bits set in x, counted without a processor instruction that not every x86-64 machine has.
int count_bits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// a + b + carry; returns the carry out.
std::uint64_t add_with_carry(std::uint64_t a, std::uint64_t b, std::uint64_t carry, std::uint64_t& sum) {
  const std::uint64_t partial = a + b;
  sum = partial + carry;
  return static_cast<std::uint64_t>(partial < a) | static_cast<std::uint64_t>(sum < partial);
}

template <ByteClasses (*classify_block)(const char*)>
std::int64_t pass_run(std::string_view line, std::size_t& p, std::int64_t limit) {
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
      c = classify_block(data + base);
    } else {
      // The end of the line ends a value as a blank does.
      std::memset(padded, ' ', kBlock);
      std::memcpy(padded, data + base, available);
      c = classify_block(padded);
    }
    std::uint64_t value = ~c.separator;
    std::uint64_t starts = value & ~((value << 1) | open);
    // The bytes up to the end of the limit-th value; beyond them the line is as good as blank.
    std::uint64_t keep = ~std::uint64_t{0};
    bool last = false;
    if (closing) {
      if (c.separator != 0) {
        keep = (c.separator & (0 - c.separator)) - 1;
        last = true;
      }
    } else if (const std::int64_t wanted = limit - passed; count_bits(starts) >= wanted) {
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
    passed += count_bits(starts);
    if (last) {
      p = base + static_cast<std::size_t>(count_bits(keep));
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

}  // namespace

std::int64_t pass_plain_run(std::string_view line, std::size_t& p, std::int64_t limit) {
  return pass_run<classify>(line, p, limit);
}

namespace detail {
std::int64_t pass_plain_run_portably(std::string_view line, std::size_t& p, std::int64_t limit) {
  return pass_run<classify_portably>(line, p, limit);
}
}  // namespace detail

}  // namespace dtk
