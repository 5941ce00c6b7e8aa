// Semi-global kernels with AVX-512BW (64 lanes per register): compares into
// mask registers, lane shifts across the four 128-bit quarters by a
// quarter alignment and a byte alignment.
// GCC 12 reports the deliberately undefined start value inside many AVX-512
// intrinsics as (possibly) uninitialised once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#  pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include "match/semiglobal/SemiGlobalVector.h"

#include <immintrin.h>

namespace {

struct Avx512 {
  using R = __m512i;
  static constexpr int kBytes = 64;
  static R loadu(const void* p) { return _mm512_loadu_si512(p); }
  static void storeu(void* p, R v) { _mm512_storeu_si512(p, v); }
  static R set1(uint8_t v) { return _mm512_set1_epi8(static_cast<char>(v)); }
  static R adds(R a, R b) { return _mm512_adds_epu8(a, b); }
  static R subs(R a, R b) { return _mm512_subs_epu8(a, b); }
  static R min(R a, R b) { return _mm512_min_epu8(a, b); }
  static R bitXor(R a, R b) { return _mm512_xor_si512(a, b); }
  static R bitOr(R a, R b) { return _mm512_or_si512(a, b); }
  static R cmpeq(R a, R b) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b)); }
  static R popcount(R v)
  {
    const R table = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4));
    const R low = _mm512_and_si512(v, set1(0x0F));
    const R high = _mm512_and_si512(_mm512_srli_epi16(v, 4), set1(0x0F));
    return _mm512_add_epi8(_mm512_shuffle_epi8(table, low), _mm512_shuffle_epi8(table, high));
  }
  static R lessMask(R n, R c, uint8_t bit) { return _mm512_maskz_mov_epi8(_mm512_cmplt_epu8_mask(n, c), set1(bit)); }
  // Each quarter's neighbour quarter below (above), then the byte across.
  static R before(R cur, R prev) { return _mm512_alignr_epi8(cur, _mm512_alignr_epi64(cur, prev, 6), 15); }
  static R after(R cur, R next) { return _mm512_alignr_epi8(_mm512_alignr_epi64(next, cur, 2), cur, 1); }
  static uint8_t minByte(R v)
  {
    const __m256i quarterPair = _mm256_min_epu8(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
    __m128i half = _mm_min_epu8(_mm256_castsi256_si128(quarterPair), _mm256_extracti128_si256(quarterPair, 1));
    half = _mm_min_epu8(half, _mm_srli_epi16(half, 8));
    return static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_and_si128(half, _mm_set1_epi16(0xFF)))));
  }
  static R loadWords(const uint16_t* p) { return loadu(p); }
  static void storeWords(uint16_t* p, R v) { storeu(p, v); }
  static __m256i halfOf(R v, int half)
  {
    return half == 0 ? _mm512_castsi512_si256(v) : _mm512_extracti64x4_epi64(v, 1);
  }
  static R evenWords(R bytes) { return _mm512_and_si512(bytes, _mm512_set1_epi16(0xFF)); }
  static R oddWords(R bytes) { return _mm512_srli_epi16(bytes, 8); }
  // The unpacks work per quarter: low gives bytes 16q .. 16q+7, high
  // 16q+8 .. 16q+15 of quarter q; the quarters' halves go back in order.
  static R interleaveWords(R even, R odd, int half)
  {
    const R low = _mm512_unpacklo_epi16(even, odd), high = _mm512_unpackhi_epi16(even, odd);
    const R order =
        half == 0 ? _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11) : _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    return _mm512_permutex2var_epi64(low, order, high);
  }
  static R addWords(R a, R b) { return _mm512_add_epi16(a, b); }
  static R orMask(R sum, R mask, int half) { return _mm512_or_si512(sum, _mm512_cvtepi8_epi16(halfOf(mask, half))); }
};

}  // namespace

const SemiGlobalKernels kSemiGlobalAvx512 = {CPU_EXTENSION_AVX512BW, Avx512::kBytes, censusVector<Avx512>,
                                             costVector<Avx512>, aggregateVector<Avx512>};
