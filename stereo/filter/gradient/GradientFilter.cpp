// The gradient prefilter over an image and its row forms' entry points per
// instruction-set level; compiled for the baseline.
#include "filter/gradient/GradientFilter.h"

#include <algorithm>

namespace Stelox {

namespace {

constexpr GradientKernels kScalar{&Scalar::gradientRow};
constexpr GradientKernels kSse2{&Sse2::gradientRow};
constexpr GradientKernels kAvx2{&Avx2::gradientRow};

}  // namespace

const GradientKernels& gradientKernelsFor(cpu_extension_t level)
{
  if (level >= CPU_EXTENSION_AVX2)
    return kAvx2;
  if (level >= CPU_EXTENSION_SSE2)
    return kSse2;
  return kScalar;
}

}  // namespace Stelox

void horizontalGradientFilter(Image<unsigned char>& out, const Image<unsigned char>& in)
{
  const int rows = std::min(out.nRows(), in.nRows());
  const int cols = std::min(out.nCols(), in.nCols());
  if (rows <= 0 || cols <= 0)
    return;
  const Stelox::GradientRowFunction gradientRow = Stelox::gradientKernelsFor(SimdDetector::processLevel()).row;
  for (int r = 0; r < rows; ++r) {
    // Mirrored about the edge row; a single row mirrors onto itself.
    const int up = r > 0 ? r - 1 : std::min(1, rows - 1);
    const int down = r + 1 < rows ? r + 1 : std::max(rows - 2, 0);
    gradientRow(in[up].data(), in[r].data(), in[down].data(), out[r].data(), cols);
  }
}
