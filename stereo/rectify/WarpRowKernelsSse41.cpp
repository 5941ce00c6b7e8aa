// SSE4.1 form of the bilinear table warp of colour images: four output pixels
// per step, each pixel's two neighbours loaded at once. Same results as the
// scalar form.
#include "rectify/WarpRowKernels.h"

#include <smmintrin.h>

#include <cstring>

namespace Stelox {
namespace Sse41 {

namespace {

// Pixels n and n + 1 of a raw row, 8 bytes each.
inline __m128i pairsOf(const Pixel8x4* row, const int* offsets, int n)
{
  long long first, second;
  std::memcpy(&first, row + offsets[n], sizeof first);
  std::memcpy(&second, row + offsets[n + 1], sizeof second);
  return _mm_set_epi64x(second, first);
}

}  // namespace

void bilinear_row8x4(Pixel8x4* out, const Pixel8x4* raw, const int* offsets, const unsigned char* rowWeights,
                     const unsigned char* colWeights, int count, int rowIncrement)
{
  // The channels of the first (second) pixel of a register, each beside the
  // same channel of its right neighbour, widened to 16 bits: (p0 c, p1 c).
  const __m128i firstPixel = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m128i secondPixel = _mm_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
  const __m128i full = _mm_set1_epi32(128);
  const __m128i channels012 = _mm_set1_epi32(0x00FFFFFF);
  const Pixel8x4* secondRow = raw + rowIncrement;
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i top01 = pairsOf(raw, offsets + k, 0), top23 = pairsOf(raw, offsets + k, 2);
    const __m128i bottom01 = pairsOf(secondRow, offsets + k, 0), bottom23 = pairsOf(secondRow, offsets + k, 2);
    // Weight pairs (128 - w, w) as 16-bit halves of each pixel's word.
    int colBytes, rowBytes;
    std::memcpy(&colBytes, colWeights + k, sizeof colBytes);
    std::memcpy(&rowBytes, rowWeights + k, sizeof rowBytes);
    const __m128i a = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(colBytes));
    const __m128i b = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(rowBytes));
    const __m128i colPair = _mm_or_si128(_mm_sub_epi32(full, a), _mm_slli_epi32(a, 16));
    const __m128i rowPair = _mm_or_si128(_mm_sub_epi32(full, b), _mm_slli_epi32(b, 16));

    // Pixel n: the horizontal blends of both rows (at most 255 x 128, so they
    // fit the signed 16-bit halves of one word), then the vertical blend.
    auto blend = [&](__m128i top, __m128i bottom, __m128i channels, __m128i horizontal, __m128i vertical) {
      const __m128i upper = _mm_madd_epi16(_mm_shuffle_epi8(top, channels), horizontal);
      const __m128i lower = _mm_madd_epi16(_mm_shuffle_epi8(bottom, channels), horizontal);
      return _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(upper, _mm_slli_epi32(lower, 16)), vertical), 14);
    };
    const __m128i pixel0 = blend(top01, bottom01, firstPixel, _mm_shuffle_epi32(colPair, 0x00),
                                 _mm_shuffle_epi32(rowPair, 0x00));
    const __m128i pixel1 = blend(top01, bottom01, secondPixel, _mm_shuffle_epi32(colPair, 0x55),
                                 _mm_shuffle_epi32(rowPair, 0x55));
    const __m128i pixel2 = blend(top23, bottom23, firstPixel, _mm_shuffle_epi32(colPair, 0xAA),
                                 _mm_shuffle_epi32(rowPair, 0xAA));
    const __m128i pixel3 = blend(top23, bottom23, secondPixel, _mm_shuffle_epi32(colPair, 0xFF),
                                 _mm_shuffle_epi32(rowPair, 0xFF));
    const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(pixel0, pixel1), _mm_packus_epi32(pixel2, pixel3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_and_si128(bytes, channels012));
  }
  Scalar::bilinear_row8x4(out + k, raw, offsets + k, rowWeights + k, colWeights + k, count - k, rowIncrement);
}

}  // namespace Sse41
}  // namespace Stelox
