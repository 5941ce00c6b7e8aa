// One band of the semi-global matcher: census, costs and path costs row by
// row (a few row buffers, no cost volume), then the correlation core's own
// searches, validations and sub-pixel fit on each row of summed path costs.
#ifndef STELOX_MATCH_SEMIGLOBAL_SEMIGLOBALBAND_H
#define STELOX_MATCH_SEMIGLOBAL_SEMIGLOBALBAND_H

#include "image/Image.h"
#include "match/StereoParameters.h"
#include "match/semiglobal/SemiGlobal.h"
#include "stelox.h"

#include <cstddef>

class CoreScratch;

struct SemiGlobalBand {
  const Image<unsigned char>* reference;  // A, the right image
  const Image<unsigned char>* second;     // B: pixel x of A matches x + d0 + o of B
  Image<unsigned short>* disparity;       // aligned with A
  int warmUpRow;                          // the paths start here (<= firstRow) ...
  int firstRow, lastRow;                  // ... and rows firstRow .. lastRow-1 are written
  int firstCol, count;                    // columns written
};

// The border that the census (and, with texture validation on, the stereo
// mask) keeps from the image's edges, plus half the edge filter's mask.
int semiGlobalMargin(int edgeMask, const Stelox::StereoParameters& stereo);

// Work memory of one band of `count` columns and D disparities in bytes.
size_t semiGlobalBandBytes(int count, int disparities, const SemiGlobalKernels& kernels);

// Matches the band over the record's range: D = maximum - minimum offsets
// from d0 = minimum are aggregated; the searches cover all D and, as the
// sub-pixel fit needs a neighbour on either side, output offsets 0 .. D-2.
// `searchLevel` is the level of the searches and finisher (none, SSE2,
// SSE4.1, AVX2 or AVX-512BW: the forms at or below it).
void matchSemiGlobalBand(const SemiGlobalBand& band, const Stelox::StereoParameters& stereo,
                         const SemiGlobalKernels& kernels, cpu_extension_t searchLevel, CoreScratch& scratch);

#endif
