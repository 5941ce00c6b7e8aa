/*
 * Forwards every Rectifier call to a RectifierImpl made from the lens data and held by shared_ptr.
 * Copies of a Rectifier therefore share its maps, adjustments, scratch images and table cache. The
 * image calls pack their four region arguments into an ImageROI in row, col, rows, cols order and
 * pass the rest unchanged. Unusable lens data is reported through getConstructionResult and
 * through the result of each impl call, not by the constructor.
 */
#include "rectify/Rectifier.h"

#include "rectify/RectifierImpl.h"

// 0.0 is also what RectifierImpl::clear() leaves in both focal lengths when construction fails
// after the maps were made.
const double Rectifier::sdInvalidFocalLength = 0.0;

// The impl checks the warp data and sets the construction result; nothing is validated here.
Rectifier::Rectifier(const RectifyLensData& lensData) : m_impl(std::make_shared<RectifierImpl>(lensData))
{}

Rectifier::~Rectifier() = default;

RectifyError Rectifier::getConstructionResult() const
{
  return m_impl->getConstructionResult();
}

double Rectifier::getFocalLengthX() const
{
  return m_impl->focalLengthX();
}

double Rectifier::getFocalLengthY() const
{
  return m_impl->focalLengthY();
}

// Both axes come from the same fields the single-axis getters read.
void Rectifier::getFocalLength(double& x, double& y) const
{
  x = m_impl->focalLengthX();
  y = m_impl->focalLengthY();
}

double Rectifier::getCurrentFocalLengthX() const
{
  return m_impl->currentFocalLengthX();
}

double Rectifier::getCurrentFocalLengthY() const
{
  return m_impl->currentFocalLengthY();
}

void Rectifier::getCurrentFocalLength(double& x, double& y) const
{
  x = m_impl->currentFocalLengthX();
  y = m_impl->currentFocalLengthY();
}

// x and y must point to writable doubles; the impl stores through both.
void Rectifier::getRectifiedAdjustment(double* x, double* y) const
{
  m_impl->getRectifiedAdjustment(x, y);
}

void Rectifier::getRawAdjustment(double* x, double* y) const
{
  m_impl->getRawAdjustment(x, y);
}

// The impl runs the low-pass path with fixed 1 x 1 factors, which is a direct table warp of raw.
RectifyError Rectifier::rectify(int outCols, int outRows, unsigned char* out, int rawCols, int rawRows,
                                int rawRowIncrement, const unsigned char* raw, int roiRow, int roiCol, int roiRows,
                                int roiCols, int rowShiftPercent, int colShiftPercent, KernelType kind, int kernelSize)
{
  return m_impl->rectify(outCols, outRows, out, rawCols, rawRows, rawRowIncrement, raw,
                         {roiRow, roiCol, roiRows, roiCols}, rowShiftPercent, colShiftPercent, kind, kernelSize);
}

// Factors of 0 ask the impl to choose them from the raw and output sizes.
RectifyError Rectifier::lowpassRectify(int outCols, int outRows, unsigned char* out, int rawCols, int rawRows,
                                       int rawRowIncrement, const unsigned char* raw, int roiRow, int roiCol,
                                       int roiRows, int roiCols, unsigned rowFactor, unsigned colFactor,
                                       int rowShiftPercent, int colShiftPercent, KernelType kind, int kernelSize)
{
  return m_impl->lowpassRectify(outCols, outRows, out, rawCols, rawRows, rawRowIncrement, raw,
                                {roiRow, roiCol, roiRows, roiCols}, rowFactor, colFactor, rowShiftPercent,
                                colShiftPercent, kind, kernelSize);
}

// This form has no shift or kernel arguments. The impl uses zero shifts and a bilinear table of
// kernel size 5 for it.
RectifyError Rectifier::unpackLowpassRectify(int outCols, int outRows, void* out, int rawCols, int rawRows,
                                             int rawRowIncrementBytes, const void* raw, int roiRow, int roiCol,
                                             int roiRows, int roiCols, unsigned rowFactor, unsigned colFactor)
{
  return m_impl->unpackLowpassRectify(outCols, outRows, out, rawCols, rawRows, rawRowIncrementBytes, raw,
                                      {roiRow, roiCol, roiRows, roiCols}, rowFactor, colFactor);
}

// The three planes are rectified one after another with one cached table. A failing plane ends the
// call and leaves the earlier planes already written.
RectifyError Rectifier::unpackLowpassRectify(int outCols, int outRows, unsigned char* outPlane0,
                                             unsigned char* outPlane1, unsigned char* outPlane2, int rawCols,
                                             int rawRows, int rawRowIncrementBytes, const void* raw, int roiRow,
                                             int roiCol, int roiRows, int roiCols, unsigned rowFactor,
                                             unsigned colFactor, int rowShiftPercent, int colShiftPercent,
                                             KernelType kind, int kernelSize)
{
  return m_impl->unpackLowpassRectify(outCols, outRows, outPlane0, outPlane1, outPlane2, rawCols, rawRows,
                                      rawRowIncrementBytes, raw, {roiRow, roiCol, roiRows, roiCols}, rowFactor,
                                      colFactor, rowShiftPercent, colShiftPercent, kind, kernelSize);
}

// The impl only checks the construction result; the raw-to-rectified map writes both outputs.
RectifyError Rectifier::rectifyPixel(float rawRow, float rawCol, int rawRows, int rawCols, float* rectRow,
                                     float* rectCol, int rectRows, int rectCols)
{
  return m_impl->rectifyPixel(rawRow, rawCol, rawRows, rawCols, rectRow, rectCol, rectRows, rectCols);
}

// The rectified-to-raw map is the same map the cached tables are built from.
RectifyError Rectifier::unrectifyPixel(float rectRow, float rectCol, int rectRows, int rectCols, float* rawRow,
                                       float* rawCol, int rawRows, int rawCols)
{
  return m_impl->unrectifyPixel(rectRow, rectCol, rectRows, rectCols, rawRow, rawCol, rawRows, rawCols);
}

// Each pass maps points through the raw-to-rectified map. The outputs are rewritten on every pass,
// so they hold the last point tried.
RectifyError Rectifier::searchUnrectifyPixel(float rectRow, float rectCol, int rectRows, int rectCols, float* rawRow,
                                             float* rawCol, int rawRows, int rawCols)
{
  return m_impl->searchUnrectifyPixel(rectRow, rectCol, rectRows, rectCols, rawRow, rawCol, rawRows, rawCols);
}

// The table pointer is dropped. What remains is the cached entry, which a later image call with
// identical arguments finds instead of building.
RectifyError Rectifier::buildWarper(int outRows, int outCols, int rawRows, int rawCols, int rawRowIncrement, int roiRow,
                                    int roiCol, int roiRows, int roiCols, int rowShiftPercent, int colShiftPercent,
                                    KernelType kind, int kernelSize)
{
  Warper* warper = nullptr;
  return m_impl->getWarper(&warper, outRows, outCols, rawRows, rawCols, rawRowIncrement,
                           {roiRow, roiCol, roiRows, roiCols}, rowShiftPercent, colShiftPercent, kind, kernelSize);
}
