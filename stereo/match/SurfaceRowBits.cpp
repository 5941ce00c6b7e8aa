#include "match/SurfaceRowBits.h"

#include <algorithm>
#include <cstdlib>

void surfaceRowBits(const SurfaceRowBits& bits, cpu_extension_t cpu)
{
  // A negative threshold has no 16-bit form; it only comes from a negative
  // difference, which the settings refuse, so the scalar form serves it.
  if (bits.threshold < 0 || cpu < CPU_EXTENSION_SSE2)
    surfaceRowBitsScalar(bits);
  else if (cpu >= CPU_EXTENSION_AVX512BW)
    surfaceRowBitsAvx512(bits);
  else if (cpu >= CPU_EXTENSION_AVX2)
    surfaceRowBitsAvx2(bits);
  else
    surfaceRowBitsSse2(bits);
}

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
