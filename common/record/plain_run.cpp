// Runs of plain values recognised 64 bytes at a time: the monthly lines' ten thousand values.
//
// Each block of 64 bytes becomes four bit masks, one bit per byte (separators, digits, points,
// signs), and every rule of the plain shape becomes a few operations on whole masks. A value's
// bytes form a run of ones in the mask of value bytes; adding a mask of some of its bytes to that
// run clears the run from the first such byte on and carries a one into the separator after the
// value, so sums tell which values have a digit and which a second point. What a block leaves open
// for the next (a value running on, the carries) is kept between blocks.
//
// A read that keeps the values takes each value once the blocks have vouched for all of it, as the
// word of its first 8 bytes (scan_short_plain), four words to a vector register with AVX2; the rare
// longer value is read by the one-value scanner.
#include <bit>
#include <cstring>
#include <stdexcept>

#include "number_scan.h"
#include "vector_way.h"

#ifdef DTK_VECTOR_WAYS
#include <immintrin.h>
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

// A kept value as the word of its first 8 bytes, its end the first blank or tab in it (or the end of
// the word): its single-precision real stored at `out`.
[[gnu::always_inline]] inline void keep_word(std::uint64_t word, char* out) {
  const std::uint64_t separators = detail::bytes_equal(word, ' ') | detail::bytes_equal(word, '\t');
  const auto length = static_cast<std::size_t>(std::countr_zero(separators)) / 8;
  RealShape shape;
  detail::scan_short_plain(word, 0, length, 0, shape);
  const float v = detail::to_single_short(shape);
  std::memcpy(out, &v, sizeof v);
}

// The ways a block is classified and its bits counted, and the words of its kept values read.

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
  [[gnu::always_inline]] static void keep_words(const std::uint64_t* words, int n, char* out, std::ptrdiff_t stride) {
    for (int j = 0; j < n; ++j, out += stride) keep_word(words[j], out);
  }
};

#ifdef DTK_VECTOR_WAYS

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
  [[gnu::always_inline]] static void keep_words(const std::uint64_t* words, int n, char* out, std::ptrdiff_t stride) {
    Portable::keep_words(words, n, out, stride);
  }
};

// Thirty-two bytes at a time, and a bit count in one instruction, on the processors that have AVX2.
// Not inlined where it is written: only into the pass built for AVX2.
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

  // Each byte of the mask and every byte after it in its 64-bit lane.
  __attribute__((target("avx2"))) static __m256i from_here_on(__m256i m) {
    m = _mm256_or_si256(m, _mm256_slli_epi64(m, 8));
    m = _mm256_or_si256(m, _mm256_slli_epi64(m, 16));
    return _mm256_or_si256(m, _mm256_slli_epi64(m, 32));
  }

  // Four words at a time, one to a 64-bit lane, each lane doing what scan_short_plain and
  // to_single_short do with one word: the value's bytes are those before its first blank or tab; a
  // sign in the first byte is dropped; the point is taken out, the digits before it staying and those
  // after it moving down a byte; the digits, moved to the top of the lane, are put together in pairs
  // by multiply-adds; and the integer so formed, in double, is divided by ten to the number of
  // digits after the point, rounded to single precision, and given the sign bit of a "-".
  __attribute__((target("avx2"))) static void keep_words(const std::uint64_t* words, int n, char* out,
                                                        std::ptrdiff_t stride) {
    // 10^0 to 10^7, each exact in single precision.
    const __m256 tens = _mm256_setr_ps(1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    for (int j = 0; j < n; j += 4, out += 4 * stride) {
      __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + j));
      __m256i after = from_here_on(
          _mm256_or_si256(_mm256_cmpeq_epi8(w, _mm256_set1_epi8(' ')), _mm256_cmpeq_epi8(w, _mm256_set1_epi8('\t'))));
      const __m256i minus = _mm256_and_si256(_mm256_cmpeq_epi8(w, _mm256_set1_epi8('-')), _mm256_set1_epi64x(0xff));
      const __m256i sign = _mm256_or_si256(
          minus, _mm256_and_si256(_mm256_cmpeq_epi8(w, _mm256_set1_epi8('+')), _mm256_set1_epi64x(0xff)));
      // Without the sign; the byte that comes in at the top is no part of the value.
      const __m256i drop = _mm256_and_si256(sign, _mm256_set1_epi64x(8));
      w = _mm256_srlv_epi64(w, drop);
      after = _mm256_or_si256(_mm256_srlv_epi64(after, drop), _mm256_slli_epi64(sign, 56));
      const __m256i point = _mm256_andnot_si256(after, _mm256_cmpeq_epi8(w, _mm256_set1_epi8('.')));
      const __m256i from_point = from_here_on(point);
      const __m256i x = _mm256_sub_epi8(w, _mm256_set1_epi8('0'));
      __m256i d = _mm256_or_si256(_mm256_andnot_si256(from_point, x), _mm256_and_si256(from_point, _mm256_srli_epi64(x, 8)));
      // Characters, point and digits after the point, counted in each lane.
      const __m256i points = _mm256_sad_epu8(_mm256_and_si256(point, ones), zero);
      const __m256i chars = _mm256_sad_epu8(_mm256_andnot_si256(after, ones), zero);
      const __m256i decimals =
          _mm256_sub_epi64(_mm256_sad_epu8(_mm256_andnot_si256(after, _mm256_and_si256(from_point, ones)), zero), points);
      const __m256i digits = _mm256_sub_epi64(chars, points);
      d = _mm256_sllv_epi64(d, _mm256_slli_epi64(_mm256_sub_epi64(_mm256_set1_epi64x(8), digits), 3));
      const __m256i pairs = _mm256_maddubs_epi16(d, _mm256_set1_epi16(0x010a));
      const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
      const __m256i lead = _mm256_add_epi32(_mm256_mul_epu32(quads, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(quads, 32));
      // Each lane's integer (at most 8 digits: below 2^27) with its sign in bit 31, and its decimals,
      // as the four low and four high 32-bit lanes.
      const __m256i packed = _mm256_permutevar8x32_epi32(
          _mm256_or_si256(_mm256_or_si256(lead, _mm256_slli_epi64(_mm256_and_si256(minus, ones), 31)),
                          _mm256_slli_epi64(decimals, 32)),
          _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
      const __m128i low = _mm256_castsi256_si128(packed);
      const __m256d divisor = _mm256_cvtps_pd(_mm256_castps256_ps128(
          _mm256_permutevar8x32_ps(tens, _mm256_castsi128_si256(_mm256_extracti128_si256(packed, 1)))));
      const __m128 single = _mm256_cvtpd_ps(
          _mm256_div_pd(_mm256_cvtepi32_pd(_mm_and_si128(low, _mm_set1_epi32(0x7fffffff))), divisor));
      const __m128 value = _mm_or_ps(single, _mm_castsi128_ps(_mm_and_si128(low, _mm_set1_epi32(INT32_MIN))));
      const int k = n - j < 4 ? n - j : 4;
      if (stride == sizeof(float) && k == 4) {
        _mm_storeu_ps(reinterpret_cast<float*>(out), value);
      } else {
        float four[4];
        _mm_storeu_ps(four, value);
        for (int i = 0; i < k; ++i) std::memcpy(out + i * stride, &four[i], sizeof(float));
      }
    }
  }
};

#endif

// a + b + carry; returns the carry out.
[[gnu::always_inline]] inline std::uint64_t add_with_carry(std::uint64_t a, std::uint64_t b, std::uint64_t carry,
                                                          std::uint64_t& sum) {
  const std::uint64_t partial = a + b;
  sum = partial + carry;
  return static_cast<std::uint64_t>(partial < a) | static_cast<std::uint64_t>(sum < partial);
}

// A kept value longer than a word, from `start`: its single-precision real stored at `out`.
void keep_long_value(std::string_view line, std::size_t start, std::size_t length, char* out) {
  RealShape shape;
  float v = 0.0f;
  scan_plain_number(line, start, start + length, 0, shape);
  to_single(shape, v);  // 16 digits at most: within range
  std::memcpy(out, &v, sizeof v);
}

// Passes a run of plain values; with kKeep, also stores each value's real, `stride` bytes apart from
// `out`, once the blocks have vouched for the whole value.
template <class Machine, bool kKeep>
[[gnu::always_inline]] inline std::int64_t pass_run(std::string_view line, std::size_t& p, std::int64_t limit,
                                                    char* out, std::ptrdiff_t stride) {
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
  // A kept value is read as the word of its first 8 bytes, which may reach 8 bytes past the block.
  constexpr std::size_t kReach = kKeep ? kBlock + 8 : kBlock;
  char padded[kBlock + 8];
  for (;;) {
    const std::size_t available = size - base;
    const char* bytes = data + base;
    if (available < kReach) {
      // The end of the line ends a value as a blank does.
      std::memset(padded, ' ', sizeof padded);
      std::memcpy(padded, bytes, available < sizeof padded ? available : sizeof padded);
      bytes = padded;
    }
    const ByteClasses c = Machine::classify(bytes);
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
    if constexpr (kKeep) {
      // The values that end here: the one left open by the last block, and those that begin here
      // (one still open at the block's end waits for the next), each as the word of its first 8
      // bytes.
      std::uint64_t whole = starts;
      if ((value >> 63) != 0) whole &= ~(std::uint64_t{1} << (63 - std::countl_zero(whole)));
      std::uint64_t words[kBlock / 2 + 4];
      int n = 0;
      const std::size_t open_end = open_length + static_cast<std::size_t>(std::countr_one(value));
      if (open != 0) {
        if (open_start + 8 <= size) {
          std::memcpy(&words[n], data + open_start, 8);
        } else {
          // The end of the line ends the value, as a blank does.
          char word[8];
          std::memset(word, ' ', sizeof word);
          std::memcpy(word, data + open_start, size - open_start);
          std::memcpy(&words[n], word, 8);
        }
        ++n;
      }
      for (std::uint64_t m = whole; m != 0; m &= m - 1) std::memcpy(&words[n++], bytes + std::countr_zero(m), 8);
      // A value longer than a word: 9 value bytes in a row.
      std::uint64_t run8 = value & (value >> 1);
      run8 &= run8 >> 2;
      run8 &= run8 >> 4;
      char* const to = out + (passed - (open != 0 ? 1 : 0)) * stride;
      if ((run8 & (value >> 8)) == 0 && (open == 0 || open_end <= 8)) {
        for (int k = n; k < n + 3; ++k) words[k] = 0x2020202020202030ULL;  // "0": a whole group of words
        Machine::keep_words(words, n, to, stride);
      } else {
        // Word by word, and the longer values the general way.
        char* at = to;
        int k = 0;
        if (open != 0) {
          if (open_end <= 8) {
            keep_word(words[k], at);
          } else {
            keep_long_value(line, open_start, open_end, at);
          }
          ++k;
          at += stride;
        }
        for (std::uint64_t m = whole; m != 0; m &= m - 1, ++k, at += stride) {
          const int b = std::countr_zero(m);
          const auto length = static_cast<std::size_t>(std::countr_zero(c.separator >> b));
          if (length <= 8) {
            keep_word(words[k], at);
          } else {
            keep_long_value(line, base + static_cast<std::size_t>(b), length, at);
          }
        }
      }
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

std::int64_t pass_run_portable(std::string_view line, std::size_t& p, std::int64_t limit) {
  return pass_run<Portable, false>(line, p, limit, nullptr, 0);
}
std::int64_t read_run_portable(std::string_view line, std::size_t& p, char* out, std::ptrdiff_t stride,
                               std::int64_t limit) {
  return pass_run<Portable, true>(line, p, limit, out, stride);
}

#ifdef DTK_VECTOR_WAYS
std::int64_t pass_run_vector16(std::string_view line, std::size_t& p, std::int64_t limit) {
  return pass_run<Vector16, false>(line, p, limit, nullptr, 0);
}
std::int64_t read_run_vector16(std::string_view line, std::size_t& p, char* out, std::ptrdiff_t stride,
                               std::int64_t limit) {
  return pass_run<Vector16, true>(line, p, limit, out, stride);
}

__attribute__((target("avx2,popcnt,bmi,bmi2"))) std::int64_t pass_run_vector32(std::string_view line,
                                                                                     std::size_t& p,
                                                                                     std::int64_t limit) {
  return pass_run<Vector32, false>(line, p, limit, nullptr, 0);
}
__attribute__((target("avx2,popcnt,bmi,bmi2"))) std::int64_t read_run_vector32(std::string_view line,
                                                                                     std::size_t& p, char* out,
                                                                                     std::ptrdiff_t stride,
                                                                                     std::int64_t limit) {
  return pass_run<Vector32, true>(line, p, limit, out, stride);
}
#endif

// The run the given way, which the machine has. An empty line passes nothing: it may come as a view
// without data, and the run copies a line's last bytes into a padded block. Checked here, before
// the run, rather than at that copy: a test inside the block loop costs the loop some speed.
std::int64_t pass_run_on(detail::VectorWay way, std::string_view line, std::size_t& p, std::int64_t limit) {
  if (line.empty()) return 0;
  switch (way) {
#ifdef DTK_VECTOR_WAYS
    case detail::VectorWay::vector16: return pass_run_vector16(line, p, limit);
    case detail::VectorWay::vector32: return pass_run_vector32(line, p, limit);
#endif
    default: return pass_run_portable(line, p, limit);
  }
}

std::int64_t read_run_on(detail::VectorWay way, std::string_view line, std::size_t& p, char* out,
                         std::ptrdiff_t stride, std::int64_t limit) {
  if constexpr (std::endian::native != std::endian::little) return 0;
  if (line.empty()) return 0;
  switch (way) {
#ifdef DTK_VECTOR_WAYS
    case detail::VectorWay::vector16: return read_run_vector16(line, p, out, stride, limit);
    case detail::VectorWay::vector32: return read_run_vector32(line, p, out, stride, limit);
#endif
    default: return read_run_portable(line, p, out, stride, limit);
  }
}

}  // namespace

std::int64_t pass_plain_run(std::string_view line, std::size_t& p, std::int64_t limit) {
  static const detail::VectorWay way = detail::plain_run_best_way();
  return pass_run_on(way, line, p, limit);
}

std::int64_t read_plain_run(std::string_view line, std::size_t& p, char* out, std::ptrdiff_t stride,
                            std::int64_t limit) {
  static const detail::VectorWay way = detail::plain_run_best_way();
  return read_run_on(way, line, p, out, stride, limit);
}

namespace detail {

bool plain_run_way_available(VectorWay way) {
  return sse2_avx2_way_available(way);
}

VectorWay plain_run_best_way() { return widest_way(plain_run_way_available); }

std::int64_t pass_plain_run_by(VectorWay way, std::string_view line, std::size_t& p, std::int64_t limit) {
  if (!plain_run_way_available(way)) throw std::logic_error("plain run way not on this machine");
  return pass_run_on(way, line, p, limit);
}

std::int64_t read_plain_run_by(VectorWay way, std::string_view line, std::size_t& p, char* out, std::ptrdiff_t stride,
                               std::int64_t limit) {
  if (!plain_run_way_available(way)) throw std::logic_error("plain run way not on this machine");
  return read_run_on(way, line, p, out, stride, limit);
}

}  // namespace detail

}  // namespace dtk
