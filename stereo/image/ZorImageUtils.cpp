/*
 * Flat, C-callable pixel routines over raw 8-bit, 16-bit and float images: differences,
 * thresholds, sums, brightest-pixel search, halving, 3-to-2 subsampling and a circle Hough vote.
 * Each entry point checks its pointers and sizes first, and returns without writing anything when
 * a check fails, so a caller cannot tell a refusal from success. Routines without a row increment
 * treat the image as rows x cols contiguous elements. The 16-bit routines take their row
 * increments in bytes, and the halving routines write a dense output. The helpers in the anonymous
 * namespace hold the shared size checks.
 */
#include "image/ZorImageUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Pixel count of a dense image, or -1 for a negative size.
std::ptrdiff_t pixelCount(int rows, int cols)
{
  // Refusing negative sizes keeps the count from turning negative; a zero size gives 0, so the
  // callers' loops write nothing.
  if (rows < 0 || cols < 0)
    return -1;
  // The product is formed in ptrdiff_t, so 50000 x 50000 = 2.5e9 does not overflow int.
  return static_cast<std::ptrdiff_t>(rows) * cols;
}

unsigned char absoluteDifference(unsigned char a, unsigned char b)
{
  // Comparing first keeps the unsigned subtraction from wrapping: a = 10, b = 250 gives 240.
  return static_cast<unsigned char>(a > b ? a - b : b - a);
}

// The input rows of a halving walk must be well formed: a negative size or a
// row increment shorter than a row is refused.
bool validHalving(const unsigned char* in, int rows, int cols, int rowIncrement, const unsigned char* out)
{
  // Only the input is checked; the output is dense, halfUp(cols) wide, and must hold halfUp(rows)
  // such rows.
  return in && out && rows >= 0 && cols >= 0 && rowIncrement >= cols;
}

int halfUp(int n)
{
  // Odd sizes keep their last pixel: 5 halves to 3, 4 to 2.
  return n / 2 + n % 2;
}

// Largest s with s * s <= n.
long long integerSqrt(long long n)
{
  // The double square root can be off by one for large n, and the two loops below correct it in
  // either direction.
  long long s = static_cast<long long>(std::sqrt(static_cast<double>(n)));
  while (s * s > n)
    --s;
  while ((s + 1) * (s + 1) <= n)
    ++s;
  return s;
}

}  // namespace

extern "C" {

STELOX_API void ZorImageDifference(const unsigned char* a, const unsigned char* b, unsigned char* out, int rows,
                                   int cols)
{
  const std::ptrdiff_t n = pixelCount(rows, cols);
  if (!a || !b || !out || n < 0)
    return;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    out[i] = absoluteDifference(a[i], b[i]);
}

STELOX_API void ZorImageSubtract(const unsigned char* a, const unsigned char* b, unsigned char* out, int rows, int cols)
{
  const std::ptrdiff_t n = pixelCount(rows, cols);
  if (!a || !b || !out || n < 0)
    return;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    out[i] = static_cast<unsigned char>(a[i] > b[i] ? a[i] - b[i] : 0);
}

STELOX_API void ZorImage16ThresholdHighValue(const unsigned short* in, unsigned short threshold, unsigned short* out,
                                             int rows, int cols)
{
  const std::ptrdiff_t n = pixelCount(rows, cols);
  if (!in || !out || n < 0)
    return;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    out[i] = in[i] < threshold ? 0 : in[i];
}

STELOX_API void ZorImage16ThresholdLowValue(const unsigned short* in, unsigned short threshold, unsigned short* out,
                                            int rows, int cols)
{
  const std::ptrdiff_t n = pixelCount(rows, cols);
  if (!in || !out || n < 0)
    return;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    out[i] = in[i] > threshold ? 0 : in[i];
}

STELOX_API void ZorImage16FindBrightestPixel(const unsigned short* in, int rows, int cols, int rowIncrement, int* row,
                                             int* col, unsigned short* value)
{
  if (!in || !row || !col || !value || rows < 0 || cols < 0)
    return;
  const bool hasPixels = rows > 0 && cols > 0;
  // rowIncrement is in bytes, so it must be even and hold cols 16-bit pixels: 640 columns need at
  // least 1280.
  if (hasPixels && (rowIncrement % 2 != 0 || rowIncrement / 2 < cols))
    return;
  int bestRow = 0;
  int bestCol = 0;
  // The strict comparison keeps the first maximum in row-major order, and an empty or all-zero
  // image reports row 0, col 0, value 0.
  unsigned short best = 0;
  for (int r = 0; hasPixels && r < rows; ++r) {
    const unsigned short* pixels = in + static_cast<std::ptrdiff_t>(r) * (rowIncrement / 2);
    for (int c = 0; c < cols; ++c) {
      if (pixels[c] > best) {
        best = pixels[c];
        bestRow = r;
        bestCol = c;
      }
    }
  }
  *row = bestRow;
  *col = bestCol;
  *value = best;
}

STELOX_API void ZorImageSAD(const unsigned char* a, const unsigned char* b, int* sum, int rows, int cols)
{
  const std::ptrdiff_t n = pixelCount(rows, cols);
  if (!a || !b || !sum || n < 0)
    return;
  // With at most 255 per pixel, the 32-bit sum only wraps past about 16.8 million pixels; the
  // result is then cast to int.
  std::uint32_t total = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    total += absoluteDifference(a[i], b[i]);
  *sum = static_cast<int>(total);
}

STELOX_API void ZorImageSADMMX(const unsigned char* a, const unsigned char* b, int* sum, int rows, int cols)
{
  const std::ptrdiff_t n = pixelCount(rows, cols);
  if (!a || !b || !sum || n < 0)
    return;
  *sum = static_cast<int>(Stelox::Sse2::zorImageSad(a, b, static_cast<std::size_t>(n)));
}

STELOX_API void ZorImagePixelSum(const unsigned char* a, int* sum, int rows, int cols)
{
  const std::ptrdiff_t n = pixelCount(rows, cols);
  if (!a || !sum || n < 0)
    return;
  std::uint32_t total = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    total += a[i];
  *sum = static_cast<int>(total);
}

STELOX_API void ZorMemsetMMX(void* buffer, int value, int length)
{
  if (!buffer || length <= 0)
    return;
  // Only the low byte of value is written, as with memset itself.
  std::memset(buffer, value & 0xFF, static_cast<std::size_t>(length));
}

STELOX_API void ZorImageSobelMMX(void)
{}

STELOX_API void ZorImageHalfSize(const unsigned char* in, int rows, int cols, int rowIncrement, unsigned char* out)
{
  if (!validHalving(in, rows, cols, rowIncrement, out))
    return;
  const int outRows = halfUp(rows);
  const int outCols = halfUp(cols);
  for (int r = 0; r < outRows; ++r) {
    const unsigned char* top = in + static_cast<std::ptrdiff_t>(2 * r) * rowIncrement;
    // For an odd row count, the last output row reads its single input row twice; columns clamp
    // the same way.
    const unsigned char* bottom = in + static_cast<std::ptrdiff_t>(std::min(2 * r + 1, rows - 1)) * rowIncrement;
    unsigned char* output = out + static_cast<std::ptrdiff_t>(r) * outCols;
    for (int c = 0; c < outCols; ++c) {
      const int left = 2 * c;
      const int right = std::min(left + 1, cols - 1);
      // The shift truncates the average: 1 + 2 + 2 + 2 = 7 gives 1.
      output[c] = static_cast<unsigned char>((top[left] + top[right] + bottom[left] + bottom[right]) >> 2);
    }
  }
}

STELOX_API void ZorImageHalfSizeFast(const unsigned char* in, int rows, int cols, int rowIncrement, unsigned char* out)
{
  if (!validHalving(in, rows, cols, rowIncrement, out))
    return;
  const int outRows = halfUp(rows);
  const int outCols = halfUp(cols);
  for (int r = 0; r < outRows; ++r) {
    const unsigned char* input = in + static_cast<std::ptrdiff_t>(2 * r) * rowIncrement;
    unsigned char* output = out + static_cast<std::ptrdiff_t>(r) * outCols;
    for (int c = 0; c < outCols; ++c)
      output[c] = input[2 * c];
  }
}

STELOX_API void ZorFloatImageSubtractAndMultiply(const float* a, const float* b, int rows, int cols, float* out,
                                                 float factor)
{
  const std::ptrdiff_t n = pixelCount(rows, cols);
  if (!a || !b || !out || n < 0)
    return;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    out[i] = (b[i] - a[i]) * factor;
}

STELOX_API void ZorFloatImageBilinearSubsample(const float* in, int rows, int cols, float* out)
{
  if (!in || !out || rows < 0 || cols < 0)
    return;
  // Each whole 3 x 3 block of the dense input yields a 2 x 2 output block, and leftover rows and
  // columns are dropped: 7 x 8 gives 2 x 2 blocks, so a 4 x 4 output.
  const int blockRows = rows / 3;
  const int blockCols = cols / 3;
  const std::ptrdiff_t outCols = 2 * static_cast<std::ptrdiff_t>(blockCols);
  for (int br = 0; br < blockRows; ++br) {
    for (int bc = 0; bc < blockCols; ++bc) {
      // Corners weigh 9/16, their row and column neighbours 3/16, the centre 1/16.
      const float* r0 = in + static_cast<std::ptrdiff_t>(3 * br) * cols + 3 * bc;
      const float* r1 = r0 + cols;
      const float* r2 = r1 + cols;
      float* o0 = out + static_cast<std::ptrdiff_t>(2 * br) * outCols + 2 * bc;
      float* o1 = o0 + outCols;
      // The weights sum to 1 (0.5625 + 2 x 0.1875 + 0.0625), so a flat image stays flat.
      o0[0] = 0.5625f * r0[0] + 0.1875f * r0[1] + 0.1875f * r1[0] + 0.0625f * r1[1];
      o0[1] = 0.5625f * r0[2] + 0.1875f * r0[1] + 0.1875f * r1[2] + 0.0625f * r1[1];
      o1[0] = 0.5625f * r2[0] + 0.1875f * r2[1] + 0.1875f * r1[0] + 0.0625f * r1[1];
      o1[1] = 0.5625f * r2[2] + 0.1875f * r2[1] + 0.1875f * r1[2] + 0.0625f * r1[1];
    }
  }
}

STELOX_API void ZorImageHoughTransform(const unsigned char* in, unsigned short* accumulator, int rows, int cols,
                                       int inRowIncrement, int accumulatorRowIncrement, int radius)
{
  // accumulatorRowIncrement is in bytes and must be even and hold cols 16-bit counters.
  if (!in || !accumulator || rows < 0 || cols < 0 || radius < 0 || inRowIncrement < cols ||
      accumulatorRowIncrement % 2 != 0 || accumulatorRowIncrement / 2 < cols)
    return;
  // The accumulator is cleared before the early return below, so it is zero even when no votes are
  // cast.
  std::memset(accumulator, 0, static_cast<std::size_t>(rows) * static_cast<std::size_t>(accumulatorRowIncrement));
  // No circle fits when 2 x radius reaches either size: with 10 rows and radius 5, nothing is
  // voted.
  if (radius == 0 || 2 * static_cast<long long>(radius) >= rows || 2 * static_cast<long long>(radius) >= cols)
    return;

  const std::ptrdiff_t stride = accumulatorRowIncrement / 2;
  const std::ptrdiff_t r = radius;
  // The four axis points, then four points (±i, ±s) for each i from 1 to r - 1, give 4r offsets.
  // With r = 5, s is 4, 4, 4, 3, so there are 20 offsets.
  std::vector<std::ptrdiff_t> circle = {r, -r, r * stride, -r * stride};
  for (std::ptrdiff_t i = 1; i < r; ++i) {
    const std::ptrdiff_t s = integerSqrt(r * r - i * i);
    circle.insert(circle.end(), {i + s * stride, i - s * stride, s * stride - i, -i - s * stride});
  }

  // Centres stay at least radius away from every edge, so each offset lands inside the rows x cols
  // area of the accumulator.
  for (int y = radius; y < rows - radius; ++y) {
    const unsigned char* input = in + static_cast<std::ptrdiff_t>(y) * inRowIncrement;
    unsigned short* centreRow = accumulator + y * stride;
    for (int x = radius; x < cols - radius; ++x) {
      // Each centre adds its input value to every point on its circle; counts above 65535 wrap
      // around.
      const unsigned short vote = input[x];
      for (const std::ptrdiff_t offset : circle)
        centreRow[x + offset] = static_cast<unsigned short>(centreRow[x + offset] + vote);
    }
  }
}

}  // extern "C"
