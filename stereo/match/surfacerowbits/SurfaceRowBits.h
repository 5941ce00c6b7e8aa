// Per-pixel facts of one disparity row that surface validation's run
// labeller needs, packed one bit per pixel (64 pixels a word, pixel i in bit
// i % 64 of word i / 64; bits past the last pixel are 0).
//
// For pixel i = 0 .. count-1, at column x = first + i of `row`, with the
// threshold u (sixteenths of a disparity; below 0 nothing is similar):
//   valid bit: row[x] <= 0xFFEF (0xFFF0 .. 0xFFFF are invalid codes)
//   left bit:  x > 0 and |row[x] - row[x-1]| <= u   (whatever row[x-1] holds)
//   up bit:    above != null and |row[x] - above[x]| <= u
// The scalar form is the definition; the vector forms give the same bits.
#ifndef STELOX_MATCH_SURFACEROWBITS_SURFACEROWBITS_H
#define STELOX_MATCH_SURFACEROWBITS_SURFACEROWBITS_H

#include "simd/SimdDetector.h"

#include <cstdint>

struct SurfaceRowBits {
  uint64_t* valid;
  uint64_t* left;
  uint64_t* up;
  const uint16_t* row;    // column 0 of the row
  const uint16_t* above;  // column 0 of the row above, or null
  int first;
  int count;
  int threshold;
};

inline int surfaceRowWords(int count)
{
  return (count + 63) / 64;
}

// The vector forms need threshold >= 0 (a negative one has no 16-bit form).
using SurfaceRowBitsFunction = void (*)(const SurfaceRowBits& bits);

struct SurfaceRowBitsKernels {
  SurfaceRowBitsFunction rowBits;
};

// The entry points of the highest form at or below `level`: AVX-512BW, AVX2,
// SSE2, else the scalar reference.
const SurfaceRowBitsKernels& surfaceRowBitsKernelsFor(cpu_extension_t level);

void surfaceRowBitsScalar(const SurfaceRowBits& bits);
// Word `word` alone.
void surfaceRowWordScalar(const SurfaceRowBits& bits, int word);

// The words of a row for a vector form that reads whole groups of 64 pixels:
// wordAt(begin, valid, left, up) gives the bits of pixels begin .. begin + 63,
// which lie in the row and have a column on their left. A last, partial word
// is read as the 64 pixels that end at the row's last pixel, shifted down into
// place (a pixel loop there mispredicted on nearly every pixel); only a word
// that starts at column 0 and a row shorter than a word take the scalar form.
template <typename WordAt>
void surfaceRowWordsBy(const SurfaceRowBits& bits, WordAt&& wordAt)
{
  const int words = surfaceRowWords(bits.count);
  for (int word = 0; word < words; ++word) {
    const int begin = 64 * word;
    const int start = begin + 64 <= bits.count ? begin : bits.count - 64;
    if (start < 0 || bits.first + start == 0) {
      surfaceRowWordScalar(bits, word);
      continue;
    }
    uint64_t valid, left, up;
    wordAt(start, valid, left, up);
    const int shift = begin - start;
    bits.valid[word] = valid >> shift;
    bits.left[word] = left >> shift;
    bits.up[word] = up >> shift;
  }
}
void surfaceRowBitsSse2(const SurfaceRowBits& bits);
void surfaceRowBitsAvx2(const SurfaceRowBits& bits);
void surfaceRowBitsAvx512(const SurfaceRowBits& bits);

#endif
