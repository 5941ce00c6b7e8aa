// SSE2 form of the clipped horizontal gradient, sixteen pixels per step: the
// column sums of both neighbours in 16 bits (at most 1020, differences within
// +-1020), clipped with signed minimum and maximum, packed around 128.
#include "filter/gradient/GradientFilter.h"

#include <emmintrin.h>

namespace {

inline __m128i load(const unsigned char* p)
{
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// above + 2 * centre + below of the low or high eight bytes, as words.
inline __m128i columnSums(__m128i above, __m128i centre, __m128i below, bool high)
{
  const __m128i zero = _mm_setzero_si128();
  const auto widen = [&](__m128i v) { return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
  const __m128i middle = widen(centre);
  return _mm_add_epi16(_mm_add_epi16(widen(above), widen(below)), _mm_add_epi16(middle, middle));
}

}  // namespace

namespace Stelox {
namespace Sse2 {

void gradientRow(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
                 unsigned char* dst, int cols)
{
  if (cols <= 0)
    return;
  dst[0] = kGradientZero;
  dst[cols - 1] = kGradientZero;
  const __m128i low = _mm_set1_epi16(-kGradientClip);
  const __m128i highLimit = _mm_set1_epi16(kGradientClip);
  const __m128i zeroLevel = _mm_set1_epi16(kGradientZero);
  int c = 1;
  // The right neighbours of sixteen pixels from c reach column c + 16.
  for (; c + 17 <= cols; c += 16) {
    const __m128i aL = load(above + c - 1), bL = load(centre + c - 1), cL = load(below + c - 1);
    const __m128i aR = load(above + c + 1), bR = load(centre + c + 1), cR = load(below + c + 1);
    __m128i words[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i difference = _mm_sub_epi16(columnSums(aR, bR, cR, half == 1), columnSums(aL, bL, cL, half == 1));
      words[half] = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(difference, low), highLimit), zeroLevel);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c), _mm_packus_epi16(words[0], words[1]));
  }
  Scalar::gradientColumns(above, centre, below, dst, c, cols - 1);
}

}  // namespace Sse2
}  // namespace Stelox
