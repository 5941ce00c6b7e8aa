// The mask the vector forms of the minimum search lay over the last block of
// a pixel's slots, so that slots past the searched ones never win.
#ifndef STELOX_MATCH_MINCORR_MINCORRTAILMASK_H
#define STELOX_MATCH_MINCORR_MINCORRTAILMASK_H

#include <emmintrin.h>

// Eight 16-bit lanes: lanes 8-k .. 7 are 0xFFFF, the others 0 (k = 0 masks
// nothing, k >= 8 masks all). Static: every vector file compiles its own copy
// with its own instruction-set flags, so the linker can never hand an SSE2
// form a copy built for AVX2.
static inline __m128i minCorrTailMask(int k)
{
  const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm_cmpgt_epi16(lane, _mm_set1_epi16(static_cast<short>(7 - k)));
}

#endif
