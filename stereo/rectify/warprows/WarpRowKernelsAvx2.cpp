// AVX2 forms of the bilinear table warp: eight output pixels per step from
// pixel pairs loaded one by one (faster than gathers on some processors,
// about as fast on others). Same results as the scalar forms.
#include "rectify/warprows/WarpRowKernels.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace Stelox {
namespace Avx2 {

namespace {

// The pixel pairs at row + offsets[0 .. 7], one per 32-bit lane.
inline __m256i pairsAt(const unsigned char* row, const int* offsets)
{
  int pair[8];
  for (int n = 0; n < 8; ++n) {
    uint16_t bytes;
    std::memcpy(&bytes, row + offsets[n], sizeof bytes);
    pair[n] = bytes;
  }
  return _mm256_setr_epi32(pair[0], pair[1], pair[2], pair[3], pair[4], pair[5], pair[6], pair[7]);
}

// Weight pairs (128 - w, w) as 16-bit halves of the words of pixels 0 .. 7.
inline __m256i weightPairs(const unsigned char* weights)
{
  const __m256i w = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights)));
  return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(128), w), _mm256_slli_epi32(w, 16));
}

// Pixels n and n + 1 of a raw row (8 bytes) for each of the four n.
inline __m256i pairsOf(const Pixel8x4* row, const int* offsets, int n0, int n1, int n2, int n3)
{
  long long pair[4];
  std::memcpy(&pair[0], row + offsets[n0], sizeof(long long));
  std::memcpy(&pair[1], row + offsets[n1], sizeof(long long));
  std::memcpy(&pair[2], row + offsets[n2], sizeof(long long));
  std::memcpy(&pair[3], row + offsets[n3], sizeof(long long));
  return _mm256_setr_epi64x(pair[0], pair[1], pair[2], pair[3]);
}

}  // namespace

void bilinear_row8(unsigned char* out, const unsigned char* raw, const int* offsets, const unsigned char* rowWeights,
                   const unsigned char* colWeights, int count, int rowIncrement)
{
  // Bytes 0 and 1 of every word widened to 16 bits: (p0, p1).
  const __m256i pairOfWord = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1, -1, 4,
                                              -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
  const unsigned char* secondRow = raw + rowIncrement;
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i top = _mm256_shuffle_epi8(pairsAt(raw, offsets + k), pairOfWord);
    const __m256i bottom = _mm256_shuffle_epi8(pairsAt(secondRow, offsets + k), pairOfWord);
    const __m256i colPair = weightPairs(colWeights + k), rowPair = weightPairs(rowWeights + k);
    // Each row's horizontal blend is at most 255 * 128, so both fit the signed
    // 16-bit halves of one word for the vertical blend.
    const __m256i upper = _mm256_madd_epi16(top, colPair);
    const __m256i lower = _mm256_madd_epi16(bottom, colPair);
    const __m256i blended =
        _mm256_srli_epi32(_mm256_madd_epi16(_mm256_or_si256(upper, _mm256_slli_epi32(lower, 16)), rowPair), 14);
    const __m256i words = _mm256_packus_epi32(blended, blended);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m128i packed = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), packed);
  }
  Scalar::bilinear_row8(out + k, raw, offsets + k, rowWeights + k, colWeights + k, count - k, rowIncrement);
}

void bilinear_row8x4(Pixel8x4* out, const Pixel8x4* raw, const int* offsets, const unsigned char* rowWeights,
                     const unsigned char* colWeights, int count, int rowIncrement)
{
  // Each pixel's two neighbours are read at once as one 64-bit word, exactly
  // the pixels the scalar form reads. The registers take pixels 0, 1, 4, 5
  // and 2, 3, 6, 7, so that every 128-bit half holds pixels whose weights sit
  // in the same half and whose results pack back into order.
  const Pixel8x4* secondRow = raw + rowIncrement;
  // The channels of the first (second) pixel of a half, each beside the same
  // channel of its right neighbour, widened to 16 bits: (p0 c, p1 c).
  const __m256i firstPixel = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1, 1,
                                              -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m256i secondPixel = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1, 12,
                                               -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
  const __m256i channels012 = _mm256_set1_epi32(0x00FFFFFF);
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const int* at = offsets + k;
    const __m256i top0145 = pairsOf(raw, at, 0, 1, 4, 5), top2367 = pairsOf(raw, at, 2, 3, 6, 7);
    const __m256i bottom0145 = pairsOf(secondRow, at, 0, 1, 4, 5), bottom2367 = pairsOf(secondRow, at, 2, 3, 6, 7);
    const __m256i colPair = weightPairs(colWeights + k), rowPair = weightPairs(rowWeights + k);

    // Pixels n and n + 4 (the pixel of the half at index n of both halves):
    // the horizontal blends of both rows (at most 255 x 128, so they fit the
    // signed 16-bit halves of one word), then the vertical blend.
    auto blend = [](__m256i top, __m256i bottom, __m256i channels, __m256i horizontal, __m256i vertical) {
      const __m256i upper = _mm256_madd_epi16(_mm256_shuffle_epi8(top, channels), horizontal);
      const __m256i lower = _mm256_madd_epi16(_mm256_shuffle_epi8(bottom, channels), horizontal);
      return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_or_si256(upper, _mm256_slli_epi32(lower, 16)), vertical), 14);
    };
    const __m256i pixel0 = blend(top0145, bottom0145, firstPixel, _mm256_shuffle_epi32(colPair, 0x00),
                                 _mm256_shuffle_epi32(rowPair, 0x00));
    const __m256i pixel1 = blend(top0145, bottom0145, secondPixel, _mm256_shuffle_epi32(colPair, 0x55),
                                 _mm256_shuffle_epi32(rowPair, 0x55));
    const __m256i pixel2 = blend(top2367, bottom2367, firstPixel, _mm256_shuffle_epi32(colPair, 0xAA),
                                 _mm256_shuffle_epi32(rowPair, 0xAA));
    const __m256i pixel3 = blend(top2367, bottom2367, secondPixel, _mm256_shuffle_epi32(colPair, 0xFF),
                                 _mm256_shuffle_epi32(rowPair, 0xFF));
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(pixel0, pixel1), _mm256_packus_epi32(pixel2, pixel3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_and_si256(bytes, channels012));
  }
  Scalar::bilinear_row8x4(out + k, raw, offsets + k, rowWeights + k, colWeights + k, count - k, rowIncrement);
}

}  // namespace Avx2
}  // namespace Stelox
