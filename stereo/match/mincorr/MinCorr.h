// Minimum search of the correlation core: for each pixel, the index of its
// smallest score slot among slots 0 .. n (unsigned 16-bit compare, the lowest
// index wins ties). Slots at or beyond the pixel's own 4 * stride slots read
// as 0xFFFF.
#ifndef STELOX_MATCH_MINCORR_MINCORR_H
#define STELOX_MATCH_MINCORR_MINCORR_H

#include "simd/SimdDetector.h"

struct Pixel16x4;

// dst[x] = best slot of pixel x, x = 0 .. count-1; stride in Pixel16x4.
// The vector forms need 4 * stride to be a multiple of 8 (tile width 8); the
// AVX2 form may read up to 8 slots past the last pixel's slots.
using MinCorrRowFunction = void (*)(unsigned short* dst, const Pixel16x4* scores, int count, int stride, int n);

struct MinCorrKernels {
  MinCorrRowFunction row;
};

// The entry points of the highest form at or below `level`: AVX2, SSE4.1,
// SSE2, else the scalar reference.
const MinCorrKernels& minCorrKernelsFor(cpu_extension_t level);

void minCorrRowScalar(unsigned short* dst, const Pixel16x4* scores, int count, int stride, int n);
void minCorrRowSse2(unsigned short* dst, const Pixel16x4* scores, int count, int stride, int n);
void minCorrRowSse41(unsigned short* dst, const Pixel16x4* scores, int count, int stride, int n);
void minCorrRowAvx2(unsigned short* dst, const Pixel16x4* scores, int count, int stride, int n);

#endif
