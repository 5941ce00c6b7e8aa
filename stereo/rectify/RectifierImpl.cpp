/*
 * Implements one lens's rectification. It holds two spline maps (rectified to raw, raw to
 * rectified), a cache of lookup tables keyed on every request argument, and the box low-pass
 * filtering that runs before a table warp. Image calls go through getWarper, which returns a
 * cached table or builds one from the rectified-to-raw map. They then warp either the raw image or
 * a filtered copy kept in member scratch images that persist between calls. Point calls run a map
 * directly, and searchUnrectifyPixel inverts the raw-to-rectified map by shrinking brackets. Every
 * public operation first returns a failed construction result, and the adjustment setters empty
 * the cache.
 */
#include "rectify/RectifierImpl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filter/BoxFilter.h"
#include "filter/ColourUnpack.h"
#include "stelox_kernels.h"

namespace {

// Knots are passed Y first, then X, with the coefficient count along axis 0. The cache size is the
// sensor's or 480 x 640, as chosen by the constructor.
WarpSpline splineOf(const WarpData& warp, int cacheRows, int cacheCols)
{
  return WarpSpline(warp.getYKnots()->data(), warp.getXKnots()->data(), warp.getCoefs()->data(), warp.getNumCoefs(0),
                    cacheRows, cacheCols);
}

// Ceiling division for positive values. 1280 raw over 640 out gives (1280 + 639) / 640 = 2; 1281
// raw gives 1920 / 640 = 3.
unsigned ceilDiv(int a, int b)
{
  return static_cast<unsigned>((a + b - 1) / b);
}

// Images with pixels, raw rows at least as long as the raw width.
bool validSizes(int outCols, int outRows, int rawCols, int rawRows, int rawRowIncrement)
{
  return outCols > 0 && outRows > 0 && rawCols > 0 && rawRows > 0 && rawRowIncrement >= rawCols;
}

}  // namespace

Rectifier::RectifierImpl::RectifierImpl(const RectifyLensData& d)
{
  // All four warp data sets must pass warpDataUsable. Otherwise the maps stay null and only the
  // result is set, which every operation checks before touching them.
  if (!warpDataUsable(d.rectifiedWarpData[0]) || !warpDataUsable(d.rectifiedWarpData[1]) ||
      !warpDataUsable(d.distortedWarpData[0]) || !warpDataUsable(d.distortedWarpData[1])) {
    m_constructionResult = RectifyErrorInvalidWarpData;
    return;
  }
  const bool sensorKnown = d.sensorRows > 0 && d.sensorCols > 0;
  // Without a sensor size from the lens data, the spline caches are sized 480 x 640.
  const int cacheRows = sensorKnown ? d.sensorRows : 480;
  const int cacheCols = sensorKnown ? d.sensorCols : 640;
  // The two maps take the raw and rectified adjustment pairs in opposite orders. This matches how
  // the setters update source and destination on each map.
  m_rectifiedToRaw = std::make_unique<WarpMapFunc>(splineOf(*d.rectifiedWarpData[1], cacheRows, cacheCols),
                                                   splineOf(*d.rectifiedWarpData[0], cacheRows, cacheCols),
                                                   d.focalLengthY, d.focalLengthX, d.rawAdjustmentX, d.rawAdjustmentY,
                                                   d.rectifiedAdjustmentX, d.rectifiedAdjustmentY);
  m_rawToRectified = std::make_unique<WarpMapFunc>(splineOf(*d.distortedWarpData[1], cacheRows, cacheCols),
                                                   splineOf(*d.distortedWarpData[0], cacheRows, cacheCols),
                                                   d.focalLengthY, d.focalLengthX, d.rectifiedAdjustmentX,
                                                   d.rectifiedAdjustmentY, d.rawAdjustmentX, d.rawAdjustmentY);
  // If the cache cannot be set up, clear() frees both maps and zeroes the stored values while
  // keeping the failure result.
  m_constructionResult = m_warpers.init();
  if (m_constructionResult != RectifyErrorOk) {
    clear();
    return;
  }
  // The cache builds every table from the rectified-to-raw map.
  m_warpers.setWarpFunc(m_rectifiedToRaw.get());
  m_focalLengthX = d.focalLengthX;
  m_focalLengthY = d.focalLengthY;
  m_rectifiedAdjustmentX = d.rectifiedAdjustmentX;
  m_rectifiedAdjustmentY = d.rectifiedAdjustmentY;
  m_rawAdjustmentX = d.rawAdjustmentX;
  m_rawAdjustmentY = d.rawAdjustmentY;
}

Rectifier::RectifierImpl::~RectifierImpl()
{
  clear();
}

void Rectifier::RectifierImpl::clear()
{
  // The cache's pointer to the map is dropped before the map is freed.
  m_warpers.setWarpFunc(nullptr);
  m_rectifiedToRaw.reset();
  m_rawToRectified.reset();
  m_focalLengthX = m_focalLengthY = 0.0;
  m_currentFocalLengthX = m_currentFocalLengthY = 0.0;
  m_rectifiedAdjustmentX = m_rectifiedAdjustmentY = 0.0;
  m_rawAdjustmentX = m_rawAdjustmentY = 0.0;
}

void Rectifier::RectifierImpl::getRectifiedAdjustment(double* x, double* y) const
{
  *x = m_rectifiedAdjustmentX;
  *y = m_rectifiedAdjustmentY;
}

void Rectifier::RectifierImpl::getRawAdjustment(double* x, double* y) const
{
  *x = m_rawAdjustmentX;
  *y = m_rawAdjustmentY;
}

// On success *out points at a table owned by the cache.
RectifyError Rectifier::RectifierImpl::getWarper(Warper** out, int outRows, int outCols, int rawRows, int rawCols,
                                                 int rawRowIncrement, const ImageROI& roi, int rowShiftPercent,
                                                 int colShiftPercent, KernelType kind, int kernelSize)
{
  if (m_constructionResult != RectifyErrorOk)
    return m_constructionResult;
  // Casting to unsigned sends negative shifts above 99, so -1 is rejected along with 100.
  if (static_cast<unsigned>(rowShiftPercent) > 99 || static_cast<unsigned>(colShiftPercent) > 99)
    return RectifyErrorInvalidShift;
  // A linear search for a table that matches every argument. Any difference, even in row increment
  // or kernel size, builds a new table.
  for (int i = 0; i < m_warpers.count(); ++i) {
    Warper* warper = m_warpers.at(i);
    if (warper->matches(outRows, outCols, rawRows, rawCols, rawRowIncrement, roi, rowShiftPercent, colShiftPercent,
                        kind, kernelSize)) {
      *out = warper;
      return RectifyErrorOk;
    }
  }
  // A full cache is grown before building; if it cannot grow, nothing is built.
  if (m_warpers.full() && !m_warpers.reallocate())
    return RectifyErrorReallocate;
  std::unique_ptr<Warper> built = m_warpers.buildWarper(outRows, outCols, rawRows, rawCols, rawRowIncrement, roi,
                                                        rowShiftPercent, colShiftPercent, kind, kernelSize);
  if (!built)
    return RectifyErrorBuildWarper;
  *out = m_warpers.append(std::move(built));
  return RectifyErrorOk;
}

void Rectifier::RectifierImpl::chooseFactors(unsigned& rowFactor, unsigned& colFactor, int rawRows, int rawCols,
                                             int outRows, int outCols)
{
  // A factor of 0 is chosen as ceil(raw / out) for its axis: 960 raw rows over 480 output rows
  // gives 2. Callers validate sizes first, since this divides by the output size.
  if (rowFactor == 0)
    rowFactor = ceilDiv(rawRows, outRows);
  if (colFactor == 0)
    colFactor = ceilDiv(rawCols, outCols);
  // Each factor is capped at half the raw size rounded up, and at least 1. Five raw rows allow 3;
  // one raw row allows 1.
  rowFactor = std::min(rowFactor, static_cast<unsigned>(std::max(1, (rawRows + 1) / 2)));
  colFactor = std::min(colFactor, static_cast<unsigned>(std::max(1, (rawCols + 1) / 2)));
  // The larger factor (rows on a tie) is trimmed until the area fits. With a limit of 128, 16 x 12
  // steps down through 12 x 12 and 11 x 12 to 11 x 11.
  while (rowFactor * colFactor > static_cast<unsigned>(Warper::maxLowpassArea)) {
    if (rowFactor >= colFactor)
      --rowFactor;
    else
      --colFactor;
  }
}

RectifyError Rectifier::RectifierImpl::rectify(int outCols, int outRows, unsigned char* out, int rawCols, int rawRows,
                                               int rawRowIncrement, const unsigned char* raw, const ImageROI& roi,
                                               int rowShiftPercent, int colShiftPercent, KernelType kind,
                                               int kernelSize)
{
  Warper* warper = nullptr;
  const RectifyError result = getWarper(&warper, outRows, outCols, rawRows, rawCols, rawRowIncrement, roi,
                                        rowShiftPercent, colShiftPercent, kind, kernelSize);
  if (result != RectifyErrorOk)
    return result;
  // Factors 1 x 1 stay 1 x 1 through chooseFactors, so this is a direct table warp of raw.
  return lowpassRectify(outCols, outRows, out, rawCols, rawRows, rawRowIncrement, raw, 1, 1, *warper);
}

RectifyError Rectifier::RectifierImpl::lowpassRectify(int outCols, int outRows, unsigned char* out, int rawCols,
                                                      int rawRows, int rawRowIncrement, const unsigned char* raw,
                                                      const ImageROI& roi, unsigned rowFactor, unsigned colFactor,
                                                      int rowShiftPercent, int colShiftPercent, KernelType kind,
                                                      int kernelSize)
{
  if (m_constructionResult != RectifyErrorOk)
    return m_constructionResult;
  if (!validSizes(outCols, outRows, rawCols, rawRows, rawRowIncrement))
    return RectifyErrorBuildWarper;
  // Factors are settled here so the table's row increment can be chosen. The inner overload runs
  // chooseFactors again on these nonzero values and gets the same factors back.
  chooseFactors(rowFactor, colFactor, rawRows, rawCols, outRows, outCols);
  // The low-pass table addresses the filtered copy, whose rows are packed.
  const int tableRowIncrement = rowFactor * colFactor >= 2 ? rawCols : rawRowIncrement;
  Warper* warper = nullptr;
  const RectifyError result = getWarper(&warper, outRows, outCols, rawRows, rawCols, tableRowIncrement, roi,
                                        rowShiftPercent, colShiftPercent, kind, kernelSize);
  if (result != RectifyErrorOk)
    return result;
  return lowpassRectify(outCols, outRows, out, rawCols, rawRows, rawRowIncrement, raw, rowFactor, colFactor, *warper);
}

RectifyError Rectifier::RectifierImpl::lowpassRectify(int outCols, int outRows, unsigned char* out, int rawCols,
                                                      int rawRows, int rawRowIncrement, const unsigned char* raw,
                                                      unsigned rowFactor, unsigned colFactor, const Warper& warper)
{
  if (!validSizes(outCols, outRows, rawCols, rawRows, rawRowIncrement))
    return RectifyErrorBuildWarper;
  // The member views only borrow the caller's buffers and are rebound on every call. That makes
  // this shared state between calls on one impl.
  Image<unsigned char>& rawView = m_rawView;
  Image<unsigned char>& outView = m_outView;
  rawView.borrow(rawRows, rawCols, rawRowIncrement, const_cast<unsigned char*>(raw));
  outView.borrow(outRows, outCols, outCols, out);
  chooseFactors(rowFactor, colFactor, rawRows, rawCols, outRows, outCols);
  // A box of fewer than two pixels means no filtering, and the table warps the raw image directly.
  if (rowFactor * colFactor < 2)
    return warper.warp(outView, rawView) ? RectifyErrorOk : RectifyErrorBuildWarper;

  const int maskRows = static_cast<int>(rowFactor);
  const int maskCols = static_cast<int>(colFactor);
  LowpassScratch& scratch = m_lowpass;
  // Scratch is rebuilt only when the raw size or the box changes; otherwise the buffers from the
  // last call are reused.
  if (scratch.rawRows != rawRows || scratch.rawCols != rawCols || scratch.maskRows != maskRows ||
      scratch.maskCols != maskCols) {
    // The filtered copy starts zeroed, with packed rows of rawCols bytes backed by pixels.
    scratch.pixels.assign(static_cast<std::size_t>(rawRows) * rawCols, 0);
    scratch.filtered = Image<unsigned char>(rawRows, rawCols, scratch.pixels.data());
    // There is one column-sum entry per box position: (rawRows - maskRows + 1) x (rawCols -
    // maskCols + 1).
    scratch.columnSums = Image<unsigned short>::constImage(rawRows - maskRows + 1, rawCols - maskCols + 1, 0);
    scratch.rawRows = rawRows;
    scratch.rawCols = rawCols;
    scratch.maskRows = maskRows;
    scratch.maskCols = maskCols;
  } else {
    // One row shown as many: clearing it clears them all.
    std::fill_n(scratch.columnSums[0].data(), scratch.columnSums.nCols(), 0);
  }
  // This is the part of the filtered copy where a whole box fits, placed at the box centre. Raw
  // 480 x 640 with a 3 x 3 box gives a 478 x 638 window at (1, 1).
  Image<unsigned char> filteredValid(
      scratch.filtered, {maskRows / 2, maskCols / 2, rawRows - maskRows + 1, rawCols - maskCols + 1}, false);
  scratch.boxFilter.reset(scratch.columnSums, rowFactor, colFactor);
  if (warper.kind() != 0)
    return RectifyErrorOk;
  // 65536 / area is a 16-bit fixed-point reciprocal of the box size; a 3 x 3 box gives 7281.
  return warper.warp(outView, rawView, scratch.filtered, filteredValid, scratch.columnSums, scratch.boxFilter,
                     65536 / (maskRows * maskCols), maskRows, maskCols)
             ? RectifyErrorOk
             : RectifyErrorBuildWarper;
}

RectifyError Rectifier::RectifierImpl::unpackLowpassRectify(int outCols, int outRows, unsigned char* outPlane0,
                                                            unsigned char* outPlane1, unsigned char* outPlane2,
                                                            int rawCols, int rawRows, int rawRowIncrementBytes,
                                                            const void* raw, const ImageROI& roi, unsigned rowFactor,
                                                            unsigned colFactor, int rowShiftPercent,
                                                            int colShiftPercent, KernelType kind, int kernelSize)
{
  if (m_constructionResult != RectifyErrorOk)
    return m_constructionResult;
  // Row increments arrive in bytes. Pixel8x4 is four bytes, so the increment in pixels is a
  // quarter of that.
  const int rawRowIncrement = rawRowIncrementBytes / 4;
  if (!validSizes(outCols, outRows, rawCols, rawRows, rawRowIncrement))
    return RectifyErrorBuildWarper;
  Image<Pixel8x4>& rawView = m_rawColourView;
  rawView.borrow(rawRows, rawCols, rawRowIncrement, static_cast<Pixel8x4*>(const_cast<void*>(raw)));
  Image<unsigned char>* planes = m_lowpass.planes;
  // The three unpacked planes persist across calls and are replaced only when the raw shape
  // changes.
  for (int p = 0; p < 3; ++p)
    if (planes[p].nRows() != rawRows || planes[p].nCols() != rawView.nCols())
      planes[p] = Image<unsigned char>(rawRows, rawView.nCols());
  unpackRGB(planes[0], planes[1], planes[2], rawView);
  unsigned char* outs[3] = {outPlane0, outPlane1, outPlane2};
  for (int p = 0; p < 3; ++p) {
    // All planes share size, row increment and arguments. The first plane builds or finds the
    // table, the other two reuse it, and the mono scratch serves one plane at a time.
    const RectifyError result =
        lowpassRectify(outCols, outRows, outs[p], rawCols, rawRows, planes[p].nRowInc(), planes[p].bufferconstptr(),
                       roi, rowFactor, colFactor, rowShiftPercent, colShiftPercent, kind, kernelSize);
    if (result != RectifyErrorOk)
      return result;
  }
  return RectifyErrorOk;
}

// Runs one running box filter over all four channels into a filtered colour copy, then does one
// table warp of that copy.
RectifyError Rectifier::RectifierImpl::unpackLowpassRectify(int outCols, int outRows, void* out, int rawCols,
                                                            int rawRows, int rawRowIncrementBytes, const void* raw,
                                                            const ImageROI& roi, unsigned rowFactor, unsigned colFactor)
{
  if (m_constructionResult != RectifyErrorOk)
    return m_constructionResult;
  const int rawRowIncrement = rawRowIncrementBytes / 4;
  if (!validSizes(outCols, outRows, rawCols, rawRows, rawRowIncrement))
    return RectifyErrorBuildWarper;
  chooseFactors(rowFactor, colFactor, rawRows, rawCols, outRows, outCols);
  Image<Pixel8x4>& rawView = m_rawColourView;
  Image<Pixel8x4>& outView = m_outColourView;
  rawView.borrow(rawRows, rawCols, rawRowIncrement, static_cast<Pixel8x4*>(const_cast<void*>(raw)));
  outView.borrow(outRows, outCols, outCols, static_cast<Pixel8x4*>(out));
  Warper* warper = nullptr;
  // Without filtering, the colour image is warped directly with a zero-shift bilinear table of
  // kernel size 5.
  if (rowFactor * colFactor < 2) {
    const RectifyError result =
        getWarper(&warper, outRows, outCols, rawRows, rawCols, rawRowIncrement, roi, 0, 0, KernelTypeBilinear, 5);
    if (result != RectifyErrorOk)
      return result;
    return warper->warp(outView, rawView) ? RectifyErrorOk : RectifyErrorBuildWarper;
  }

  const int maskRows = static_cast<int>(rowFactor);
  const int maskCols = static_cast<int>(colFactor);
  LowpassScratch& scratch = m_lowpass;
  if (scratch.colourRows != rawRows || scratch.colourCols != rawCols || scratch.colourMaskRows != maskRows ||
      scratch.colourMaskCols != maskCols) {
    scratch.filteredColour = Image<Pixel8x4>(rawRows, rawCols);
    // The ring has maskRows + 1 rows of horizontal sums plus one row for the running vertical sum.
    scratch.ring = Image<Pixel16x4>(maskRows + 2, rawCols);
    scratch.colourRows = rawRows;
    scratch.colourCols = rawCols;
    scratch.colourMaskRows = maskRows;
    scratch.colourMaskCols = maskCols;
  }
  Image<Pixel8x4>& filtered = scratch.filteredColour;
  // The table addresses the filtered copy, so it uses that image's row increment rather than the
  // raw one.
  const RectifyError result =
      getWarper(&warper, outRows, outCols, rawRows, rawCols, filtered.nRowInc(), roi, 0, 0, KernelTypeBilinear, 5);
  if (result != RectifyErrorOk)
    return result;

  // Horizontal box sums of the last maskRows + 1 raw rows (used modulo
  // maskRows + 1) and, in the extra last row, the running box sum. All four
  // channels are summed in one pass; sums are read as signed 16 bits by the
  // packing, which the factor limit keeps valid.
  const int scale = 65536 / (maskRows * maskCols);
  // There are sums horizontal box positions per row, each with four 16-bit channels. With the area
  // at most 128, a channel sum is at most 128 x 255 = 32640, below 32767.
  const int sums = rawCols - maskCols + 1;
  const int lanes = 4 * sums;
  Image<Pixel16x4>& ring = scratch.ring;
  unsigned short* running = reinterpret_cast<unsigned short*>(ring[maskRows + 1].data());
  // maskRows + 1 slots let row r be written while row r - maskRows, still needed for the
  // subtraction, sits in another slot. With a 3-row box, rows 4 and 1 land in slots 0 and 1.
  const auto ringRow = [&](int r) { return reinterpret_cast<unsigned short*>(ring[r % (maskRows + 1)].data()); };
  const auto rawBytes = [&](int r) { return reinterpret_cast<const unsigned char*>(rawView[r].data()); };
  // Writes the scaled running sums into a filtered row, starting maskCols / 2 pixels in so each
  // value lands on its box's centre column.
  const auto pack = [&](int filteredRow) {
    row_pack_op(reinterpret_cast<unsigned char*>(filtered[filteredRow].data() + maskCols / 2), lanes,
                reinterpret_cast<const short*>(running), scale);
  };
  // The running sum is primed with the horizontal sums of the first maskRows rows.
  for (int r = 0; r < maskRows; ++r) {
    box8x4_hfilter(ringRow(r), rawBytes(r), sums, maskCols);
    if (r == 0)
      row_copy16(running, ringRow(0), lanes);
    else
      row_add(running, running, ringRow(r), lanes);
  }
  // The first full box covers rows 0 .. maskRows - 1, and its centre row is maskRows / 2.
  pack(maskRows / 2);
  for (int r = maskRows; r < rawRows; ++r) {
    // A one-row box needs no vertical sum; the running row is just row r's horizontal sums.
    if (maskRows == 1) {
      box8x4_hfilter(running, rawBytes(r), sums, maskCols);
    } else if (maskCols == 1) {
      box_add_sub8ptr(running, running, rawBytes(r), rawBytes(r - maskRows), lanes);
    } else {
      box8x4_hfilter(ringRow(r), rawBytes(r), sums, maskCols);
      // Adds the new row's sums and removes those of the row that leaves the box.
      box_add_sub16ptr(running, running, ringRow(r), ringRow(r - maskRows), lanes);
    }
    // The box now covers rows r - maskRows + 1 .. r. With a 3-row box and r = 5 it covers rows 3
    // .. 5 and writes row 4.
    pack(r - maskRows + 1 + maskRows / 2);
  }
  return warper->warp(outView, filtered) ? RectifyErrorOk : RectifyErrorBuildWarper;
}

RectifyError Rectifier::RectifierImpl::rectifyPixel(float rawRow, float rawCol, int rawRows, int rawCols,
                                                    float* rectRow, float* rectCol, int rectRows, int rectCols) const
{
  if (m_constructionResult != RectifyErrorOk)
    return m_constructionResult;
  // The map writes through rectRow and rectCol, taking its output arguments first and its input
  // after.
  m_rawToRectified->map(*rectRow, *rectCol, rectRows, rectCols, rawRow, rawCol, rawRows, rawCols);
  return RectifyErrorOk;
}

RectifyError Rectifier::RectifierImpl::unrectifyPixel(float rectRow, float rectCol, int rectRows, int rectCols,
                                                      float* rawRow, float* rawCol, int rawRows, int rawCols) const
{
  if (m_constructionResult != RectifyErrorOk)
    return m_constructionResult;
  m_rectifiedToRaw->map(*rawRow, *rawCol, rawRows, rawCols, rectRow, rectCol, rectRows, rectCols);
  return RectifyErrorOk;
}

RectifyError Rectifier::RectifierImpl::searchUnrectifyPixel(float rectRow, float rectCol, int rectRows, int rectCols,
                                                            float* rawRow, float* rawCol, int rawRows,
                                                            int rawCols) const
{
  if (m_constructionResult != RectifyErrorOk)
    return m_constructionResult;
  const double lastRow = rawRows - 1.0;
  const double lastCol = rawCols - 1.0;
  // Maps one raw point to rectified coordinates, passing floats to the map and returning doubles.
  const auto toRectified = [&](double r, double c, double& outRow, double& outCol) {
    float mappedRow = 0.0f;
    float mappedCol = 0.0f;
    m_rawToRectified->map(mappedRow, mappedCol, rectRows, rectCols, static_cast<float>(r), static_cast<float>(c),
                          rawRows, rawCols);
    outRow = mappedRow;
    outCol = mappedCol;
  };
  // The bracket starts as the whole raw image.
  double r0 = 0.0, r1 = lastRow, c0 = 0.0, c1 = lastCol;
  // The first pass must beat the raw image's diagonal; 480 x 640 gives about 798.6.
  double previousError = std::sqrt(lastRow * lastRow + lastCol * lastCol);
  for (;;) {
    double ar, ac, br, bc, dr_, dc_;
    // Three corners of the bracket are mapped. The row trend is read down the left edge and the
    // column trend along the top edge.
    toRectified(r0, c0, ar, ac);
    toRectified(r0, c1, br, bc);
    toRectified(r1, c0, dr_, dc_);
    // A collapsed bracket, or corners that map to equal values, takes fixed values instead of
    // dividing by zero.
    const double rowSlope = r1 == r0 ? 1.0 : (dr_ - ar) / (r1 - r0);
    const double colSlope = c1 == c0 ? 1.0 : (bc - ac) / (c1 - c0);
    const double rowFraction = dr_ == ar ? dr_ : (rectRow - ar) / (dr_ - ar);
    const double colFraction = bc == ac ? bc : (rectCol - ac) / (bc - ac);
    // Linear interpolation between the mapped corners gives the next raw guess, clamped to the
    // image.
    const double r = std::min(std::max(r0 + rowFraction * (r1 - r0), 0.0), lastRow);
    const double c = std::min(std::max(c0 + colFraction * (c1 - c0), 0.0), lastCol);
    double er, ec;
    toRectified(r, c, er, ec);
    const double rowResidual = rectRow - er;
    const double colResidual = rectCol - ec;
    const double error = std::sqrt(rowResidual * rowResidual + colResidual * colResidual);
    *rawRow = static_cast<float>(r);
    *rawCol = static_cast<float>(c);
    // Success needs a rectified-space error of at most 0.001 pixel.
    if (error <= 0.001)
      return RectifyErrorOk;
    // Also ends a search whose error is not a number.
    if (!(error < previousError))
      return RectifyErrorSearchFailed;
    // The next bracket is centred on the guess moved by the scaled residual, with half-width 1.2
    // times that move, clipped to the image. Each pass needs a strictly smaller error, so the loop
    // ends.
    const double rowCentre = r + rowResidual * rowSlope;
    const double rowHalf = 1.2 * std::fabs(rowResidual * rowSlope);
    const double colCentre = c + colResidual * colSlope;
    const double colHalf = 1.2 * std::fabs(colResidual * colSlope);
    r0 = std::max(0.0, rowCentre - rowHalf);
    r1 = std::min(lastRow, rowCentre + rowHalf);
    c0 = std::max(0.0, colCentre - colHalf);
    c1 = std::min(lastCol, colCentre + colHalf);
    previousError = error;
  }
}

RectifyError Rectifier::RectifierImpl::setRectifiedAdjustment(double x, double y)
{
  if (m_constructionResult != RectifyErrorOk)
    return m_constructionResult;
  // The test is written as a negation so that NaN fails the range check too.
  if (!(x >= -1.0 && x <= 1.0 && y >= -1.0 && y <= 1.0))
    return RectifyErrorRectifiedAdjustment;
  m_rectifiedAdjustmentX = x;
  m_rectifiedAdjustmentY = y;
  // The rectified adjustment is the destination of the rectified-to-raw map and the source of the
  // raw-to-rectified map, so both are updated.
  m_rectifiedToRaw->setDestinationAdjustment(x, y);
  m_rawToRectified->setSourceAdjustment(x, y);
  // Cached tables were built with the old adjustment, so all of them are dropped.
  m_warpers.clear();
  return RectifyErrorOk;
}

RectifyError Rectifier::RectifierImpl::setRawAdjustment(double x, double y)
{
  if (m_constructionResult != RectifyErrorOk)
    return m_constructionResult;
  if (!(x >= -1.0 && x <= 1.0 && y >= -1.0 && y <= 1.0))
    return RectifyErrorRawAdjustment;
  m_rawAdjustmentX = x;
  m_rawAdjustmentY = y;
  // This mirrors setRectifiedAdjustment with the two maps' roles swapped, and empties the cache
  // for the same reason.
  m_rectifiedToRaw->setSourceAdjustment(x, y);
  m_rawToRectified->setDestinationAdjustment(x, y);
  m_warpers.clear();
  return RectifyErrorOk;
}
