// Semi-global kernels with SSE4.1 (16 lanes per register): the bytes'
// population count from a nibble table (SSSE3 shuffle), lane shifts by
// byte alignment.
#include "match/semiglobal/SemiGlobalVector.h"

#include <smmintrin.h>

namespace {

struct Sse41 {
  using R = __m128i;
  static constexpr int kBytes = 16;
  static R loadu(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void storeu(void* p, R v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static R set1(uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
  static R adds(R a, R b) { return _mm_adds_epu8(a, b); }
  static R subs(R a, R b) { return _mm_subs_epu8(a, b); }
  static R min(R a, R b) { return _mm_min_epu8(a, b); }
  static R bitXor(R a, R b) { return _mm_xor_si128(a, b); }
  static R bitOr(R a, R b) { return _mm_or_si128(a, b); }
  static R cmpeq(R a, R b) { return _mm_cmpeq_epi8(a, b); }
  static R popcount(R v)
  {
    // Entry i holds the number of set bits in i, for i = 0 .. 15.
    const R table = _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const R low = _mm_and_si128(v, set1(0x0F));
    // The 16-bit shift pulls in bits from the neighbouring byte, and the 0x0F mask removes them,
    // so every shuffle index is 0 .. 15.
    const R high = _mm_and_si128(_mm_srli_epi16(v, 4), set1(0x0F));
    // The two nibble counts are added, so 0xB7 gives 3 for 0x7 plus 3 for 0xB, 6 in all.
    return _mm_add_epi8(_mm_shuffle_epi8(table, low), _mm_shuffle_epi8(table, high));
  }
  static R lessMask(R n, R c, uint8_t bit)
  {
    return _mm_andnot_si128(_mm_cmpeq_epi8(_mm_max_epu8(n, c), n), set1(bit));
  }
  // The concatenation cur:prev shifted right by 15 bytes puts prev's byte 15 in lane 0 and
  // cur[d-1] in lane d, in one instruction.
  static R before(R cur, R prev) { return _mm_alignr_epi8(cur, prev, 15); }
  // Likewise, next:cur shifted by one byte gives cur[d+1] in lane d and next's byte 0 in lane 15.
  static R after(R cur, R next) { return _mm_alignr_epi8(next, cur, 1); }
  static uint8_t minByte(R v)
  {
    // The minimum of the words of min(v, v >> 8) over their low bytes.
    const R bytes = _mm_min_epu8(v, _mm_srli_epi16(v, 8));
    // After masking, every word is 0 .. 255, so the minimum that _mm_minpos_epu16 puts in bits 0
    // .. 15 fits in the low byte the cast keeps. The index it writes above that is dropped.
    return static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_and_si128(bytes, _mm_set1_epi16(0xFF)))));
  }
  static R loadWords(const uint16_t* p) { return loadu(p); }
  static void storeWords(uint16_t* p, R v) { storeu(p, v); }
  static R evenWords(R bytes) { return _mm_and_si128(bytes, _mm_set1_epi16(0xFF)); }
  static R oddWords(R bytes) { return _mm_srli_epi16(bytes, 8); }
  static R interleaveWords(R even, R odd, int half)
  {
    return half == 0 ? _mm_unpacklo_epi16(even, odd) : _mm_unpackhi_epi16(even, odd);
  }
  static R addWords(R a, R b) { return _mm_add_epi16(a, b); }
  static R orMask(R sum, R mask, int half)
  {
    // _mm_cvtepi8_epi16 sign-extends the low 8 mask bytes, turning 0xFF into 0xFFFF. For half 1,
    // bytes 8 .. 15 are first shifted down.
    return _mm_or_si128(sum, _mm_cvtepi8_epi16(half == 0 ? mask : _mm_srli_si128(mask, 8)));
  }
};

}  // namespace

const SemiGlobalKernels kSemiGlobalSse41 = {CPU_EXTENSION_SSE4_1, Sse41::kBytes, censusVector<Sse41>, costVector<Sse41>,
                                            aggregateVector<Sse41>};
