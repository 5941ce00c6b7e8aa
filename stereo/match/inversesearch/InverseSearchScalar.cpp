// Scalar definition of the inverse search, both layouts: for each position a
// walk along its diagonal of candidates, replacing the best only on a strictly
// smaller unsigned value.
#include "match/inversesearch/InverseSearch.h"

#include <algorithm>

void inverseSearchScalar(unsigned short* dst, unsigned short* /*best: scratch of the vector forms*/,
                         const unsigned short* scores, int positions, int pixels, int n, int stride, int firstSlot)
{
  const int slots = 4 * stride;
  auto score = [&](int pixel, int slot) -> unsigned {
    if (pixel >= pixels || slot >= slots)
      return 0xFFFF;
    return scores[pixel * slots + slot];
  };
  // Slot k looks at B position pixel + k - firstSlot.
  for (int p = 0; p < positions; ++p) {
    const int upper = std::min(p + firstSlot, n - 1);
    int best = firstSlot;
    unsigned bestValue = score(p, firstSlot);
    for (int k = firstSlot + 1; k <= upper; ++k) {
      const unsigned value = score(p - k + firstSlot, k);
      if (value < bestValue) {
        bestValue = value;
        best = k;
      }
    }
    dst[p] = static_cast<unsigned short>(best);
  }
}
