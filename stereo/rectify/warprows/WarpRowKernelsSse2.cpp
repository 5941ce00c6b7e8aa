// SSE2 forms of the bilinear table warp: four output pixels per step, each
// pixel's two neighbours loaded one by one. Same results as the scalar forms.
#include "rectify/warprows/WarpRowKernels.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace Stelox {
namespace Sse2 {

namespace {

// The pixel pairs at row + offsets[0 .. 3] as (p0, p1) 16-bit halves of one
// 32-bit lane each.
inline __m128i pairsAt(const unsigned char* row, const int* offsets)
{
  uint16_t pair[4];
  for (int n = 0; n < 4; ++n)
    std::memcpy(&pair[n], row + offsets[n], sizeof pair[n]);
  const __m128i bytes = _mm_setr_epi16(static_cast<short>(pair[0]), static_cast<short>(pair[1]),
                                       static_cast<short>(pair[2]), static_cast<short>(pair[3]), 0, 0, 0, 0);
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

// The four channels of the pixel at p and of its right neighbour, each beside
// the same channel of the other, widened to 16 bits: (p0 c, p1 c).
inline __m128i channelPairsAt(const Pixel8x4* p)
{
  int first, second;
  std::memcpy(&first, p, sizeof first);
  std::memcpy(&second, p + 1, sizeof second);
  return _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second)), _mm_setzero_si128());
}

// Weight pairs (128 - w, w) as 16-bit halves of the words of pixels 0 .. 3.
inline __m128i weightPairs(const unsigned char* weights)
{
  int bytes;
  std::memcpy(&bytes, weights, sizeof bytes);
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
  return _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(128), w), _mm_slli_epi32(w, 16));
}

// The vertical blend of two horizontal blends (each at most 255 x 128, so
// both fit the signed 16-bit halves of one word), 0 .. 255 per 32-bit lane.
inline __m128i vertical(__m128i upper, __m128i lower, __m128i rowPair)
{
  return _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(upper, _mm_slli_epi32(lower, 16)), rowPair), 14);
}

}  // namespace

void bilinear_row8(unsigned char* out, const unsigned char* raw, const int* offsets, const unsigned char* rowWeights,
                   const unsigned char* colWeights, int count, int rowIncrement)
{
  const unsigned char* secondRow = raw + rowIncrement;
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i colPair = weightPairs(colWeights + k), rowPair = weightPairs(rowWeights + k);
    const __m128i upper = _mm_madd_epi16(pairsAt(raw, offsets + k), colPair);
    const __m128i lower = _mm_madd_epi16(pairsAt(secondRow, offsets + k), colPair);
    const __m128i words = _mm_packs_epi32(vertical(upper, lower, rowPair), _mm_setzero_si128());
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out + k, &bytes, sizeof bytes);
  }
  Scalar::bilinear_row8(out + k, raw, offsets + k, rowWeights + k, colWeights + k, count - k, rowIncrement);
}

void bilinear_row8x4(Pixel8x4* out, const Pixel8x4* raw, const int* offsets, const unsigned char* rowWeights,
                     const unsigned char* colWeights, int count, int rowIncrement)
{
  const __m128i channels012 = _mm_set1_epi32(0x00FFFFFF);
  const Pixel8x4* secondRow = raw + rowIncrement;
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i colPair = weightPairs(colWeights + k), rowPair = weightPairs(rowWeights + k);
    // Pixel n: its weights over all four lanes, the horizontal blends of both
    // rows per channel, then the vertical blend.
    auto pixel = [&](int n, __m128i horizontal, __m128i weights) {
      const __m128i upper = _mm_madd_epi16(channelPairsAt(raw + offsets[k + n]), horizontal);
      const __m128i lower = _mm_madd_epi16(channelPairsAt(secondRow + offsets[k + n]), horizontal);
      return vertical(upper, lower, weights);
    };
    const __m128i pixel0 = pixel(0, _mm_shuffle_epi32(colPair, 0x00), _mm_shuffle_epi32(rowPair, 0x00));
    const __m128i pixel1 = pixel(1, _mm_shuffle_epi32(colPair, 0x55), _mm_shuffle_epi32(rowPair, 0x55));
    const __m128i pixel2 = pixel(2, _mm_shuffle_epi32(colPair, 0xAA), _mm_shuffle_epi32(rowPair, 0xAA));
    const __m128i pixel3 = pixel(3, _mm_shuffle_epi32(colPair, 0xFF), _mm_shuffle_epi32(rowPair, 0xFF));
    // Values of 0 .. 255 pack alike with signed saturation.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(pixel0, pixel1), _mm_packs_epi32(pixel2, pixel3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_and_si128(bytes, channels012));
  }
  Scalar::bilinear_row8x4(out + k, raw, offsets + k, rowWeights + k, colWeights + k, count - k, rowIncrement);
}

}  // namespace Sse2
}  // namespace Stelox
