/*
 * Applies the clipped horizontal gradient to each row. The widest row form the processor level
 * allows is chosen once per call, and each row gets its neighbours, with the edge rows' missing
 * neighbour mirrored.
 */
#include "filter/GradientFilter.h"

#include "simd/SimdDetector.h"

#include <algorithm>

namespace {

Stelox::GradientRowFunction gradientRowForm()
{
  const cpu_extension_t level = SimdDetector::processLevel();
  if (level >= CPU_EXTENSION_AVX2)
    return Stelox::Avx2::gradientRow;
  if (level >= CPU_EXTENSION_SSE2)
    return Stelox::Sse2::gradientRow;
  return Stelox::Scalar::gradientRow;
}

}  // namespace

void horizontalGradientFilter(Image<unsigned char>& out, const Image<unsigned char>& in)
{
  const int rows = std::min(out.nRows(), in.nRows());
  const int cols = std::min(out.nCols(), in.nCols());
  if (rows <= 0 || cols <= 0)
    return;
  const Stelox::GradientRowFunction gradientRow = gradientRowForm();
  for (int r = 0; r < rows; ++r) {
    // Mirrored about the edge row; a single row mirrors onto itself.
    const int up = r > 0 ? r - 1 : std::min(1, rows - 1);
    // For example, with rows = 1, up and down are both row 0; with rows = 4 and r = 3, down is row
    // 2.
    const int down = r + 1 < rows ? r + 1 : std::max(rows - 2, 0);
    gradientRow(in[up].data(), in[r].data(), in[down].data(), out[r].data(), cols);
  }
}
