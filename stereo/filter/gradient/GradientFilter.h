// Clipped horizontal gradient prefilter: the 3 x 3 Sobel derivative along the
// rows, clipped to +-kGradientClip and offset to mid-grey, so that the
// correlation core sees no gradient as 128 like the band-pass edge images.
#ifndef STELOX_FILTER_GRADIENT_GRADIENTFILTER_H
#define STELOX_FILTER_GRADIENT_GRADIENTFILTER_H

#include "image/Image.h"
#include "simd/SimdDetector.h"

// Gradients beyond +-15 grey levels per pixel are clipped: strong edges then
// weigh no more than texture, which keeps the sum of absolute differences
// from being ruled by a few edge pixels.
constexpr int kGradientClip = 15;
constexpr int kGradientZero = 128;

// out(r, c) = 128 + clamp(G(r, c), -15, 15) with
//   G(r, c) = sum over dr in -1..1 of w(dr) * (in(r + dr, c + 1) - in(r + dr, c - 1)),
//   w = (1, 2, 1),
// rows and columns beyond the image mirrored about the edge pixel (row -1 is
// row 1, column -1 is column 1; a single row or column is its own mirror), so
// the first and last columns are 128 and every pixel is defined. Over the
// rows and columns both images have; nothing is written when in is empty.
void horizontalGradientFilter(Image<unsigned char>& out, const Image<unsigned char>& in);

namespace Stelox {

// One output row of cols pixels from its row and the rows above and below
// (the same pointer where the image ends); the forms the filter chooses from.
using GradientRowFunction = void (*)(const unsigned char* above, const unsigned char* centre,
                                     const unsigned char* below, unsigned char* dst, int cols);

struct GradientKernels {
  GradientRowFunction row;
};

// The entry points of the highest form at or below `level`: AVX2, SSE2, else
// the scalar reference.
const GradientKernels& gradientKernelsFor(cpu_extension_t level);

namespace Scalar {
void gradientRow(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
                 unsigned char* dst, int cols);
// Columns first .. end - 1, each with both neighbours inside the row.
void gradientColumns(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
                     unsigned char* dst, int first, int end);
}  // namespace Scalar
namespace Sse2 {
void gradientRow(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
                 unsigned char* dst, int cols);
}
namespace Avx2 {
void gradientRow(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
                 unsigned char* dst, int cols);
}

}  // namespace Stelox

#endif
