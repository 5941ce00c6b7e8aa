// SSE2 form of the row bits: 16 pixels per step, two compares packed to bytes
// for one byte mask.
#include "match/surfacerowbits/SurfaceRowBits.h"

#include <emmintrin.h>

namespace {

// 0xFFFF in every lane where |a - b| <= limit.
inline __m128i similar(__m128i a, __m128i b, __m128i limit)
{
  // One saturating difference is always 0, so the OR of the two is |a - b|.
  const __m128i difference = _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
  // SSE2 has no unsigned 16-bit compare, so difference <= limit becomes difference minus limit
  // saturating to 0.
  return _mm_cmpeq_epi16(_mm_subs_epu16(difference, limit), _mm_setzero_si128());
}

inline uint64_t mask16(__m128i low, __m128i high)
{
  // The saturating pack turns 0 and 0xFFFF words into 0 and 0xFF bytes, with low's 8 pixels first,
  // so the byte mask has one bit per pixel in order.
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

}  // namespace

void surfaceRowBitsSse2(const SurfaceRowBits& bits)
{
  // Any 16-bit difference is at most 0xFFFF, so a threshold above that, clamped to 0xFFFF, still
  // finds every pair similar.
  const __m128i limit = _mm_set1_epi16(static_cast<short>(bits.threshold > 0xFFFF ? 0xFFFF : bits.threshold));
  const __m128i lastValid = _mm_set1_epi16(static_cast<short>(0xFFEF));
  const __m128i zero = _mm_setzero_si128();
  surfaceRowWordsBy(bits, [&](int begin, uint64_t& valid, uint64_t& left, uint64_t& up) {
    valid = left = up = 0;
    // Four steps of 16 pixels fill the 64-bit word, and each step's mask is shifted up to that
    // step's pixel offset.
    for (int step = 0; step < 64; step += 16) {
      const uint16_t* at = bits.row + bits.first + begin + step;
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8));
      // These are the same 16 pixels read one column back. Column 0 never reaches here, because
      // surfaceRowWordsBy sends it to the scalar form.
      const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
      const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 7));
      valid |= mask16(_mm_cmpeq_epi16(_mm_subs_epu16(v0, lastValid), zero),
                      _mm_cmpeq_epi16(_mm_subs_epu16(v1, lastValid), zero))
               << step;
      left |= mask16(similar(v0, l0, limit), similar(v1, l1, limit)) << step;
      // Without a row above, the up bits stay 0, as the lambda set them.
      if (bits.above != nullptr) {
        const uint16_t* over = bits.above + bits.first + begin + step;
        const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over));
        const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + 8));
        up |= mask16(similar(v0, u0, limit), similar(v1, u1, limit)) << step;
      }
    }
  });
}
