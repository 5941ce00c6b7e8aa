// Inverse (back-and-forth) search of the correlation core: for each position
// p of B, the offset whose window in A matches it best.
//
// The search runs over positions 0 .. positions-1. Pixels at or beyond
// `pixels` (the score row's length) and slots at or beyond the pixel's own
// 4 * stride slots read as 0xFFFF, so positions to the right of the score row
// get a defined result from the pixels that do exist.
//
// Two layouts, by firstSlot:
//   0, plain:   dst[p] = the j in 0 .. min(p, n-1) minimising slot j of
//               pixel p-j; ties keep the smaller j.
//   1, texture: dst[p] = the slot k in 1 .. min(p+1, n-1) minimising slot k
//               of pixel p-k+1; ties keep the smaller k; 1 when there is no
//               candidate.
#ifndef STELOX_MATCH_INVERSESEARCH_INVERSESEARCH_H
#define STELOX_MATCH_INVERSESEARCH_INVERSESEARCH_H

#include "simd/SimdDetector.h"

// `scores` holds 4 * stride 16-bit slots per pixel; `best` is scratch of
// positions + 16 entries (the scalar form does not use it).
using InverseSearchFunction = void (*)(unsigned short* dst, unsigned short* best, const unsigned short* scores,
                                       int positions, int pixels, int n, int stride, int firstSlot);

struct InverseSearchKernels {
  InverseSearchFunction search;
};

// The entry points of the highest form at or below `level`: AVX-512BW, AVX2,
// else the scalar reference.
const InverseSearchKernels& inverseSearchKernelsFor(cpu_extension_t level);

void inverseSearchScalar(unsigned short* dst, unsigned short* best, const unsigned short* scores, int positions,
                         int pixels, int n, int stride, int firstSlot);
void inverseSearchAvx2(unsigned short* dst, unsigned short* best, const unsigned short* scores, int positions,
                       int pixels, int n, int stride, int firstSlot);
void inverseSearchAvx512(unsigned short* dst, unsigned short* best, const unsigned short* scores, int positions,
                         int pixels, int n, int stride, int firstSlot);

#endif
