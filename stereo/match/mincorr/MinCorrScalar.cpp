// Scalar definition of the minimum search: for each pixel a plain walk over
// slots 0 .. min(n, 4 * stride - 1), replacing the best only on a strictly
// smaller unsigned value, so the lowest slot wins ties.
#include "match/mincorr/MinCorr.h"

#include "image/PixelTypes.h"

#include <algorithm>

void minCorrRowScalar(unsigned short* dst, const Pixel16x4* scores, int count, int stride, int n)
{
  const int slots = 4 * stride;
  const int last = std::min(n, slots - 1);
  const unsigned short* pixel = reinterpret_cast<const unsigned short*>(scores);
  for (int x = 0; x < count; ++x, pixel += slots) {
    int best = 0;
    for (int s = 1; s <= last; ++s)
      if (pixel[s] < pixel[best])
        best = s;
    dst[x] = static_cast<unsigned short>(best);
  }
}
