// SSE2 forms of the 16-to-8-bit scaling and the row copy.

#include "ImagePrimitives.h"

#include <emmintrin.h>

namespace Vx2SteloxPrimitives {
namespace Sse2 {

// Eight words: (high << 8) - high + low + 128, shifted right by 8, all in
// unsigned 16-bit lanes (the sum stays below 65536).
static inline __m128i scaleEight(__m128i words)
{
  const __m128i lowMask = _mm_set1_epi16(0x00FF);
  const __m128i high = _mm_srli_epi16(words, 8);
  const __m128i low = _mm_and_si128(words, lowMask);
  __m128i sum = _mm_sub_epi16(_mm_slli_epi16(high, 8), high);
  sum = _mm_add_epi16(sum, _mm_add_epi16(low, _mm_set1_epi16(128)));
  return _mm_srli_epi16(sum, 8);
}

void scaleWords(const unsigned char* words, unsigned char* out, std::size_t count)
{
  std::size_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * j + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(scaleEight(a), scaleEight(b)));
  }
  Scalar::scaleWords(words + 2 * j, out + j, count - j);
}

void copyRow(const unsigned char* in, unsigned char* out, std::size_t bytes)
{
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
  Scalar::copyRow(in + i, out + i, bytes - i);
}

}  // namespace Sse2
}  // namespace Vx2SteloxPrimitives
