// The index series files' F7.2 fields, several to a vector register: rows of ten thousand values read
// and written as the writer edits them ("  -1.23", "  12.34", "-999.99", "   0.00").
//
// Both directions work on the integer of hundredths, 0 to 999999, which the field shows as six
// digits with the point before the last two and its leading zeros, all but the one before the point,
// as blanks. Fields of any other form, and values that do not fit it, are left to the one-field ways
// (number_scan.h, number_edit.cpp), from the group that holds them. The ways of the two scans and
// their entry points (read_f72_by, edit_f72_by) are here as well.
#include "edited_f72.h"

#include <cstring>
#include <stdexcept>

#include "number_edit.h"
#include "number_scan.h"
#include "vector_way.h"

#ifdef DTK_VECTOR_WAYS
#include <immintrin.h>
#endif

namespace dtk::detail {

#ifdef DTK_VECTOR_WAYS

namespace {

float load_real(const char* at) {
  float v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// ---- Writing ------------------------------------------------------------------------------------

// Eight reals, `stride` bytes apart.
__attribute__((target("avx2"))) __m256 load_eight(const char* first, std::ptrdiff_t stride) {
  if (stride == sizeof(float)) return _mm256_loadu_ps(reinterpret_cast<const float*>(first));
  return _mm256_setr_ps(load_real(first), load_real(first + stride), load_real(first + 2 * stride),
                        load_real(first + 3 * stride), load_real(first + 4 * stride), load_real(first + 5 * stride),
                        load_real(first + 6 * stride), load_real(first + 7 * stride));
}

// Four values as doubles: their integers of hundredths (|x| * 100, exact in double, plus one half,
// cut: halves away from zero), each in the low half of a 64-bit lane, and whether each is negative.
// False when one of them does not fit: 999999 is "9999.99", 99999 is "-999.99", and a NaN fails
// the comparison.
__attribute__((target("avx2"))) bool hundredths(__m256d x, __m256i& rounded, __m256i& negative) {
  const __m256d scaled = _mm256_mul_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), x), _mm256_set1_pd(100.0));
  // The bound by the sign bit, as the scalar way takes it (a -0.0 rounds to 0 either way).
  const __m256d bound = _mm256_blendv_pd(_mm256_set1_pd(999999.5), _mm256_set1_pd(99999.5), x);
  if (_mm256_movemask_pd(_mm256_cmp_pd(scaled, bound, _CMP_LT_OQ)) != 0xf) return false;
  rounded = _mm256_cvtepu32_epi64(_mm256_cvttpd_epi32(_mm256_add_pd(scaled, _mm256_set1_pd(0.5))));
  // Zero is written without a sign, whatever the sign of the value.
  negative = _mm256_andnot_si256(_mm256_cmpeq_epi64(rounded, _mm256_setzero_si256()),
                                 _mm256_castpd_si256(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OQ)));
  return true;
}

// The fields of four integers of hundredths, one to a 64-bit lane, as two times two fields of 7
// bytes in the low 14 bytes of each 128-bit half.
__attribute__((target("avx2"))) __m256i edit_four(__m256i r, __m256i negative) {
  // r = 10000 * a + 100 * b + c, each of a, b, c from 0 to 99. r / 100 is (r * 1374389535) >> 37 for
  // every r that fits; h / 100 is (h * 5243) >> 19 below 10000.
  const __m256i h = _mm256_srli_epi64(_mm256_mul_epu32(r, _mm256_set1_epi64x(1374389535)), 37);
  const __m256i c = _mm256_sub_epi32(r, _mm256_mul_epu32(h, _mm256_set1_epi64x(100)));
  const __m256i a = _mm256_srli_epi16(_mm256_mulhi_epu16(h, _mm256_set1_epi16(5243)), 3);
  const __m256i b = _mm256_sub_epi16(h, _mm256_mullo_epi16(a, _mm256_set1_epi16(100)));
  // The three pairs as the 16-bit words of a lane, then each pair p as its two digits: the tens
  // t = (p * 103) >> 10 (exact below 100) in the low byte, p - 10 t in the high one.
  const __m256i pairs = _mm256_or_si256(a, _mm256_or_si256(_mm256_slli_epi64(b, 16), _mm256_slli_epi64(c, 32)));
  const __m256i tens = _mm256_srli_epi16(_mm256_mullo_epi16(pairs, _mm256_set1_epi16(103)), 10);
  __m256i digits = _mm256_sub_epi16(_mm256_slli_epi16(pairs, 8), _mm256_mullo_epi16(tens, _mm256_set1_epi16(2559)));
  digits = _mm256_add_epi8(digits, _mm256_set1_epi8('0'));
  // Leading zeros among the first three digits become blanks: a byte is blank when it and every
  // byte before it in its lane is "0".
  const __m256i zero = _mm256_cmpeq_epi8(digits, _mm256_set1_epi8('0'));
  __m256i blank = _mm256_and_si256(zero, _mm256_or_si256(_mm256_slli_epi64(zero, 8), _mm256_set1_epi64x(0xff)));
  blank = _mm256_and_si256(blank, _mm256_or_si256(_mm256_slli_epi64(blank, 16), _mm256_set1_epi64x(0xffff)));
  blank = _mm256_and_si256(blank, _mm256_set1_epi64x(0xffffff));
  digits = _mm256_xor_si256(digits, _mm256_and_si256(blank, _mm256_set1_epi8('0' ^ ' ')));
  // A negative value has at least one blank (it is below 1000); its last blank becomes "-".
  const __m256i last_blank = _mm256_andnot_si256(_mm256_srli_epi64(blank, 8), blank);
  digits = _mm256_xor_si256(digits, _mm256_and_si256(_mm256_and_si256(last_blank, negative), _mm256_set1_epi8(' ' ^ '-')));
  // "dddd" "." "dd" twice in each half.
  const __m256i order = _mm256_setr_epi8(0, 1, 2, 3, -1, 4, 5, 8, 9, 10, 11, -1, 12, 13, -1, -1,  //
                                         0, 1, 2, 3, -1, 4, 5, 8, 9, 10, 11, -1, 12, 13, -1, -1);
  const __m256i points = _mm256_setr_epi8(0, 0, 0, 0, '.', 0, 0, 0, 0, 0, 0, '.', 0, 0, 0, 0,  //
                                          0, 0, 0, 0, '.', 0, 0, 0, 0, 0, 0, '.', 0, 0, 0, 0);
  return _mm256_or_si256(_mm256_shuffle_epi8(digits, order), points);
}

// Eight fields a step. Each 16-byte store holds two fields and two bytes that the next store
// overwrites, so a step writes 2 bytes beyond its 56: the steps stop while a field that follows
// is still to be written over them (the last 1 to 8 fields are left to the caller).
__attribute__((target("avx2"))) std::int64_t edit_f72_vector32(char* field, const char* first, std::ptrdiff_t stride,
                                                              std::int64_t n) {
  std::int64_t k = 0;
  for (; k + 9 <= n; k += 8, field += 56, first += 8 * stride) {
    const __m256 v = load_eight(first, stride);
    __m256i low, low_negative, high, high_negative;
    if (!hundredths(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), low, low_negative) ||
        !hundredths(_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)), high, high_negative)) {
      break;
    }
    const __m256i a = edit_four(low, low_negative);
    const __m256i b = edit_four(high, high_negative);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(field), _mm256_castsi256_si128(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(field + 14), _mm256_extracti128_si256(a, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(field + 28), _mm256_castsi256_si128(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(field + 42), _mm256_extracti128_si256(b, 1));
  }
  return k;
}

// ---- Reading ------------------------------------------------------------------------------------

// Reading sees two fields in the low 14 bytes of each 16, columns 1 to 7 and 8 to 14. A field of the
// edited form (scan_edited_real's form in F7.2) holds, by column:
//   1 to 3   blanks, then at most one "-", then digits: each is a blank, or a "-" or a digit with a
//            digit after it;
//   4, 6, 7  digits;
//   5        the point.
// Its value is the integer of its six digit columns (blanks and the sign counting as zeros), in
// hundredths: to_single_short's quotient of that integer by 100 in double, rounded to single, with
// the sign bit put on.

// Where each rule applies, in a 16-byte part.
#define DTK_F72_FRONT -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0
#define DTK_F72_DIGITS 0, 0, 0, -1, 0, -1, -1, 0, 0, 0, -1, 0, -1, -1, 0, 0
#define DTK_F72_POINTS 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0
// Each field's six digit columns to the bytes of a 64-bit lane (then zeros), and its columns 1 to 3.
#define DTK_F72_DIGIT_ORDER 0, 1, 2, 3, 5, 6, -1, -1, 7, 8, 9, 10, 12, 13, -1, -1
#define DTK_F72_FRONT_ORDER 0, 1, 2, -1, -1, -1, -1, -1, 7, 8, 9, -1, -1, -1, -1, -1
// The six digits to three pairs (x 10 + 1), the pairs to the four digits before the point (x 100 + 1)
// and the two after it.
#define DTK_F72_PAIR_WEIGHTS 10, 1, 10, 1, 10, 1, 0, 0, 10, 1, 10, 1, 10, 1, 0, 0
#define DTK_F72_QUAD_WEIGHTS 100, 1, 1, 0, 100, 1, 1, 0

// Two fields to a 16-byte register: every x86-64 processor of the last fifteen years has SSE4.1.
__attribute__((target("sse4.1"))) std::int64_t read_f72_vector16(const char* p, const char* end, char* out,
                                                                 std::ptrdiff_t stride, std::int64_t n) {
  const __m128i kFront = _mm_setr_epi8(DTK_F72_FRONT);
  const __m128i kDigits = _mm_setr_epi8(DTK_F72_DIGITS);
  const __m128i kPoints = _mm_setr_epi8(DTK_F72_POINTS);
  std::int64_t k = 0;
  for (; k + 2 <= n && end - p >= 16; k += 2, p += 14, out += 2 * stride) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // "0" to "9" moved to the ten lowest signed bytes.
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                         _mm_set1_epi8(-118));
    const __m128i blank = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
    const __m128i minus = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
    const __m128i point = _mm_cmpeq_epi8(x, _mm_set1_epi8('.'));
    const __m128i front = _mm_or_si128(blank, _mm_and_si128(_mm_or_si128(minus, digit), _mm_srli_si128(digit, 1)));
    const __m128i ok = _mm_or_si128(_mm_and_si128(front, kFront),
                                    _mm_or_si128(_mm_and_si128(digit, kDigits), _mm_and_si128(point, kPoints)));
    if (_mm_movemask_epi8(ok) != 0x3fff) break;
    const __m128i values = _mm_and_si128(_mm_sub_epi8(x, _mm_set1_epi8('0')), digit);
    const __m128i pairs = _mm_maddubs_epi16(_mm_shuffle_epi8(values, _mm_setr_epi8(DTK_F72_DIGIT_ORDER)),
                                            _mm_setr_epi8(DTK_F72_PAIR_WEIGHTS));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_setr_epi16(DTK_F72_QUAD_WEIGHTS));
    const __m128i whole = _mm_add_epi32(_mm_mul_epu32(quads, _mm_set1_epi64x(100)), _mm_srli_epi64(quads, 32));
    // Beside each integer, all ones when its field has no "-".
    const __m128i unsigned_ = _mm_cmpeq_epi64(_mm_shuffle_epi8(minus, _mm_setr_epi8(DTK_F72_FRONT_ORDER)),
                                              _mm_setzero_si128());
    const __m128i both = _mm_shuffle_epi32(_mm_blend_epi16(whole, unsigned_, 0xcc), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128 single = _mm_cvtpd_ps(_mm_div_pd(_mm_cvtepi32_pd(both), _mm_set1_pd(100.0)));
    const __m128i sign = _mm_andnot_si128(_mm_srli_si128(both, 8), _mm_set1_epi32(INT32_MIN));
    const __m128 value = _mm_or_ps(single, _mm_castsi128_ps(sign));
    if (stride == sizeof(float)) {
      _mm_storel_pi(reinterpret_cast<__m64*>(out), value);
    } else {
      float two[4];
      _mm_storeu_ps(two, value);
      std::memcpy(out, &two[0], sizeof(float));
      std::memcpy(out + stride, &two[1], sizeof(float));
    }
  }
  return k;
}

// Four fields to a 32-byte register, two in each half: columns 1 to 14 and 15 to 28.
__attribute__((target("avx2"))) std::int64_t read_f72_vector32(const char* p, const char* end, char* out,
                                                              std::ptrdiff_t stride, std::int64_t n) {
  const __m256i kFront = _mm256_setr_epi8(DTK_F72_FRONT, DTK_F72_FRONT);
  const __m256i kDigits = _mm256_setr_epi8(DTK_F72_DIGITS, DTK_F72_DIGITS);
  const __m256i kPoints = _mm256_setr_epi8(DTK_F72_POINTS, DTK_F72_POINTS);
  std::int64_t k = 0;
  for (; k + 4 <= n && end - p >= 30; k += 4, p += 28, out += 4 * stride) {
    const __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 14)), 1);
    const __m256i digit = _mm256_cmpgt_epi8(_mm256_set1_epi8(-118),
                                            _mm256_add_epi8(x, _mm256_set1_epi8(static_cast<char>(0x80 - '0'))));
    const __m256i blank = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(' '));
    const __m256i minus = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('-'));
    const __m256i point = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('.'));
    const __m256i front =
        _mm256_or_si256(blank, _mm256_and_si256(_mm256_or_si256(minus, digit), _mm256_srli_si256(digit, 1)));
    const __m256i ok = _mm256_or_si256(_mm256_and_si256(front, kFront),
                                       _mm256_or_si256(_mm256_and_si256(digit, kDigits), _mm256_and_si256(point, kPoints)));
    if (static_cast<unsigned>(_mm256_movemask_epi8(ok)) != 0x3fff3fffu) break;
    const __m256i values = _mm256_and_si256(_mm256_sub_epi8(x, _mm256_set1_epi8('0')), digit);
    const __m256i pairs =
        _mm256_maddubs_epi16(_mm256_shuffle_epi8(values, _mm256_setr_epi8(DTK_F72_DIGIT_ORDER, DTK_F72_DIGIT_ORDER)),
                             _mm256_setr_epi8(DTK_F72_PAIR_WEIGHTS, DTK_F72_PAIR_WEIGHTS));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_setr_epi16(DTK_F72_QUAD_WEIGHTS, DTK_F72_QUAD_WEIGHTS));
    const __m256i whole =
        _mm256_add_epi32(_mm256_mul_epu32(quads, _mm256_set1_epi64x(100)), _mm256_srli_epi64(quads, 32));
    const __m256i unsigned_ = _mm256_cmpeq_epi64(
        _mm256_shuffle_epi8(minus, _mm256_setr_epi8(DTK_F72_FRONT_ORDER, DTK_F72_FRONT_ORDER)), _mm256_setzero_si256());
    // The four integers to the low half, the four signs to the high half.
    const __m256i both = _mm256_permutevar8x32_epi32(_mm256_blend_epi32(whole, unsigned_, 0xaa),
                                                     _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m128 single =
        _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(both)), _mm256_set1_pd(100.0)));
    const __m128i sign = _mm_andnot_si128(_mm256_extracti128_si256(both, 1), _mm_set1_epi32(INT32_MIN));
    const __m128 value = _mm_or_ps(single, _mm_castsi128_ps(sign));
    if (stride == sizeof(float)) {
      _mm_storeu_ps(reinterpret_cast<float*>(out), value);
    } else {
      float four[4];
      _mm_storeu_ps(four, value);
      for (int j = 0; j < 4; ++j) std::memcpy(out + j * stride, &four[j], sizeof(float));
    }
  }
  return k;
}

#undef DTK_F72_FRONT
#undef DTK_F72_DIGITS
#undef DTK_F72_POINTS
#undef DTK_F72_DIGIT_ORDER
#undef DTK_F72_FRONT_ORDER
#undef DTK_F72_PAIR_WEIGHTS
#undef DTK_F72_QUAD_WEIGHTS

}  // namespace

bool read_f72_way_available(VectorWay way) {
  switch (way) {
    case VectorWay::portable: return true;
    case VectorWay::vector16: return processor_has_sse41();
    case VectorWay::vector32: return processor_has_avx2();
  }
  return false;
}

std::int64_t read_f72_edited(VectorWay way, std::string_view line, std::size_t start, char* first,
                             std::ptrdiff_t stride, std::int64_t n) {
  if (start >= line.size()) return 0;
  const char* const end = line.data() + line.size();
  switch (way) {
    case VectorWay::vector16: return read_f72_vector16(line.data() + start, end, first, stride, n);
    case VectorWay::vector32: return read_f72_vector32(line.data() + start, end, first, stride, n);
    default: return 0;
  }
}

bool edit_f72_way_available(VectorWay way) {
  switch (way) {
    case VectorWay::portable: return true;
    case VectorWay::vector32: return processor_has_avx2();
    default: return false;
  }
}

std::int64_t edit_f72_common(VectorWay way, char* field, const char* first, std::ptrdiff_t stride, std::int64_t n) {
  if (way == VectorWay::vector32) return edit_f72_vector32(field, first, stride, n);
  return 0;
}

#else

bool read_f72_way_available(VectorWay way) { return way == VectorWay::portable; }
std::int64_t read_f72_edited(VectorWay, std::string_view, std::size_t, char*, std::ptrdiff_t, std::int64_t) {
  return 0;
}
bool edit_f72_way_available(VectorWay way) { return way == VectorWay::portable; }
std::int64_t edit_f72_common(VectorWay, char*, const char*, std::ptrdiff_t, std::int64_t) { return 0; }

#endif

VectorWay read_f72_best_way() { return widest_way(read_f72_way_available); }
VectorWay edit_f72_best_way() { return widest_way(edit_f72_way_available); }

// Here rather than beside parse_reals and put_reals: there the width and decimals they pass would be
// constants the compiler sees, and parse_reals_on and put_reals_on would no longer be compiled as
// the programs' calls alone have them.
std::int64_t read_f72_by(VectorWay way, std::string_view line, std::size_t start, char* first, std::ptrdiff_t stride,
                         std::int64_t n, ParseResult& failure) {
  if (!read_f72_way_available(way)) throw std::logic_error("F7.2 reading way not on this machine");
  return parse_reals_on(way, line, start, 7, 2, first, stride, n, failure);
}

void edit_f72_by(VectorWay way, std::string& out, const char* first, std::ptrdiff_t stride, std::int64_t n) {
  if (!edit_f72_way_available(way)) throw std::logic_error("F7.2 editing way not on this machine");
  put_reals_on(way, out, first, stride, n, 7, 2);
}

}  // namespace dtk::detail
