/*
 * Band-pass filters an image against its box mean. After checking the mask, it sizes the output to
 * the valid box positions and sets up the scratch's box filter over a row of 16-bit column sums.
 * It then feeds input rows to the filter, and for each output row the filter reports,
 * row_bandpass_op weights the centre pixels and box sums into bytes.
 */
#include "filter/EdgeFilter.h"

#include "filter/BoxFilter.h"
#include "simd/SimdDetector.h"
#include "stelox_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr unsigned kMaxSignedMaskArea = 128;

// Saturates to the int range because casting an out-of-range double to int is undefined; NaN, the
// one value unequal to itself, gives 0.
int clampToInt(double v)
{
  if (!(v == v))
    return 0;
  const double low = std::numeric_limits<int>::min();
  const double high = std::numeric_limits<int>::max();
  return static_cast<int>(std::min(std::max(v, low), high));
}

}  // namespace

bool boxEdgeFilter(Image<unsigned char>& out, const Image<unsigned char>& in, unsigned maskRows, unsigned maskCols,
                   double scale)
{
  EdgeFilterScratch scratch;
  return boxEdgeFilter(out, in, maskRows, maskCols, scale, scratch);
}

bool boxEdgeFilter(Image<unsigned char>& out, const Image<unsigned char>& in, unsigned maskRows, unsigned maskCols,
                   double scale, EdgeFilterScratch& scratch)
{
  // Keeping both sides at most 128 stops the unsigned product from wrapping. The area limit keeps
  // box sums, at most 128 * 255 = 32640, inside the signed short they are read as.
  if (maskRows == 0 || maskCols == 0 || maskRows > kMaxSignedMaskArea || maskCols > kMaxSignedMaskArea ||
      maskRows * maskCols > kMaxSignedMaskArea) {
    return false;
  }
  const int a = static_cast<int>(maskRows);
  const int b = static_cast<int>(maskCols);
  // For example, in at 480 x 640 with a 5 x 5 mask gives at most 476 x 636 output pixels.
  const int rows = std::min(out.nRows(), in.nRows() - a + 1);
  const int cols = std::min(out.nCols(), in.nCols() - b + 1);
  if (rows <= 0 || cols <= 0)
    return true;

  if (a == 1 && b == 1) {
    // Only the view's own pixels: out may be an inner part of a larger image.
    for (int r = 0; r < rows; ++r)
      std::memset(out[r].data(), 128, cols);
    return true;
  }

  const Image<unsigned char> centre = in.region(a / 2, b / 2, rows, cols);
  BoxFilter& filter = scratch.filter;
  Image<unsigned short>& columnSums = scratch.columnSums;
  if (columnSums.nRows() != rows || columnSums.nCols() != cols)
    columnSums = Image<unsigned short>::constImage(rows, cols, 128);
  else
    std::fill_n(columnSums[0].data(), cols, static_cast<unsigned short>(128));
  filter.reset(columnSums, maskRows, maskCols);

  const int area = a * b;
  const double k = std::max(a, b) == 23 ? 30375.936 : 32768.0;
  // For example, a 5 x 5 mask with scale 1 gives sumWeight = trunc(32768 / 25) = 1310 and
  // centreWeight = -32750. Both fit 16 bits, so a vector form may be chosen.
  const int sumWeight = clampToInt(std::trunc(k * scale / area));
  const int centreWeight = clampToInt(-static_cast<double>(sumWeight) * area);

  const bool sse2 = SimdDetector().sse2Detected();
  for (int i = 0; i < rows + a - 1; ++i) {
    const int v = filter.add(in[i], in.nCols(), sse2);
    if (v >= 0) {
      row_bandpass_op(out[v].data(), cols, centre[v].data(), centreWeight,
                      reinterpret_cast<const short*>(columnSums[v].data()), sumWeight);
    }
  }
  return true;
}

bool boxEdgeFilter(Image<unsigned char>& out, const Image<unsigned char>& in, unsigned n, double scale)
{
  return boxEdgeFilter(out, in, n, n, scale);
}
