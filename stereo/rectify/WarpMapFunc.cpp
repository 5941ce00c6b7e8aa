/*
 * Evaluates a warp map. A destination pixel is normalised to [0, 1] by its centre, shifted by the
 * destination adjustment and clamped. It is then passed to the row and column splines, shifted by
 * the source adjustment, clamped again and scaled to source pixel coordinates. The pixel form
 * always goes through the normalised form, and the adjustments can be changed after construction
 * without touching the splines.
 */
#include "rectify/WarpMapFunc.h"

namespace {

// NaN passes through unchanged; the splines evaluate it to 0.
float clampUnit(float x)
{
  if (x < 0.0f)
    return 0.0f;
  if (x > 1.0f)
    return 1.0f;
  return x;
}

}  // namespace

// The focal lengths come Y first and the adjustments X first; every argument is a double, so a
// swapped pair still compiles.
WarpMapFunc::WarpMapFunc(const WarpSpline& rowSpline, const WarpSpline& colSpline, double focalLengthY,
                         double focalLengthX, double sourceAdjustmentX, double sourceAdjustmentY,
                         double destinationAdjustmentX, double destinationAdjustmentY)
    : m_colSpline(colSpline),
      m_rowSpline(rowSpline),
      m_focalLengthY(focalLengthY),
      m_focalLengthX(focalLengthX),
      m_sourceAdjustmentX(sourceAdjustmentX),
      m_sourceAdjustmentY(sourceAdjustmentY),
      m_destinationAdjustmentX(destinationAdjustmentX),
      m_destinationAdjustmentY(destinationAdjustmentY)
{}

WarpMapFunc* WarpMapFunc::clone() const
{
  return new WarpMapFunc(*this);
}

WarpMapFunc::~WarpMapFunc() = default;

// Builds a temporary and copy-assigns it, so no argument is checked and the result is always true.
bool WarpMapFunc::init(const WarpSpline& rowSpline, const WarpSpline& colSpline, double focalLengthY,
                       double focalLengthX, double sourceAdjustmentX, double sourceAdjustmentY,
                       double destinationAdjustmentX, double destinationAdjustmentY)
{
  *this = WarpMapFunc(rowSpline, colSpline, focalLengthY, focalLengthX, sourceAdjustmentX, sourceAdjustmentY,
                      destinationAdjustmentX, destinationAdjustmentY);
  return true;
}

void WarpMapFunc::map(float& outRow, float& outCol, float inRow, float inCol) const
{
  // The adjustments are narrowed to float before the subtraction, and the clamped value is widened
  // for the splines; e.g. inRow 0.30 with destination Y 0.01 gives u = 0.29.
  const double u = clampUnit(inRow - static_cast<float>(m_destinationAdjustmentY));
  const double v = clampUnit(inCol - static_cast<float>(m_destinationAdjustmentX));
  outRow = clampUnit(static_cast<float>(m_rowSpline(u, v)) + static_cast<float>(m_sourceAdjustmentY));
  outCol = clampUnit(static_cast<float>(m_colSpline(u, v)) + static_cast<float>(m_sourceAdjustmentX));
}

void WarpMapFunc::map(float& outRow, float& outCol, int outRows, int outCols, float inRow, float inCol, int inRows,
                      int inCols) const
{
  float row = 0.0f;
  float col = 0.0f;
  // Pixel centres: with 480 input rows, row 239.5 becomes 240 / 480 = 0.5; a normalised 0.5 with
  // 960 output rows comes back as 960 * 0.5 - 0.5 = 479.5.
  map(row, col, (inRow + 0.5f) / static_cast<float>(inRows), (inCol + 0.5f) / static_cast<float>(inCols));
  outRow = static_cast<float>(outRows) * row - 0.5f;
  outCol = static_cast<float>(outCols) * col - 0.5f;
}

void WarpMapFunc::setSourceAdjustment(double x, double y)
{
  m_sourceAdjustmentX = x;
  m_sourceAdjustmentY = y;
}

void WarpMapFunc::setDestinationAdjustment(double x, double y)
{
  m_destinationAdjustmentX = x;
  m_destinationAdjustmentY = y;
}

void WarpMapFunc::getSourceAdjustment(double* x, double* y) const
{
  *x = m_sourceAdjustmentX;
  *y = m_sourceAdjustmentY;
}

void WarpMapFunc::getDestinationAdjustment(double* x, double* y) const
{
  *x = m_destinationAdjustmentX;
  *y = m_destinationAdjustmentY;
}
