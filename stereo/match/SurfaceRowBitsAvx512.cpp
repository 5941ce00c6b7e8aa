// AVX-512BW form of the row bits: 32 pixels per compare, straight into mask
// registers.
#include "match/SurfaceRowBits.h"

#include <immintrin.h>

namespace {

// One of the two saturating subtractions is zero, so the OR is the absolute difference; a = 100
// and b = 130 give 0 | 30 = 30. The bit is set when that is at most limit.
inline __mmask32 similar(__m512i a, __m512i b, __m512i limit)
{
  const __m512i difference = _mm512_or_si512(_mm512_subs_epu16(a, b), _mm512_subs_epu16(b, a));
  return _mm512_cmple_epu16_mask(difference, limit);
}

inline __m512i load(const uint16_t* at) { return _mm512_loadu_si512(at); }

inline uint64_t join(__mmask32 low, __mmask32 high)
{
  return static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
}

}  // namespace

void surfaceRowBitsAvx512(const SurfaceRowBits& bits)
{
  // Clamped so the 16-bit broadcast cannot wrap; a threshold of 70000 becomes 0xFFFF, and then
  // every pair counts as similar.
  const __m512i limit = _mm512_set1_epi16(static_cast<short>(bits.threshold > 0xFFFF ? 0xFFFF : bits.threshold));
  // Pixels whose value is above 0xFFEF get no valid bit.
  const __m512i lastValid = _mm512_set1_epi16(static_cast<short>(0xFFEF));
  const int words = surfaceRowWords(bits.count);
  for (int word = 0; word < words; ++word) {
    const int begin = 64 * word;
    // A word that would run past count goes to the scalar form, and so does one starting at row
    // position 0, where at - 1 has no pixel.
    if (begin + 64 > bits.count || bits.first + begin == 0) {
      surfaceRowWordScalar(bits, word);
      continue;
    }
    const uint16_t* at = bits.row + bits.first + begin;
    const __m512i v0 = load(at), v1 = load(at + 32);
    // Bit i of the word is pixel begin + i, so the first 32 pixels fill the low half.
    bits.valid[word] = join(_mm512_cmple_epu16_mask(v0, lastValid), _mm512_cmple_epu16_mask(v1, lastValid));
    bits.left[word] = join(similar(v0, load(at - 1), limit), similar(v1, load(at + 31), limit));
    if (bits.above != nullptr) {
      const uint16_t* over = bits.above + bits.first + begin;
      bits.up[word] = join(similar(v0, load(over), limit), similar(v1, load(over + 32), limit));
    } else {
      bits.up[word] = 0;
    }
  }
}
