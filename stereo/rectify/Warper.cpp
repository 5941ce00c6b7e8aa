/*
 * Builds and applies a lookup-table warp. build samples the map once per output pixel and stores
 * the nearest source pixel as a linear offset into a buffer with the given row increment. It then
 * records, per table row, the span of source rows its offsets touch. The warp calls check that a
 * destination view and source buffer fit the table, then copy the source element at each offset
 * row by row. The low-pass variant box-filters the raw image only as far down as each output row
 * needs and warps from the filtered image.
 */
#include "rectify/Warper.h"

#include <algorithm>
#include <cmath>

#include "filter/BoxFilter.h"
#include "simd/SimdDetector.h"
#include "stelox_kernels.h"

// Percentages outside 0 to 99 become 0: 150 and -5 give no shift, while 50 stays a half-pixel
// shift.
int validShiftPercent(int shiftPercent)
{
  return (shiftPercent < 0 || shiftPercent > 99) ? 0 : shiftPercent;
}

Warper::Warper() = default;

Warper::~Warper() = default;

Warper* Warper::clone() const
{
  return new Warper(*this);
}

void Warper::setGeometry(int sourceRows, int sourceCols, int sourceRowIncrement, const ImageROI& roi,
                         int rowShiftPercent, int colShiftPercent, int kernelSize)
{
  m_sourceRows = sourceRows;
  m_sourceCols = sourceCols;
  m_sourceRowIncrement = sourceRowIncrement;
  m_sourceRoi = roi;
  m_rowShiftPercent = validShiftPercent(rowShiftPercent);
  m_colShiftPercent = validShiftPercent(colShiftPercent);
  m_kind = 0;
  m_kernelSize = kernelSize;
  // Half the kernel rounded down: size 5 gives 2, size 4 gives 1.
  m_halfKernelSize = (kernelSize - 1) / 2;
}

bool Warper::build(const WarpMapFunc& map, int sourceRows, int sourceCols, int sourceRowIncrement, int outRows,
                   int outCols, int rowShiftPercent, int colShiftPercent, int kernelSize)
{
  // Rejects empty images and a row increment shorter than a row, which would make the offsets of
  // neighbouring rows overlap.
  if (sourceRows < 1 || sourceCols < 1 || sourceRowIncrement < sourceCols || outRows < 1 || outCols < 1)
    return false;
  setGeometry(sourceRows, sourceCols, sourceRowIncrement, {0, 0, sourceRows, sourceCols}, rowShiftPercent,
              colShiftPercent, kernelSize);
  m_offsets = Image<int>(outRows, outCols);
  const float rowShift = m_rowShiftPercent / 100.0f;
  const float colShift = m_colShiftPercent / 100.0f;
  // Nearest source pixel, clamped to the image (NaN counts as below it).
  const auto nearest = [](float x, int size) {
    if (!(x >= 0.0f))
      return 0;
    if (x > static_cast<float>(size - 1))
      return size - 1;
    return static_cast<int>(std::floor(x + 0.5f));
  };
  for (int i = 0; i < outRows; ++i) {
    int* offsets = m_offsets[i].data();
    for (int j = 0; j < outCols; ++j) {
      float r = 0.0f;
      float c = 0.0f;
      // The map's input is a destination pixel, so the source size goes first and the output size
      // last. The shift moves the sample point up and left by that percent of a pixel.
      map.map(r, c, sourceRows, sourceCols, static_cast<float>(i) - rowShift, static_cast<float>(j) - colShift, outRows,
              outCols);
      // Example: r = 10.4 and c = 3.6 with increment 640 give 10 * 640 + 4 = 6404; offsets are
      // never negative.
      offsets[j] = nearest(r, sourceRows) * sourceRowIncrement + nearest(c, sourceCols);
    }
  }
  // The row spans must be rebuilt after every change to the table.
  initRange();
  return true;
}

void Warper::computeRange(int extraRows)
{
  const int rows = m_offsets.nRows();
  const int cols = m_offsets.nCols();
  m_rowRange = Image<int>(2, rows);
  int* lowest = m_rowRange[0].data();
  int* highest = m_rowRange[1].data();
  for (int i = 0; i < rows; ++i) {
    const int* offsets = m_offsets[i].data();
    int low = offsets[0];
    int high = offsets[0];
    for (int j = 1; j < cols; ++j) {
      low = std::min(low, offsets[j]);
      high = std::max(high, offsets[j]);
    }
    // Offsets are non-negative, so division truncates to the source row: offsets 6404 to 7050 with
    // increment 640 span rows 10 to 11.
    lowest[i] = low / m_sourceRowIncrement;
    highest[i] = high / m_sourceRowIncrement + extraRows;
  }
}

void Warper::initRange()
{
  computeRange(0);
}

KernelType Warper::kernelType() const
{
  return KernelTypeBilinear;
}

bool Warper::matches(int outRows, int outCols, int sourceRows, int sourceCols, int sourceRowIncrement,
                     const ImageROI& roi, int rowShiftPercent, int colShiftPercent, KernelType kind,
                     int kernelSize) const
{
  // Kinds are compared only as bilinear or not, so two non-bilinear kinds count as equal.
  return m_offsets.nRows() == outRows && m_offsets.nCols() == outCols && m_sourceRows == sourceRows &&
         m_sourceCols == sourceCols && m_sourceRowIncrement == sourceRowIncrement && m_sourceRoi == roi &&
         m_rowShiftPercent == rowShiftPercent && m_colShiftPercent == colShiftPercent &&
         (kind == KernelTypeBilinear) == (kernelType() == KernelTypeBilinear) && m_kernelSize == kernelSize;
}

template <typename T>
bool Warper::fits(const Image<T>& out, const Image<T>& raw) const
{
  const ImageDim origin = out.offset();
  // The destination may be a view whose offset places it inside the table; the source must share
  // the table's row increment and be at least as large.
  return origin.rows >= 0 && origin.cols >= 0 && origin.rows + out.nRows() <= m_offsets.nRows() &&
         origin.cols + out.nCols() <= m_offsets.nCols() && raw.nRowInc() == m_sourceRowIncrement &&
         raw.nRows() >= m_sourceRows && raw.nCols() >= m_sourceCols;
}

template <typename T>
bool Warper::warpImage(Image<T>& out, const Image<T>& raw) const
{
  if (!fits(out, raw))
    return false;
  const ImageDim origin = out.offset();
  // Each view row reads table row origin.rows + i from column origin.cols, with offsets counted
  // from the start of raw's buffer.
  for (int i = 0; i < out.nRows(); ++i)
    warp(out[i].data(), raw.bufferconstptr(), origin.rows + i, origin.cols, out.nCols());
  return true;
}

bool Warper::warp(Image<unsigned char>& out, const Image<unsigned char>& raw) const
{
  return warpImage(out, raw);
}

bool Warper::warp(Image<unsigned short>& out, const Image<unsigned short>& raw) const
{
  return warpImage(out, raw);
}

bool Warper::warp(Image<Pixel8x4>& out, const Image<Pixel8x4>& raw) const
{
  return warpImage(out, raw);
}

namespace {

template <typename T>
void nearestRow(T* out, const T* raw, const int* offsets, int count)
{
  for (int k = 0; k < count; ++k)
    out[k] = raw[offsets[k]];
}

}  // namespace

void Warper::warp(unsigned char* out, const unsigned char* raw, int tableRow, int tableCol, int count) const
{
  nearestRow(out, raw, m_offsets[tableRow].data() + tableCol, count);
}

void Warper::warp(unsigned short* out, const unsigned short* raw, int tableRow, int tableCol, int count) const
{
  nearestRow(out, raw, m_offsets[tableRow].data() + tableCol, count);
}

void Warper::warp(Pixel8x4* out, const Pixel8x4* raw, int tableRow, int tableCol, int count) const
{
  nearestRow(out, raw, m_offsets[tableRow].data() + tableCol, count);
}

bool Warper::warp(Image<unsigned char>& out, const Image<unsigned char>& raw, Image<unsigned char>& filtered,
                  Image<unsigned char>& filteredValid, Image<unsigned short>& columnSums, BoxFilter& boxFilter,
                  int scale, int maskRows, int maskCols) const
{
  const int rawRows = raw.nRows();
  const int rawCols = raw.nCols();
  const int validRows = rawRows - maskRows + 1;
  const int validCols = rawCols - maskCols + 1;
  // The mask area must be 2 to maxLowpassArea, and filtered must match raw. filteredValid covers
  // the positions the whole mask fits, and the destination is checked against filtered.
  if (maskRows < 1 || maskCols < 1 || maskRows * maskCols < 2 || maskRows * maskCols > maxLowpassArea ||
      validRows < 1 || validCols < 1 || !fits(out, filtered) || filtered.nRows() != rawRows ||
      filtered.nCols() != rawCols || filteredValid.nRows() != validRows || filteredValid.nCols() != validCols ||
      columnSums.nRows() < validRows || columnSums.nCols() < validCols)
    return false;

  const bool sse2 = SimdDetector().sse2Detected();
  // A 5-row mask gives below 2, clearedTop 2 and clearedBottomStart rawRows - 2; a 4-row mask
  // gives 1, 2 and rawRows - 1.
  const int below = maskRows - 1 - maskRows / 2;
  const int clearedTop = maskRows / 2;
  const int clearedBottomStart = rawRows - (maskRows - 1) / 2;
  const int* highestRow = m_rowRange[1].data();
  const ImageDim origin = out.offset();
  int next = 0;
  for (int i = 0; i < out.nRows(); ++i) {
    const int tableRow = origin.rows + i;
    // Filter just as far down as this output row's lowest source row needs.
    while (next - below <= highestRow[tableRow] && next < rawRows) {
      const int completed = boxFilter.add(raw[next], rawCols, sse2);
      Row<unsigned char> row = filtered[next];
      // Bands the mask cannot centre on are zeroed: whole rows at top and bottom, and on other
      // rows maskCols / 2 columns at the left and (maskCols - 1) / 2 at the right.
      if (next < clearedTop || next >= clearedBottomStart) {
        std::fill(row.data(), row.data() + rawCols, 0);
      } else {
        std::fill(row.data(), row.data() + maskCols / 2, 0);
        std::fill(row.data() + rawCols - (maskCols - 1) / 2, row.data() + rawCols, 0);
      }
      // A non-negative result names the valid row whose column sums are complete; those sums are
      // scaled and packed into filteredValid.
      if (completed >= 0)
        row_pack_op(filteredValid[completed].data(), validCols,
                    reinterpret_cast<const short*>(columnSums[completed].data()), scale);
      ++next;
    }
    warp(out[i].data(), filtered.bufferconstptr(), tableRow, origin.cols, out.nCols());
  }
  return true;
}
