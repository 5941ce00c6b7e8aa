// Row primitives of the bridge's image operations, with one scalar reference
// and vector forms that give bit-identical results.
//
// Every primitive works on one row; the region operations of the bridge call
// them once per row. Counts of zero do nothing. Rows may start at any
// address.
#ifndef VX2STELOX_IMAGEPRIMITIVES_H
#define VX2STELOX_IMAGEPRIMITIVES_H

#include <cstddef>
#include <vector>

namespace Vx2SteloxPrimitives {

// 16-to-8-bit scaling of little-endian words that may start at any byte:
//   out[j] = (255 * words[2j + 1] + words[2j] + 128) >> 8,  j < count,
// i.e. the high byte a and the low byte b give floor((255 a + b + 128) / 256),
// the word scaled by 255 / 65535 and rounded; it differs from a by at most one.
using ScaleWordsFn = void (*)(const unsigned char* words, unsigned char* out, std::size_t count);

// Channel extraction: out[j] = pixels[j * step + channel], step 3 or 4,
// channel < step.
using ExtractChannelFn = void (*)(const unsigned char* pixels, unsigned step, unsigned channel, unsigned char* out,
                                  std::size_t count);

// Row copy: out[i] = in[i], i < bytes; the rows must not overlap.
using CopyRowFn = void (*)(const unsigned char* in, unsigned char* out, std::size_t bytes);

struct PrimitiveSet {
  const char* name;
  ScaleWordsFn scaleWords;
  ExtractChannelFn extractChannel;
  CopyRowFn copyRow;
};

// The scalar reference.
const PrimitiveSet& scalarPrimitives();
// Every set this processor can run, the scalar reference first.
std::vector<PrimitiveSet> availablePrimitives();
// The fastest available set, chosen once.
const PrimitiveSet& primitives();

namespace Scalar {
void scaleWords(const unsigned char* words, unsigned char* out, std::size_t count);
void extractChannel(const unsigned char* pixels, unsigned step, unsigned channel, unsigned char* out,
                    std::size_t count);
void copyRow(const unsigned char* in, unsigned char* out, std::size_t bytes);
}  // namespace Scalar

namespace Sse2 {
void scaleWords(const unsigned char* words, unsigned char* out, std::size_t count);
void copyRow(const unsigned char* in, unsigned char* out, std::size_t bytes);
}  // namespace Sse2

namespace Ssse3 {
void extractChannel(const unsigned char* pixels, unsigned step, unsigned channel, unsigned char* out,
                    std::size_t count);
}  // namespace Ssse3

namespace Avx2 {
void scaleWords(const unsigned char* words, unsigned char* out, std::size_t count);
void extractChannel(const unsigned char* pixels, unsigned step, unsigned channel, unsigned char* out,
                    std::size_t count);
void copyRow(const unsigned char* in, unsigned char* out, std::size_t bytes);
}  // namespace Avx2

}  // namespace Vx2SteloxPrimitives

#endif
