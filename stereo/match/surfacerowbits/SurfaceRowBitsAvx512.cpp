// AVX-512BW form of the row bits: 32 pixels per compare, straight into mask
// registers. Masked loads cover a last, partial word and the missing left
// neighbour of column 0, so no word falls back to the scalar form.
#include "match/surfacerowbits/SurfaceRowBits.h"

#include <immintrin.h>

namespace {

inline __mmask32 similar(__mmask32 lanes, __m512i a, __m512i b, __m512i limit)
{
  const __m512i difference = _mm512_or_si512(_mm512_subs_epu16(a, b), _mm512_subs_epu16(b, a));
  return _mm512_mask_cmple_epu16_mask(lanes, difference, limit);
}

inline __m512i load(__mmask32 lanes, const uint16_t* at)
{
  return _mm512_maskz_loadu_epi16(lanes, at);
}

inline uint64_t join(__mmask32 low, __mmask32 high)
{
  return static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
}

// The lowest n of 32 lanes, n = 0 .. 32 (clamped).
inline __mmask32 firstLanes(int n)
{
  return n >= 32 ? ~__mmask32{0} : n <= 0 ? __mmask32{0} : static_cast<__mmask32>((1u << n) - 1u);
}

}  // namespace

void surfaceRowBitsAvx512(const SurfaceRowBits& bits)
{
  const __m512i limit = _mm512_set1_epi16(static_cast<short>(bits.threshold > 0xFFFF ? 0xFFFF : bits.threshold));
  const __m512i lastValid = _mm512_set1_epi16(static_cast<short>(0xFFEF));
  const int words = surfaceRowWords(bits.count);
  for (int word = 0; word < words; ++word) {
    const int begin = 64 * word;
    const __mmask32 low = firstLanes(bits.count - begin), high = firstLanes(bits.count - begin - 32);
    // Column 0 has no left neighbour: that lane is neither read nor similar.
    const __mmask32 lowLeft = bits.first + begin == 0 ? low & ~__mmask32{1} : low;
    const uint16_t* at = bits.row + bits.first + begin;
    const __m512i v0 = load(low, at), v1 = load(high, at + 32);
    bits.valid[word] =
        join(_mm512_mask_cmple_epu16_mask(low, v0, lastValid), _mm512_mask_cmple_epu16_mask(high, v1, lastValid));
    bits.left[word] =
        join(similar(lowLeft, v0, load(lowLeft, at - 1), limit), similar(high, v1, load(high, at + 31), limit));
    if (bits.above != nullptr) {
      const uint16_t* over = bits.above + bits.first + begin;
      bits.up[word] = join(similar(low, v0, load(low, over), limit), similar(high, v1, load(high, over + 32), limit));
    } else {
      bits.up[word] = 0;
    }
  }
}
