// Semi-global kernels with SSE2 (16 lanes per register). Without SSSE3 the
// bytes' population count is summed bit pairs, nibbles and bytes, and the
// lane shifts are whole-register byte shifts.
#include "match/semiglobal/SemiGlobalVector.h"

#include <emmintrin.h>

namespace {

// Register operations for the shared templates, on 128-bit registers of 16 unsigned bytes. SSE2
// has no byte shifts, so the 16-bit shifts below stand in for them, and masks drop the bits that
// cross into a neighbouring byte.
struct Sse2 {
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
    // Each 2-bit field minus its own high bit is that field's count, so 0b11 gives 3 - 1 = 2. No
    // field goes negative, so nothing borrows across bytes.
    const R pairs = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), set1(0x55)));
    const R nibbles =
        _mm_add_epi8(_mm_and_si128(pairs, set1(0x33)), _mm_and_si128(_mm_srli_epi16(pairs, 2), set1(0x33)));
    // Adding the two nibbles leaves the byte's count (0 .. 8) in the low nibble. For 0xFF, pairs
    // are 0xAA and nibbles 0x44, and 0x44 + 0x04 masked with 0x0F gives 8.
    return _mm_and_si128(_mm_add_epi8(nibbles, _mm_srli_epi16(nibbles, 4)), set1(0x0F));
  }
  // bit where n < c: n differs from max(n, c) exactly then.
  static R lessMask(R n, R c, uint8_t bit)
  {
    // SSE2 compares bytes only as signed, so the unsigned order comes from _mm_max_epu8.
    return _mm_andnot_si128(_mm_cmpeq_epi8(_mm_max_epu8(n, c), n), set1(bit));
  }
  // The byte shifts move cur up one lane and bring prev's byte 15 into lane 0.
  static R before(R cur, R prev) { return _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(prev, 15)); }
  static R after(R cur, R next) { return _mm_or_si128(_mm_srli_si128(cur, 1), _mm_slli_si128(next, 15)); }
  static uint8_t minByte(R v)
  {
    // This is a halving reduction: after the shifts by 8, 4, 2 and 1 bytes, lane 0 holds the
    // minimum of all 16 lanes.
    v = _mm_min_epu8(v, _mm_srli_si128(v, 8));
    v = _mm_min_epu8(v, _mm_srli_si128(v, 4));
    v = _mm_min_epu8(v, _mm_srli_si128(v, 2));
    v = _mm_min_epu8(v, _mm_srli_si128(v, 1));
    return static_cast<uint8_t>(_mm_cvtsi128_si32(v));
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
    // Unpacking the mask with itself turns each 0 or 0xFF byte into a 0 or 0xFFFF word, and the
    // low half covers bytes 0 .. 7.
    return _mm_or_si128(sum, half == 0 ? _mm_unpacklo_epi8(mask, mask) : _mm_unpackhi_epi8(mask, mask));
  }
};

}  // namespace

const SemiGlobalKernels kSemiGlobalSse2 = {CPU_EXTENSION_SSE2, Sse2::kBytes, censusVector<Sse2>, costVector<Sse2>,
                                           aggregateVector<Sse2>};
