/*
 * Sends each row's minimum search to the variant of exactly the given level, or to the scalar one
 * otherwise, and builds eight-lane masks of the top k lanes.
 */
#include "match/MinCorr.h"

#include "image/PixelTypes.h"

void mincorr_row(unsigned short* dst, const Pixel16x4* scores, int count, int stride, int n, cpu_extension_t cpu)
{
  switch (cpu) {
  case CPU_EXTENSION_SSE2:
    mincorr_row_sse2(dst, scores, count, stride, n);
    break;
  case CPU_EXTENSION_SSE4_1:
    mincorr_row_sse4_1(dst, scores, count, stride, n);
    break;
  case CPU_EXTENSION_AVX2:
    mincorr_row_avx2(dst, scores, count, stride, n);
    break;
  default:
    mincorr_row_no_opt(dst, scores, count, stride, n);
    break;
  }
}

__m128i GenerateMask(int k)
{
  alignas(16) unsigned short lanes[8];
  // A k of 0 or less sets no lane; 8 or more sets all of them.
  for (int i = 0; i < 8; ++i)
    lanes[i] = i >= 8 - k ? 0xFFFF : 0;
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}
