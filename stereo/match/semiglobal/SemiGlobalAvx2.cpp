// Semi-global kernels with AVX2 (32 lanes per register): the bytes'
// population count from a nibble table, lane shifts across the two 128-bit
// halves by a half permute and a byte alignment.
#include "match/semiglobal/SemiGlobalVector.h"

#include <immintrin.h>

namespace {

// Register adapter through which the shared vector templates run every 32-byte operation; the byte
// arithmetic is unsigned and saturating, so sums stop at 255, the unmatchable mark.
struct Avx2 {
  using R = __m256i;
  static constexpr int kBytes = 32;
  static R loadu(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static void storeu(void* p, R v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  static R set1(uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  static R adds(R a, R b) { return _mm256_adds_epu8(a, b); }
  static R subs(R a, R b) { return _mm256_subs_epu8(a, b); }
  static R min(R a, R b) { return _mm256_min_epu8(a, b); }
  static R bitXor(R a, R b) { return _mm256_xor_si256(a, b); }
  static R bitOr(R a, R b) { return _mm256_or_si256(a, b); }
  static R cmpeq(R a, R b) { return _mm256_cmpeq_epi8(a, b); }
  static R popcount(R v)
  {
    // Each byte's count is the table entry for its low nibble plus that for its high nibble, and
    // the 16 entries repeat because the shuffle looks up within each 128-bit half; e.g. 0xB7: low
    // 7 gives 3, high 11 gives 3, total 6.
    const R table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3,
                                     2, 3, 3, 4);
    const R low = _mm256_and_si256(v, set1(0x0F));
    // The 16-bit shift drags the upper byte's low bits into each lower byte, so the mask keeps
    // only that byte's own high nibble.
    const R high = _mm256_and_si256(_mm256_srli_epi16(v, 4), set1(0x0F));
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, low), _mm256_shuffle_epi8(table, high));
  }
  static R lessMask(R n, R c, uint8_t bit)
  {
    // n < c unsigned exactly when max(n, c) differs from n; andnot then yields `bit` in those
    // lanes and 0 elsewhere, e.g. n = 3, c = 5 sets the bit.
    return _mm256_andnot_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(n, c), n), set1(bit));
  }
  // [prev's high half, cur's low half] supplies each half's byte from below.
  static R before(R cur, R prev) { return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 15); }
  // The permute forms [cur's high half, next's low half]; aligning it one byte above cur gives
  // each lane the byte of lane + 1, with next's first byte entering lane 31.
  static R after(R cur, R next) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(cur, next, 0x21), cur, 1); }
  static uint8_t minByte(R v)
  {
    // Folds the halves, then byte pairs into words whose low byte holds the pair's minimum; minpos
    // returns the smallest of the eight masked words in its low 16 bits.
    __m128i half = _mm_min_epu8(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    half = _mm_min_epu8(half, _mm_srli_epi16(half, 8));
    return static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_and_si128(half, _mm_set1_epi16(0xFF)))));
  }
  static R loadWords(const uint16_t* p) { return loadu(p); }
  static void storeWords(uint16_t* p, R v) { storeu(p, v); }
  static __m128i halfOf(R v, int half)
  {
    return half == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
  }
  static R evenWords(R bytes) { return _mm256_and_si256(bytes, _mm256_set1_epi16(0xFF)); }
  static R oddWords(R bytes) { return _mm256_srli_epi16(bytes, 8); }
  // The unpacks work per 128-bit half: low gives bytes 0-7 and 16-23, high
  // bytes 8-15 and 24-31.
  static R interleaveWords(R even, R odd, int half)
  {
    const R low = _mm256_unpacklo_epi16(even, odd), high = _mm256_unpackhi_epi16(even, odd);
    // 0x20 joins both low halves (bytes 0-15) and 0x31 both high halves (bytes 16-31), restoring
    // byte order.
    return half == 0 ? _mm256_permute2x128_si256(low, high, 0x20) : _mm256_permute2x128_si256(low, high, 0x31);
  }
  static R addWords(R a, R b) { return _mm256_add_epi16(a, b); }
  // Sign extension turns 0xFF mask bytes into 0xFFFF words, so the or marks those sums
  // unmatchable; half picks bytes 0-15 or 16-31.
  static R orMask(R sum, R mask, int half) { return _mm256_or_si256(sum, _mm256_cvtepi8_epi16(halfOf(mask, half))); }
};

}  // namespace

// laneMultiple is the register width, so blocks are padded to multiples of 32 lanes.
const SemiGlobalKernels kSemiGlobalAvx2 = {CPU_EXTENSION_AVX2, Avx2::kBytes, censusVector<Avx2>, costVector<Avx2>,
                                           aggregateVector<Avx2>};
