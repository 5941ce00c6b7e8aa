// AVX2 forms: 32 outputs per step of the 16-to-8-bit scaling and of the
// 4-byte channel extraction, 32-byte row copies. Three-byte pixels use the
// SSSE3 extraction.

#include "ImagePrimitives.h"

#include <immintrin.h>

namespace Vx2SteloxPrimitives {
namespace Avx2 {

static inline __m256i scaleSixteen(__m256i words)
{
  const __m256i high = _mm256_srli_epi16(words, 8);
  const __m256i low = _mm256_and_si256(words, _mm256_set1_epi16(0x00FF));
  __m256i sum = _mm256_sub_epi16(_mm256_slli_epi16(high, 8), high);
  sum = _mm256_add_epi16(sum, _mm256_add_epi16(low, _mm256_set1_epi16(128)));
  return _mm256_srli_epi16(sum, 8);
}

void scaleWords(const unsigned char* words, unsigned char* out, std::size_t count)
{
  std::size_t j = 0;
  for (; j + 32 <= count; j += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 2 * j));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 2 * j + 32));
    // The pack works per 128-bit lane: put the quadwords back in order.
    const __m256i packed = _mm256_packus_epi16(scaleSixteen(a), scaleSixteen(b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  Scalar::scaleWords(words + 2 * j, out + j, count - j);
}

void extractChannel(const unsigned char* pixels, unsigned step, unsigned channel, unsigned char* out, std::size_t count)
{
  if (step != 4 || channel >= 4) {
    Ssse3::extractChannel(pixels, step, channel, out, count);
    return;
  }
  const __m128i shift = _mm_cvtsi32_si128(int(8 * channel));
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  // After the two packs each lane holds four pixels of each of the four
  // loads; this restores load order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::size_t j = 0;
  for (; j + 32 <= count; j += 32) {
    const unsigned char* block = pixels + 4 * j;
    __m256i v[4];
    for (int l = 0; l < 4; ++l) {
      const __m256i load = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * l));
      v[l] = _mm256_and_si256(_mm256_srl_epi32(load, shift), byteMask);
    }
    const __m256i ab = _mm256_packus_epi32(v[0], v[1]);
    const __m256i cd = _mm256_packus_epi32(v[2], v[3]);
    const __m256i bytes = _mm256_packus_epi16(ab, cd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_permutevar8x32_epi32(bytes, order));
  }
  Ssse3::extractChannel(pixels + 4 * j, step, channel, out + j, count - j);
}

void copyRow(const unsigned char* in, unsigned char* out, std::size_t bytes)
{
  std::size_t i = 0;
  for (; i + 32 <= bytes; i += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
  Sse2::copyRow(in + i, out + i, bytes - i);
}

}  // namespace Avx2
}  // namespace Vx2SteloxPrimitives
