// Scalar definition of the surface row bits: each pixel's three facts tested
// one by one, as the header states them.
#include "match/surfacerowbits/SurfaceRowBits.h"

#include <algorithm>
#include <cstdlib>

void surfaceRowWordScalar(const SurfaceRowBits& bits, int word)
{
  uint64_t valid = 0, left = 0, up = 0;
  const int begin = 64 * word, end = std::min(begin + 64, bits.count);
  for (int i = begin; i < end; ++i) {
    const int x = bits.first + i;
    const int v = bits.row[x];
    const uint64_t bit = uint64_t{1} << (i - begin);
    if (v <= 0xFFEF)
      valid |= bit;
    if (x > 0 && std::abs(v - bits.row[x - 1]) <= bits.threshold)
      left |= bit;
    if (bits.above != nullptr && std::abs(v - bits.above[x]) <= bits.threshold)
      up |= bit;
  }
  bits.valid[word] = valid;
  bits.left[word] = left;
  bits.up[word] = up;
}

void surfaceRowBitsScalar(const SurfaceRowBits& bits)
{
  for (int word = 0; word < surfaceRowWords(bits.count); ++word)
    surfaceRowWordScalar(bits, word);
}
