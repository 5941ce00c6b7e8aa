// Geometry of a stereo context: output, rectified and region arithmetic.
#include "context/ContextGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Only the far edges are tested; the callers reject a negative origin before calling this. For
// example, row 10 with 470 rows fits a 480-row image, since 480 <= 480.
bool fitsInside(const ImageROI& region, int rows, int cols)
{
  return region.row + region.rows <= rows && region.col + region.cols <= cols;
}

}  // namespace

// Only the normalised values are stored here. The pixel focal length and centre stay stale until
// computeDerivedGeometry runs through setResolution or rectificationOffGeometry.
void ContextGeometry::setIntrinsics(double focalLengthX, double focalLengthY, double imageCenterX, double imageCenterY)
{
  m_focalLengthX = focalLengthX;
  m_focalLengthY = focalLengthY;
  m_imageCenterX = imageCenterX;
  m_imageCenterY = imageCenterY;
}

void ContextGeometry::setCalibratedSensorRoi(const ImageROI& region)
{
  // A negative origin or an empty size switches the calibrated region off but leaves the source
  // size as it was.
  if (region.row < 0 || region.col < 0 || region.rows < 1 || region.cols < 1) {
    m_calibratedRoi = {0, 0, 0, 0};
    m_calibratedRoiOn = false;
    return;
  }
  m_calibratedRoi = region;
  m_calibratedRoiOn = true;
  // From here on, the source frame is the region's size. takeSourceSize and takePairGeometry keep
  // that size instead of the image's.
  m_sourceRows = region.rows;
  m_sourceCols = region.cols;
}

// Region-of-interest mode: the region is a window of the source frame and the
// output is that window rectified at rows x cols; the output therefore fills
// the whole rectified image (offset 0, 0) and the derived centre is that of
// the window. An empty region is refused (SteloxErrorInvalidRoi) instead of
// dividing by zero.
SteloxError ContextGeometry::setResolution(int rows, int cols)
{
  if (rows < 1 || cols < 1)
    return SteloxErrorInvalidResolution;
  if (cols > kMaxOutputCols)
    return SteloxErrorTooManyOutputColumns;
  // The rectified image grows in one direction to match the calibration aspect fy/fx, and the
  // output is centred in it. With aspect 1.5 and 480 x 640 requested, 1.5 > 1.333, so the
  // rectified image is 480 x 720 with a column offset of 40. With aspect 1.0 it becomes 640 x 640
  // with a row offset of 80.
  if (!m_roiOn) {
    const double aspect = m_focalLengthY / m_focalLengthX;
    double rectifiedRows = rows;
    double rectifiedCols = cols;
    if (aspect > static_cast<double>(cols) / rows)
      rectifiedCols = std::floor(aspect * rows + 0.5);
    else
      rectifiedRows = std::floor(cols / aspect + 0.5);
    // The negated test also catches zero focal lengths. The aspect then becomes infinite or NaN,
    // and so does one rectified side.
    if (!(rectifiedRows <= kMaxRectifiedSide && rectifiedCols <= kMaxRectifiedSide))
      return SteloxErrorInvalidResolution;
    m_rectifiedRows = static_cast<int>(rectifiedRows);
    m_rectifiedCols = static_cast<int>(rectifiedCols);
    // Truncation puts an odd extra pixel on the far side. For example, 721 - 640 = 81 gives an
    // offset of 40.
    m_offsetRow = static_cast<int>((m_rectifiedRows - rows) * 0.5);
    m_offsetCol = static_cast<int>((m_rectifiedCols - cols) * 0.5);
    m_outputRows = rows;
    m_outputCols = cols;
    computeDerivedGeometry();
    return SteloxErrorOk;
  }
  // The stored region is the divisor of m_scale.
  if (m_roi.rows < 1 || m_roi.cols < 1)
    return SteloxErrorInvalidRoi;
  if (rows > kMaxRectifiedSide)
    return SteloxErrorInvalidResolution;
  m_rectifiedRows = rows;
  m_rectifiedCols = cols;
  m_offsetRow = 0;
  m_offsetCol = 0;
  m_outputRows = rows;
  m_outputCols = cols;
  // One scale serves both axes. For example, a 320-column region with 640 output columns gives
  // 2.0. A region whose aspect differs from the output's is caught later by checkResolutions.
  m_scale = static_cast<float>(cols) / static_cast<float>(m_roi.cols);
  computeDerivedGeometry();
  return SteloxErrorOk;
}

// A centre in pixels is the size times the normalised centre minus 0.5. For example, 480 rows at
// 0.5 gives 239.5.
void ContextGeometry::computeDerivedGeometry()
{
  if (!m_roiOn) {
    m_imageCenterRow = m_rectifiedRows * m_imageCenterY - 0.5;
    m_imageCenterCol = m_rectifiedCols * m_imageCenterX - 0.5;
    m_focalLength = static_cast<float>(m_rectifiedCols) * static_cast<float>(m_focalLengthX);
    return;
  }
  // In region mode, the focal length and centre come from the whole scaled frame and are then
  // shifted by the window origin. For a 480 x 640 source at scale 2, the frame is 960 x 1280 and
  // the centre column is 639.5. A window at column 200 moves it to 439.5.
  const ImageDim frame = rectifierFrameSize();
  const ImageROI window = windowInFrame();
  m_imageCenterRow = frame.rows * m_imageCenterY - 0.5 - window.row;
  m_imageCenterCol = frame.cols * m_imageCenterX - 0.5 - window.col;
  m_focalLength = static_cast<float>(frame.cols) * static_cast<float>(m_focalLengthX);
}

// While a calibrated region is on, the size given here is checked but not kept.
SteloxError ContextGeometry::setSourceResolution(int rows, int cols)
{
  if (rows <= 0 || cols <= 0)
    return SteloxErrorInvalidSourceResolution;
  takeSourceSize(rows, cols);
  return SteloxErrorOk;
}

void ContextGeometry::takeSourceSize(int rows, int cols)
{
  // Without a calibrated region the whole image becomes the region, but the flag stays off, so the
  // next size replaces it.
  if (!m_calibratedRoiOn)
    m_calibratedRoi = {0, 0, rows, cols};
  m_sourceRows = m_calibratedRoi.rows;
  m_sourceCols = m_calibratedRoi.cols;
}

// The region is not checked against the source here, and the mode is not switched on.
// checkResolutions tests the fit.
SteloxError ContextGeometry::setRoi(const SteloxROI& roi)
{
  if (roi.row < 0 || roi.col < 0 || roi.rows < 1 || roi.cols < 1)
    return SteloxErrorInvalidSetting;
  m_roi = roi;
  return SteloxErrorOk;
}

// The results are refused (SteloxErrorInvalidResolution) when they would not
// fit an int or be positive.
SteloxError ContextGeometry::getOptimalNumRows(int cols, int& rows) const
{
  // This inverts setResolution's aspect rule, so the rectified image needs no growth. For example,
  // fx 1.0, fy 1.5 and 720 columns give 480 rows, which yields a 480 x 720 rectified image with no
  // offset.
  const double value = cols * m_focalLengthX / m_focalLengthY + 0.5;
  if (!(value >= 1.0 && value < 2147483647.0))
    return SteloxErrorInvalidResolution;
  rows = static_cast<int>(value);
  return SteloxErrorOk;
}

SteloxError ContextGeometry::getOptimalNumColumns(int rows, int& cols) const
{
  const double value = rows * m_focalLengthY / m_focalLengthX + 0.5;
  if (!(value >= 1.0 && value < 2147483647.0))
    return SteloxErrorInvalidResolution;
  cols = static_cast<int>(value);
  return SteloxErrorOk;
}

SteloxError ContextGeometry::checkResolutions() const
{
  if (m_sourceRows <= 0 || m_sourceCols <= 0)
    return SteloxErrorInvalidSourceResolution;
  if (m_rectifiedRows <= 0 || m_rectifiedCols <= 0)
    return SteloxErrorInvalidResolution;
  if (!m_roiOn)
    return SteloxErrorOk;
  if (m_roi.row < 0 || m_roi.col < 0 || m_roi.rows < 1 || m_roi.cols < 1)
    return SteloxErrorInvalidRoi;
  const ImageROI region = {m_roi.row, m_roi.col, m_roi.rows, m_roi.cols};
  if (!fitsInside(region, m_sourceRows, m_sourceCols))
    return SteloxErrorInvalidRoi;
  // Cross-multiplying in 64 bits keeps the aspect test exact. For example, a 240 x 320 region with
  // a 480 x 640 output gives 480 x 320 = 640 x 240.
  if (static_cast<long long>(m_rectifiedRows) * m_roi.cols != static_cast<long long>(m_rectifiedCols) * m_roi.rows)
    return SteloxErrorRoiAspectRatioMismatch;
  // The frame is the whole source scaled by m_scale, so a large source under a large scale can
  // exceed the limit even when the output is small.
  const ImageDim frame = rectifierFrameSize();
  if (frame.rows > kMaxRectifiedSide || frame.cols > kMaxRectifiedSide)
    return SteloxErrorInvalidResolution;
  return SteloxErrorOk;
}

// For example, 960 source rows with 400 rectified rows gives 400 < 480, so low-pass filtering is
// needed.
bool ContextGeometry::needsLowpass() const
{
  const int referenceRows = m_roiOn ? m_roi.rows : m_sourceRows;
  const int referenceCols = m_roiOn ? m_roi.cols : m_sourceCols;
  return m_rectifiedRows < 0.5 * referenceRows || m_rectifiedCols < 0.5 * referenceCols;
}

ImageDim ContextGeometry::rectifierFrameSize() const
{
  if (!m_roiOn)
    return {m_rectifiedRows, m_rectifiedCols};
  return {static_cast<int>(std::lround(m_scale * static_cast<double>(m_sourceRows))),
          static_cast<int>(std::lround(m_scale * static_cast<double>(m_sourceCols)))};
}

// The region scaled like the frame, moved inside it where rounding would let
// it reach past the edge.
ImageROI ContextGeometry::windowInFrame() const
{
  if (!m_roiOn)
    return {0, 0, m_rectifiedRows, m_rectifiedCols};
  // The window origin is scaled like the frame, then clamped to 0 .. frame minus rectified size.
  // For example, a column that rounds to 641 in a 1280-wide frame with 640 rectified columns is
  // clamped to 640.
  const ImageDim frame = rectifierFrameSize();
  const int row = static_cast<int>(std::lround(m_scale * static_cast<double>(m_roi.row)));
  const int col = static_cast<int>(std::lround(m_scale * static_cast<double>(m_roi.col)));
  return {std::max(0, std::min(row, frame.rows - m_rectifiedRows)),
          std::max(0, std::min(col, frame.cols - m_rectifiedCols)), m_rectifiedRows, m_rectifiedCols};
}

SteloxError ContextGeometry::takePairGeometry(int rightRows, int rightCols)
{
  // The calibrated region must lie in the right image. Otherwise the whole image is used, replaced
  // on each pair because the flag stays off.
  if (m_calibratedRoiOn) {
    if (!fitsInside(m_calibratedRoi, rightRows, rightCols))
      return SteloxErrorCalibratedAreaOutsideInput;
  } else {
    m_calibratedRoi = {0, 0, rightRows, rightCols};
  }
  m_sourceRows = m_calibratedRoi.rows;
  m_sourceCols = m_calibratedRoi.cols;
  return SteloxErrorOk;
}

SteloxError ContextGeometry::rectificationOffGeometry()
{
  // In region mode the geometry from setResolution stays, and only its size must equal the
  // region's.
  if (m_roiOn) {
    if (m_rectifiedRows != m_roi.rows || m_rectifiedCols != m_roi.cols)
      return SteloxErrorRectifyOffRoiOutputDiffer;
    return SteloxErrorOk;
  }
  if (m_sourceRows > kMaxRectifiedSide || m_sourceCols > kMaxRectifiedSide)
    return SteloxErrorInvalidResolution;
  m_rectifiedRows = m_sourceRows;
  m_rectifiedCols = m_sourceCols;
  m_offsetRow = 0;
  m_offsetCol = 0;
  m_outputRows = m_sourceRows;
  m_outputCols = m_sourceCols;
  computeDerivedGeometry();
  return SteloxErrorOk;
}

// In region-of-interest mode the output is the whole rectified image and the
// derived centre is already relative to the region, so positions carry no
// offset there (the same window the disparity image is handed out in).
ImageDim ContextGeometry::outputWindowOffset() const
{
  if (m_roiOn)
    return {0, 0};
  return {m_offsetRow, m_offsetCol};
}

// For example, a centre column of 359.5 in a 720-wide rectified image with a column offset of 40
// gives 319.5 in output pixels.
void ContextGeometry::getImageCenter(float& row, float& col) const
{
  const ImageDim offset = outputWindowOffset();
  row = static_cast<float>(m_imageCenterRow - offset.rows);
  col = static_cast<float>(m_imageCenterCol - offset.cols);
}

// The intrinsics, baseline, calibrated region and derived focal length and centre are not copied,
// so they keep this object's values.
void ContextGeometry::copyOutputGeometryFrom(const ContextGeometry& other)
{
  m_outputRows = other.m_outputRows;
  m_outputCols = other.m_outputCols;
  m_rectifiedRows = other.m_rectifiedRows;
  m_rectifiedCols = other.m_rectifiedCols;
  m_offsetRow = other.m_offsetRow;
  m_offsetCol = other.m_offsetCol;
  m_sourceRows = other.m_sourceRows;
  m_sourceCols = other.m_sourceCols;
  m_roi = other.m_roi;
  m_roiOn = other.m_roiOn;
  m_scale = other.m_scale;
}
