// AVX2 form of the row bits: 32 pixels per step; the byte pack works within
// 128-bit lanes, so a fixed permutation restores pixel order.
#include "match/surfacerowbits/SurfaceRowBits.h"

#include <immintrin.h>

namespace {

inline __m256i similar(__m256i a, __m256i b, __m256i limit)
{
  // One of the two saturating differences is always 0, so their OR is |a - b|.
  const __m256i difference = _mm256_or_si256(_mm256_subs_epu16(a, b), _mm256_subs_epu16(b, a));
  // There is no unsigned 16-bit compare, so difference <= limit is tested as difference minus
  // limit saturating to 0. For example, 3 against limit 2 leaves 1, so the pair is not similar.
  return _mm256_cmpeq_epi16(_mm256_subs_epu16(difference, limit), _mm256_setzero_si256());
}

// Lanes of low (pixels 0 .. 15) and high (16 .. 31) as 32 mask bits.
inline uint64_t mask32(__m256i low, __m256i high)
{
  // The pack works per 128-bit half and gives low 0..7, high 0..7, low 8..15, high 8..15 as 64-bit
  // parts. 0xD8 reorders those parts 0, 2, 1, 3 into pixel order.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
  // Casting through uint32_t keeps a set bit 31 from sign-extending into the upper 32 bits.
  return static_cast<uint32_t>(_mm256_movemask_epi8(packed));
}

inline __m256i load(const uint16_t* at)
{
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

}  // namespace

void surfaceRowBitsAvx2(const SurfaceRowBits& bits)
{
  const __m256i limit = _mm256_set1_epi16(static_cast<short>(bits.threshold > 0xFFFF ? 0xFFFF : bits.threshold));
  // v minus 0xFFEF saturates to 0 exactly when v <= 0xFFEF.
  const __m256i lastValid = _mm256_set1_epi16(static_cast<short>(0xFFEF));
  const __m256i zero = _mm256_setzero_si256();
  surfaceRowWordsBy(bits, [&](int begin, uint64_t& valid, uint64_t& left, uint64_t& up) {
    valid = left = up = 0;
    for (int step = 0; step < 64; step += 32) {
      const uint16_t* at = bits.row + bits.first + begin + step;
      const __m256i v0 = load(at), v1 = load(at + 16);
      valid |= mask32(_mm256_cmpeq_epi16(_mm256_subs_epu16(v0, lastValid), zero),
                      _mm256_cmpeq_epi16(_mm256_subs_epu16(v1, lastValid), zero))
               << step;
      // The left neighbours are the same 32 pixels read one column earlier. They can be read
      // because surfaceRowWordsBy passes only groups that have a column on their left.
      left |= mask32(similar(v0, load(at - 1), limit), similar(v1, load(at + 15), limit)) << step;
      if (bits.above != nullptr) {
        const uint16_t* over = bits.above + bits.first + begin + step;
        up |= mask32(similar(v0, load(over), limit), similar(v1, load(over + 16), limit)) << step;
      }
    }
  });
}
