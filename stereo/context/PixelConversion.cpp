// Single-pixel conversion between raw (calibrated sensor region) and output
// coordinates through a lens's rectifier.
#include "context/FramePipeline.h"
#include "context/SteloxHelper.h"
#include "rectify/Rectifier.h"

// The checks both pixel conversions make before they use a lens's rectifier,
// in the order the interface reports them.
SteloxError FramePipeline::pixelRectifier(const ContextGeometry& geometry, int lens,
                                          std::shared_ptr<Rectifier>& rectifier) const
{
  const ImageDim source = geometry.sourceSize();
  // The source size is checked before the lens, so a context without a source reports
  // SteloxErrorInvalidSourceResolution even for an unknown camera.
  if (source.rows <= 0 || source.cols <= 0)
    return SteloxErrorInvalidSourceResolution;
  if (lens == InvalidLensIndex)
    return SteloxErrorInvalidCamera;
  if (!geometry.hasRectifiedSize())
    return SteloxErrorInvalidResolution;
  rectifier = getLensRectifier(lens);
  // A lens with no rectifier means the context was never set up for it.
  if (!rectifier)
    return SteloxErrorInvalidContext;
  // A rectifier that failed to build reports its own construction error, translated into the
  // interface's error set.
  if (const RectifyError built = rectifier->getConstructionResult())
    return SteloxHelper::rectifyToSteloxError(built);
  return SteloxErrorOk;
}

// In region-of-interest mode the points go through the whole rectified frame
// and its window; points outside the output are refused
// (SteloxErrorInvalidCoordinates).
SteloxError FramePipeline::rectifyPixel(const ContextGeometry& geometry, int lens, float row, float col, float& rectRow,
                                        float& rectCol) const
{
  std::shared_ptr<Rectifier> rectifier;
  if (const SteloxError ready = pixelRectifier(geometry, lens, rectifier))
    return ready;
  const ImageDim source = geometry.sourceSize();
  const ImageDim rectified = geometry.getRectifiedSize();
  float r = 0.0f;
  float c = 0.0f;
  if (!geometry.getRoiOn()) {
    // Without a region of interest, the point is mapped into the whole rectified image.
    const RectifyError result =
        rectifier->rectifyPixel(row, col, source.rows, source.cols, &r, &c, rectified.rows, rectified.cols);
    if (result != RectifyErrorOk)
      return SteloxHelper::rectifyToSteloxError(result);
    const ImageDim offset = geometry.getOutputOffset();
    // The output offset is subtracted without a range check, so the result may lie outside the
    // output. For offset (10, 20), rectified (15.5, 30) becomes (5.5, 10).
    rectRow = r - offset.rows;
    rectCol = c - offset.cols;
    return SteloxErrorOk;
  }
  if (const SteloxError result = geometry.checkResolutions())
    return result;
  const ImageDim frame = geometry.rectifierFrameSize();
  const ImageROI window = geometry.windowInFrame();
  const RectifyError result =
      rectifier->rectifyPixel(row, col, source.rows, source.cols, &r, &c, frame.rows, frame.cols);
  if (result != RectifyErrorOk)
    return SteloxHelper::rectifyToSteloxError(result);
  // For a window at (100, 200), a frame point (150, 260) becomes (50, 60) in output coordinates.
  r -= window.row;
  c -= window.col;
  // The negated form also refuses NaN, for which every comparison is false.
  if (!(r >= 0.0f && r <= geometry.outputRows() - 1 && c >= 0.0f && c <= geometry.outputCols() - 1))
    return SteloxErrorInvalidCoordinates;
  rectRow = r;
  rectCol = c;
  return SteloxErrorOk;
}

SteloxError FramePipeline::unrectifyPixel(const ContextGeometry& geometry, int lens, float rectRow, float rectCol,
                                          float& row, float& col) const
{
  std::shared_ptr<Rectifier> rectifier;
  if (const SteloxError ready = pixelRectifier(geometry, lens, rectifier))
    return ready;
  const ImageDim source = geometry.sourceSize();
  const ImageDim rectified = geometry.getRectifiedSize();
  float r = rectRow;
  float c = rectCol;
  int frameRows = rectified.rows;
  int frameCols = rectified.cols;
  if (!geometry.getRoiOn()) {
    const ImageDim offset = geometry.getOutputOffset();
    // This is the inverse of rectifyPixel without a region of interest: the output offset is added
    // back before unrectifying.
    r += offset.rows;
    c += offset.cols;
  } else {
    if (const SteloxError result = geometry.checkResolutions())
      return result;
    // In region-of-interest mode the point is checked against the rectified size before the
    // window's position is added.
    if (!(r >= 0.0f && r <= rectified.rows - 1 && c >= 0.0f && c <= rectified.cols - 1))
      return SteloxErrorInvalidCoordinates;
    const ImageDim frame = geometry.rectifierFrameSize();
    const ImageROI window = geometry.windowInFrame();
    r += window.row;
    c += window.col;
    frameRows = frame.rows;
    frameCols = frame.cols;
  }
  float rawRow = 0.0f;
  float rawCol = 0.0f;
  // Points inside the frame are unrectified directly, while points outside, such as those pushed
  // beyond the frame by the offset, go to the rectifier's search variant.
  const bool inside = r >= 0.0f && r <= frameRows - 1 && c >= 0.0f && c <= frameCols - 1;
  const RectifyError result =
      inside ? rectifier->unrectifyPixel(r, c, frameRows, frameCols, &rawRow, &rawCol, source.rows, source.cols)
             : rectifier->searchUnrectifyPixel(r, c, frameRows, frameCols, &rawRow, &rawCol, source.rows, source.cols);
  if (result != RectifyErrorOk)
    return SteloxHelper::rectifyToSteloxError(result);
  // The outputs are written only on success, so a failed call leaves the caller's row and column
  // unchanged.
  row = rawRow;
  col = rawCol;
  return SteloxErrorOk;
}
