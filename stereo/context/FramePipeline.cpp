// The frame path of a stereo context: pair checks, the low-pass decision,
// warper building, rectification of grey and colour pairs, edge images, the
// stereo run and single-pixel conversion.
#include "context/FramePipeline.h"

#include "context/SteloxHelper.h"
#include "filter/EdgeFilter.h"
#include "filter/gradient/GradientFilter.h"
#include "filter/monoconversion/MonoConversion.h"
#include "match/StereoProcessMgr.h"
#include "rectify/Rectifier.h"
#include "rectify/SteloxRectifyMgr.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace {

bool fitsInside(const ImageROI& region, int rows, int cols)
{
  return region.row + region.rows <= rows && region.col + region.cols <= cols;
}

// Empty or pixel-less images (SteloxErrorInvalidStereoInput) and rows shorter
// than their width (SteloxErrorInvalidRowIncrement).
template <typename Record>
SteloxError validateImage(const Record& image)
{
  constexpr int bytesPerPixel = static_cast<int>(sizeof(*image.data));
  if (image.rows < 1 || image.cols < 1 || image.data == nullptr)
    return SteloxErrorInvalidStereoInput;
  if (static_cast<long long>(image.rowIncrement) < static_cast<long long>(image.cols) * bytesPerPixel)
    return SteloxErrorInvalidRowIncrement;
  return SteloxErrorOk;
}

// The bytes an image view spans, empty for an image without pixels.
struct ByteRange {
  const unsigned char* begin;
  const unsigned char* end;
};

template <typename T>
ByteRange bytesOf(const Image<T>& image)
{
  const auto* first = reinterpret_cast<const unsigned char*>(image.bufferconstptr());
  if (image.nRows() < 1 || image.nCols() < 1)
    return {first, first};
  const std::size_t elements = static_cast<std::size_t>(image.nRows() - 1) * image.nRowInc() + image.nCols();
  return {first, first + elements * sizeof(T)};
}

// The internal pixel kind of a public image record.
template <typename Record>
using PixelOf = std::conditional_t<std::is_same_v<Record, SteloxColorImage>, Pixel8x4, unsigned char>;

}  // namespace

int FramePipeline::LensLayout::lensOf(SteloxCamera camera) const
{
  switch (camera) {
  case SteloxCameraReference:
  case SteloxCameraRight:
    return right;
  case SteloxCameraLeft:
    return left;
  }
  return InvalidLensIndex;
}

FramePipeline::FramePipeline()
    : m_rectifyMgr(std::make_shared<SteloxRectifyMgr>()), m_stereoMgr(std::make_shared<StereoProcessMgr>())
{}

FramePipeline::~FramePipeline() = default;

std::shared_ptr<Rectifier> FramePipeline::getLensRectifier(int lens) const
{
  if (lens < 0 || lens >= kLensCount || m_lensToRectifier[lens] == InvalidLensIndex || !m_rectifyMgr)
    return nullptr;
  return m_rectifyMgr->getRectifier(m_lensToRectifier[lens]);
}

// Builds the tables ahead of the frames; the rectifier reads packed source
// rows (its low-pass copy is packed too), and side-by-side rows of twice the
// width.
SteloxError FramePipeline::buildWarpers(Frame frame)
{
  const ContextGeometry& geometry = frame.geometry;
  const ContextSettings& settings = frame.settings;
  const ImageDim target = geometry.rectifierFrameSize();
  const ImageDim source = geometry.sourceSize();
  for (int pass = 1; pass <= 2; ++pass) {
    const RectifyError result = m_rectifyMgr->buildWarpers(
        target.rows, target.cols, source.rows, source.cols, source.cols * pass, 0, 0, source.rows, source.cols,
        settings.rowShiftPercent(), settings.colShiftPercent(), settings.kernelType(), settings.kernelParameter());
    if (result != RectifyErrorOk)
      return SteloxHelper::rectifyToSteloxError(result);
  }
  return SteloxErrorOk;
}

SteloxError FramePipeline::prepareRectificationData(Frame frame, int rows, int cols, int sourceRows, int sourceCols)
{
  frame.geometry.takeSourceSize(sourceRows, sourceCols);
  frame.geometry.setResolution(rows, cols);
  if (const SteloxError result = frame.geometry.checkResolutions())
    return result;
  frame.settings.setLowpass(frame.geometry.needsLowpass());
  return buildWarpers(frame);
}

// Both images of the pair must be valid and of one size, and inside the
// calibrated region; a calibrated region outside the input wins over the
// other codes, a size mismatch over an invalid image.
template <typename Pair>
SteloxError FramePipeline::startFrame(Frame frame, const Pair& pair)
{
  ContextGeometry& geometry = frame.geometry;
  SteloxError invalid = validateImage(pair.right);
  if (invalid == SteloxErrorOk)
    invalid = validateImage(pair.left);
  if (pair.right.rows != pair.left.rows || pair.right.cols != pair.left.cols)
    invalid = SteloxErrorStereoInputSizeMismatch;
  if (geometry.hasCalibratedSensorRoi() &&
      !fitsInside(geometry.getCalibratedSensorRoi(), pair.right.rows, pair.right.cols))
    invalid = SteloxErrorCalibratedAreaOutsideInput;
  if (invalid != SteloxErrorOk)
    return invalid;
  if (const SteloxError result = geometry.takePairGeometry(pair.right.rows, pair.right.cols))
    return result;
  if (const SteloxError result = geometry.checkResolutions())
    return result;
  if (!frame.settings.getRectify()) {
    if (const SteloxError result = geometry.rectificationOffGeometry())
      return result;
  } else if (geometry.getRoiOn()) {
    geometry.computeDerivedGeometry();
  }
  return SteloxErrorOk;
}

// The calibrated region of the caller's image; the pixels stay the caller's.
template <typename Pixel, typename Record>
void FramePipeline::takeRawView(Frame frame, int lens, const Record& image)
{
  const int bytesPerPixel = static_cast<int>(sizeof(Pixel));
  Image<Pixel>& raw = frame.images.raw<Pixel>(lens);
  raw.borrow(image.rows, image.cols, image.rowIncrement / bytesPerPixel, reinterpret_cast<Pixel*>(image.data));
  Image<Pixel>::makeImage(raw, raw, frame.geometry.getCalibratedSensorRoi(), false);
}

SteloxError FramePipeline::rectify(Frame frame, const SteloxMonoStereoPair& pair)
{
  return rectifyPair<unsigned char>(frame, pair);
}

SteloxError FramePipeline::colorRectify(Frame frame, const SteloxColorStereoPair& pair)
{
  return rectifyPair<Pixel8x4>(frame, pair);
}

// One path for both kinds. A grey pair's raw views are taken before its
// images are prepared; a colour pair's only once its lens is rectified (or
// copied). A colour pair is converted to grey after rectification; the edge
// images are made from the grey images.
template <typename Pixel, typename Pair>
SteloxError FramePipeline::rectifyPair(Frame frame, const Pair& pair)
{
  constexpr bool colour = std::is_same_v<Pixel, Pixel8x4>;
  if (const SteloxError result = startFrame(frame, pair))
    return result;
  const decltype(pair.right)* images[kLensCount] = {&pair.right, &pair.left};
  if constexpr (!colour) {
    for (int lens = 0; lens < kLensCount; ++lens)
      takeRawView<Pixel>(frame, lens, *images[lens]);
  }
  const ImageDim size = frame.geometry.getRectifiedSize();
  if constexpr (colour) {
    for (int lens = 0; lens < kLensCount; ++lens)
      if (const SteloxError result = ImageStore::ensureSize(frame.images.rectified<Pixel>(lens), size))
        return result;
  }
  if (const SteloxError result = frame.images.ensureGreyImages(size))
    return result;
  frame.settings.setLowpass(frame.geometry.needsLowpass());
  m_preprocessParameters = frame.settings.preprocessRecord();

  if (!frame.settings.getRectify()) {
    return forEachLens(lensesRunTogether(frame), [&](int lens) {
      if constexpr (colour)
        takeRawView<Pixel>(frame, lens, *images[lens]);
      frame.images.rectified<Pixel>(lens).image.init(frame.geometry.regionOfInterest(frame.images.raw<Pixel>(lens)));
      finishLens<Pixel>(frame, lens);
      return SteloxErrorOk;
    });
  }
  int lenses[kLensCount] = {0, 1};
  if constexpr (colour) {
    // With rectification on, the colour images are always rectified: copying
    // the raw frame into an image of the rectified size would not fit it. A
    // refused left camera still leaves the right one rectified.
    if (const SteloxError result = prepareColourLens(frame, SteloxCameraRight, pair, lenses[0]))
      return result;
    if (const SteloxError result = prepareColourLens(frame, SteloxCameraLeft, pair, lenses[1])) {
      const SteloxError first = rectifyLens<Pixel>(frame, lenses[0]);
      return first != SteloxErrorOk ? first : result;
    }
  } else {
    if (const SteloxError result = buildWarpers(frame))
      return result;
  }
  return forEachLens(lensesRunTogether(frame), [&](int lens) {
    if (const SteloxError result = rectifyLens<Pixel>(frame, lenses[lens]))
      return result;
    finishLens<Pixel>(frame, lens);
    return SteloxErrorOk;
  });
}

template <typename Pixel>
void FramePipeline::finishLens(Frame frame, int lens)
{
  if constexpr (std::is_same_v<Pixel, Pixel8x4>)
    convertToMono(frame.images.rectified<unsigned char>(lens).image, frame.images.rectified<Pixel8x4>(lens).image);
  makeEdgeImage(frame, lens);
}

// The lenses run at once when each writes memory of its own (a caller may
// hand one buffer to both lenses) and, with rectification on, uses a rectifier
// of its own: a rectifier (tables, cache) serves one thread at a time.
bool FramePipeline::lensesRunTogether(Frame frame) const
{
  if (frame.settings.getRectify()) {
    const std::shared_ptr<Rectifier> right = getLensRectifier(0);
    const std::shared_ptr<Rectifier> left = getLensRectifier(1);
    if (!right || !left || &right->impl() == &left->impl())
      return false;
  }
  const ImageStore& images = frame.images;
  const ByteRange outputs[kLensCount][3] = {
      {bytesOf(images.rectifiedImage(0)), bytesOf(images.edgeImage(0)), bytesOf(images.rectifiedColourImage(0))},
      {bytesOf(images.rectifiedImage(1)), bytesOf(images.edgeImage(1)), bytesOf(images.rectifiedColourImage(1))}};
  for (const ByteRange& right : outputs[0])
    for (const ByteRange& left : outputs[1])
      if (right.begin < left.end && left.begin < right.end)
        return false;
  return true;
}

// The lower lens's error wins, as if the lenses ran in order.
template <typename Work>
SteloxError FramePipeline::forEachLens(bool together, const Work& work)
{
  if (!together || !m_stereoMgr) {
    for (int lens = 0; lens < kLensCount; ++lens)
      if (const SteloxError result = work(lens))
        return result;
    return SteloxErrorOk;
  }
  SteloxError results[kLensCount] = {SteloxErrorOk, SteloxErrorOk};
  m_stereoMgr->pool().forEach(kLensCount, [&](unsigned lens) { results[lens] = work(static_cast<int>(lens)); });
  for (const SteloxError result : results)
    if (result != SteloxErrorOk)
      return result;
  return SteloxErrorOk;
}

// A frame larger than the rectified image (region-of-interest mode) is
// rectified into scratch memory and its window copied out. Grey images go
// through the rectifier's grey warp with the context's warper kind; colour
// images through its colour warp.
template <typename Pixel>
SteloxError FramePipeline::rectifyLens(Frame frame, int lens)
{
  const std::shared_ptr<Rectifier> rectifier = getLensRectifier(lens);
  if (!rectifier)
    return SteloxErrorInvalidContext;
  if (const RectifyError built = rectifier->getConstructionResult())
    return SteloxHelper::rectifyToSteloxError(built);
  const ContextGeometry& geometry = frame.geometry;
  const ContextSettings& settings = frame.settings;
  const bool roiOn = geometry.getRoiOn();
  const ImageDim target = geometry.rectifierFrameSize();
  const ImageDim source = geometry.sourceSize();
  Image<Pixel>& rectified = frame.images.rectified<Pixel>(lens).image;
  const Image<Pixel>& raw = frame.images.raw<Pixel>(lens);
  Pixel* scratch = nullptr;
  if (roiOn) {
    std::vector<unsigned char>& bytes = m_roiScratch[lens];
    bytes.resize(std::max(bytes.size(), static_cast<std::size_t>(target.rows) * target.cols * sizeof(Pixel)));
    scratch = reinterpret_cast<Pixel*>(bytes.data());
  }
  Pixel* out = roiOn ? scratch : rectified.bufferptr();
  const unsigned factor = settings.getLowpass() ? 0 : 1;
  RectifyError result = RectifyErrorOk;
  if constexpr (std::is_same_v<Pixel, Pixel8x4>) {
    result = rectifier->unpackLowpassRectify(target.cols, target.rows, out, source.cols, source.rows, raw.nRowInc() * 4,
                                             raw.bufferptr(), 0, 0, source.rows, source.cols, factor, factor);
  } else {
    result = rectifier->lowpassRectify(target.cols, target.rows, out, source.cols, source.rows, raw.nRowInc(),
                                       raw.bufferptr(), 0, 0, source.rows, source.cols, factor, factor,
                                       settings.rowShiftPercent(), settings.colShiftPercent(), settings.kernelType(),
                                       settings.kernelParameter());
  }
  if (result != RectifyErrorOk)
    return SteloxHelper::rectifyToSteloxError(result);
  if (roiOn) {
    const ImageROI window = geometry.windowInFrame();
    Image<Pixel>& whole = roiFrame<Pixel>(lens);
    whole.borrow(target.rows, target.cols, target.cols, scratch);
    rectified.init(whole.region(window.row, window.col, window.rows, window.cols));
  }
  return SteloxErrorOk;
}

void FramePipeline::makeEdgeImage(Frame frame, int lens)
{
  if (!frame.settings.matchesEdges())
    return;
  Image<unsigned char>& edge = frame.images.edge(lens).image;
  if (frame.settings.getEdgePrefilter() == SteloxEdgePrefilterGradient) {
    horizontalGradientFilter(edge, frame.images.rectifiedImage(lens));
    return;
  }
  const int mask = frame.settings.getEdgeMask();
  const int half = mask / 2;
  const int innerRows = edge.nRows() - mask + 1;
  const int innerCols = edge.nCols() - mask + 1;
  if (innerRows < 1 || innerCols < 1) {
    edge.init(128);
    return;
  }
  edge.border(128, half, half, half, half);
  Image<unsigned char> inner = edge.region(half, half, innerRows, innerCols);
  boxEdgeFilter(inner, frame.images.rectifiedImage(lens), static_cast<unsigned>(mask), static_cast<unsigned>(mask), 1.0,
                m_edgeScratch[lens]);
}

SteloxError FramePipeline::prepareColourLens(Frame frame, SteloxCamera camera, const SteloxColorStereoPair& pair,
                                             int& lens)
{
  SteloxError invalid = validateImage(pair.right);
  if (invalid == SteloxErrorOk)
    invalid = validateImage(pair.left);
  if (pair.right.rows != pair.left.rows || pair.right.cols != pair.left.cols)
    invalid = SteloxErrorStereoInputSizeMismatch;
  ContextGeometry& geometry = frame.geometry;
  if (geometry.hasCalibratedSensorRoi() &&
      !fitsInside(geometry.getCalibratedSensorRoi(), pair.right.rows, pair.right.cols))
    invalid = SteloxErrorCalibratedAreaOutsideInput;
  if (invalid != SteloxErrorOk)
    return invalid;
  const SteloxColorImage* image = nullptr;
  if (camera == SteloxCameraReference || camera == SteloxCameraRight)
    image = &pair.right;
  else if (camera == SteloxCameraLeft)
    image = &pair.left;
  else
    return SteloxErrorInvalidCamera;
  if (image->rowIncrement != 4 * image->cols && image->rowIncrement != 8 * image->cols)
    return SteloxErrorNotSingleOrSideBySide;
  lens = frame.lenses.lensOf(camera);
  if (lens == InvalidLensIndex || lens >= frame.lenses.count)
    return SteloxErrorInvalidCamera;
  if (const SteloxError result = geometry.takePairGeometry(pair.right.rows, pair.right.cols))
    return result;
  if (const SteloxError result = geometry.checkResolutions())
    return result;
  if (const SteloxError result =
          ImageStore::ensureSize(frame.images.rectified<Pixel8x4>(lens), geometry.getRectifiedSize()))
    return result;
  frame.settings.setLowpass(geometry.needsLowpass());
  takeRawView<Pixel8x4>(frame, lens, *image);
  return SteloxErrorOk;
}

SteloxError FramePipeline::rectifyColorImage(Frame frame, SteloxCamera camera, const SteloxColorStereoPair& pair,
                                             SteloxColorImage& out)
{
  int lens = InvalidLensIndex;
  if (const SteloxError result = prepareColourLens(frame, camera, pair, lens))
    return result;
  if (const SteloxError result = rectifyLens<Pixel8x4>(frame, lens))
    return result;
  const Image<Pixel8x4>& rectified = frame.images.rectifiedColourImage(lens);
  out.rows = rectified.nRows();
  out.cols = rectified.nCols();
  out.rowIncrement = rowInc(rectified);
  out.data = out.rowIncrement == 0 ? nullptr : reinterpret_cast<SteloxColorPixel*>(rectified.bufferptr());
  return SteloxErrorOk;
}

// Inputs left by a preprocessing of another geometry are refused
// (SteloxErrorRectificationNotDone) rather than read beyond their edges. For
// an OpenCV algorithm the record takes that matcher; otherwise it keeps
// whatever matcher it holds.
SteloxError FramePipeline::stereo(Frame frame, SteloxCameraConfiguration configuration,
                                  const std::shared_ptr<cv::StereoMatcher>& matcher)
{
  const ContextSettings& settings = frame.settings;
  if (!settings.getDoStereo())
    return SteloxErrorOk;
  ImageStore& images = frame.images;
  const ImageDim size = frame.geometry.getRectifiedSize();
  const bool useEdges = settings.matchesEdges();
  for (int lens = 0; lens < kLensCount; ++lens) {
    const Image<unsigned char>& input = useEdges ? images.edgeImage(lens) : images.rectifiedImage(lens);
    if (input.nRows() == 0 || input.size() != size)
      return SteloxErrorRectificationNotDone;
  }
  Image<unsigned short>& disparity = images.disparity();
  Image<unsigned int>& surfaceMap = images.surfaceMap();
  try {
    if (disparity.size() != size)
      disparity = Image<unsigned short>(size.rows, size.cols);
    if (surfaceMap.size() != size)
      surfaceMap = Image<unsigned int>(size.rows, size.cols);
  } catch (const std::bad_alloc&) {
    return SteloxErrorBadAlloc;
  }
  disparity.init(static_cast<unsigned short>(0xFF00 + settings.getSubpixelValidationMapping()));
  settings.fillStereoRecord(m_stereoParameters, configuration);
  if (matcher)
    m_stereoParameters.matcher = matcher;
  for (int lens = 0; lens < kLensCount; ++lens)
    images.stereoInput(lens) = useEdges ? images.edgeImage(lens) : images.rectifiedImage(lens);
  const SteloxROI region = {0, 0, size.rows, size.cols};
  return m_stereoMgr->process(images.stereoInputs(), disparity, surfaceMap, region, m_preprocessParameters,
                              m_stereoParameters);
}
