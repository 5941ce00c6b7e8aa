// Scalar reference of the bilinear warp's row kernels: the formula of
// WarpRowKernels.h in unsigned 32-bit arithmetic, truncated by the shift.
#include "rectify/warprows/WarpRowKernels.h"

namespace Stelox {

namespace {

// Bilinear blend with weights in 128ths: a weights the right column and b the lower row, and each
// blend's two weights sum to 128, so the shift of 14 removes the 128 x 128 scale and truncates.
// Example: p00 = 200, the rest 0, a = 64, b = 0 gives 200 * 64 * 128 >> 14 = 100.
inline unsigned bilinear(unsigned p00, unsigned p01, unsigned p10, unsigned p11, unsigned a, unsigned b)
{
  return ((p00 * (128 - a) + p01 * a) * (128 - b) + (p10 * (128 - a) + p11 * a) * b) >> 14;
}

}  // namespace

namespace Scalar {

void bilinear_row8(unsigned char* out, const unsigned char* raw, const int* offsets, const unsigned char* rowWeights,
                   const unsigned char* colWeights, int count, int rowIncrement)
{
  for (int k = 0; k < count; ++k) {
    // offsets[k] is the upper-left neighbour of output k; the pixel after it and the pair
    // rowIncrement further on are read too.
    const unsigned char* p = raw + offsets[k];
    out[k] = static_cast<unsigned char>(
        bilinear(p[0], p[1], p[rowIncrement], p[rowIncrement + 1], colWeights[k], rowWeights[k]));
  }
}

void bilinear_row8x4(Pixel8x4* out, const Pixel8x4* raw, const int* offsets, const unsigned char* rowWeights,
                     const unsigned char* colWeights, int count, int rowIncrement)
{
  for (int k = 0; k < count; ++k) {
    const Pixel8x4* p = raw + offsets[k];
    const unsigned a = colWeights[k];
    const unsigned b = rowWeights[k];
    // Channels 0 to 2 share one pair of weights; channel 3 is not blended and is always written as
    // 0.
    for (int c = 0; c < 3; ++c)
      out[k].channel[c] = static_cast<unsigned char>(
          bilinear(p[0].channel[c], p[1].channel[c], p[rowIncrement].channel[c], p[rowIncrement + 1].channel[c], a, b));
    out[k].channel[3] = 0;
  }
}

}  // namespace Scalar

}  // namespace Stelox
