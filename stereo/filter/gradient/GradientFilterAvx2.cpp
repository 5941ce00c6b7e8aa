// AVX2 form of the clipped horizontal gradient: the arithmetic of
// GradientFilterSse2.cpp, thirty-two pixels per step.
#include "filter/gradient/GradientFilter.h"

#include <immintrin.h>

namespace {

// above + 2 * centre + below of sixteen bytes from each pointer, as words.
inline __m256i columnSums(const unsigned char* above, const unsigned char* centre, const unsigned char* below)
{
  const auto widen = [](const unsigned char* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  };
  const __m256i middle = widen(centre);
  return _mm256_add_epi16(_mm256_add_epi16(widen(above), widen(below)), _mm256_add_epi16(middle, middle));
}

}  // namespace

namespace Stelox {
namespace Avx2 {

void gradientRow(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
                 unsigned char* dst, int cols)
{
  if (cols <= 0)
    return;
  dst[0] = kGradientZero;
  dst[cols - 1] = kGradientZero;
  const __m256i low = _mm256_set1_epi16(-kGradientClip);
  const __m256i high = _mm256_set1_epi16(kGradientClip);
  const __m256i zeroLevel = _mm256_set1_epi16(kGradientZero);
  int c = 1;
  // The right neighbours of thirty-two pixels from c reach column c + 32.
  for (; c + 33 <= cols; c += 32) {
    __m256i words[2];
    for (int half = 0; half < 2; ++half) {
      const int x = c + 16 * half;
      const __m256i difference = _mm256_sub_epi16(columnSums(above + x + 1, centre + x + 1, below + x + 1),
                                                  columnSums(above + x - 1, centre + x - 1, below + x - 1));
      words[half] = _mm256_add_epi16(_mm256_min_epi16(_mm256_max_epi16(difference, low), high), zeroLevel);
    }
    // The pack works per 128-bit lane; the permute puts the halves in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(words[0], words[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + c), packed);
  }
  Scalar::gradientColumns(above, centre, below, dst, c, cols - 1);
}

}  // namespace Avx2
}  // namespace Stelox
