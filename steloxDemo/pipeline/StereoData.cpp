/*
 * Wraps one library context owned through m_context. The copy constructor and SetCurrentContext
 * make deep copies, LoadDefaultContext replaces the context from a file, and the destructor
 * destroys it. The getters and Update methods wrap the library's get and set calls, mostly through
 * STELOX_DEMO_REQUIRE_OK, and each Update method reads the current value first and sets only what
 * differs. The bitmap methods copy a library image into a DisplayBitmap's own buffer and take no
 * lock themselves. Callers such as FrameManager therefore hold the context lock and the bitmap's
 * write lock around them.
 */
#include "StereoData.h"

#include "DisplayBitmap.h"
#include "Precondition.h"
#include "SafeFileWriter.h"
#include "UserPreferences.h"

#include <cstring>

namespace SteloxDemo {

// A deep copy through the library, so the two objects never share a context. The source must have
// one.
StereoData::StereoData(const StereoData& other)
{
  STELOX_DEMO_REQUIRE(other.m_context != nullptr);
  STELOX_DEMO_REQUIRE_OK(steloxCopyContext(other.m_context, &m_context));
}

StereoData::~StereoData()
{
  if (m_context)
    steloxDestroyContext(m_context);
}

void StereoData::SetCurrentContext(SteloxContext& context)
{
  // The old context is destroyed only after the copy call, so context may even be this object's
  // own.
  SteloxContext copy = nullptr;
  STELOX_DEMO_REQUIRE_OK(steloxCopyContext(context, &copy));
  if (m_context)
    steloxDestroyContext(m_context);
  m_context = copy;
  int rows = 0, cols = 0;
  steloxGetResolution(m_context, &rows, &cols);
}

float StereoData::ContextFocalLength() const
{
  float focalLength = 0.0f;
  STELOX_DEMO_REQUIRE_OK(steloxGetFocalLength(m_context, &focalLength));
  return focalLength;
}

float StereoData::ContextBaseline() const
{
  float baseline = 0.0f;
  STELOX_DEMO_REQUIRE_OK(steloxGetBaseline(m_context, &baseline));
  return baseline;
}

void StereoData::TextureValidation(bool& on, float& threshold) const
{
  int flag = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetTextureValidation(m_context, &flag));
  STELOX_DEMO_REQUIRE_OK(steloxGetTextureValidationThreshold(m_context, &threshold));
  on = flag != 0;
}

bool StereoData::BackforthValidation() const
{
  int flag = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetBackForthValidation(m_context, &flag));
  return flag != 0;
}

void StereoData::UniqueValidation(bool& on, float& threshold) const
{
  int flag = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetUniqueValidation(m_context, &flag));
  STELOX_DEMO_REQUIRE_OK(steloxGetUniqueValidationThreshold(m_context, &threshold));
  on = flag != 0;
}

SteloxEdgePrefilter StereoData::EdgePrefilter() const
{
  SteloxEdgePrefilter prefilter = SteloxEdgePrefilterBandPass;
  STELOX_DEMO_REQUIRE_OK(steloxGetEdgePrefilter(m_context, &prefilter));
  return prefilter;
}

void StereoData::SurfaceValidation(bool& on, float& difference, int& size) const
{
  int flag = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetSurfaceValidation(m_context, &flag));
  STELOX_DEMO_REQUIRE_OK(steloxGetSurfaceValidationDifference(m_context, &difference));
  STELOX_DEMO_REQUIRE_OK(steloxGetSurfaceValidationSize(m_context, &size));
  on = flag != 0;
}

void StereoData::UpdateDisparityRange(unsigned min, unsigned max)
{
  // The library takes a start and a count. Example: min 10 and max 74 give count 64, and min must
  // stay below max.
  STELOX_DEMO_REQUIRE(min < max);
  STELOX_DEMO_REQUIRE_OK(steloxSetDisparity(m_context, static_cast<int>(min), static_cast<int>(max - min)));
}

void StereoData::UpdateDisparityMasks(int stereo, int edge)
{
  // Both masks are read first and set only when they differ.
  int current = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetEdgeMask(m_context, &current));
  if (current != edge)
    STELOX_DEMO_REQUIRE_OK(steloxSetEdgeMask(m_context, edge));
  STELOX_DEMO_REQUIRE_OK(steloxGetStereoMask(m_context, &current));
  if (current != stereo)
    STELOX_DEMO_REQUIRE_OK(steloxSetStereoMask(m_context, stereo));
}

void StereoData::UpdateTextureValidation(bool on, float threshold)
{
  int flag = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetTextureValidation(m_context, &flag));
  if ((flag != 0) != on)
    STELOX_DEMO_REQUIRE_OK(steloxSetTextureValidation(m_context, on ? 1 : 0));
  float current = 0.0f;
  STELOX_DEMO_REQUIRE_OK(steloxGetTextureValidationThreshold(m_context, &current));
  if (current != threshold)
    STELOX_DEMO_REQUIRE_OK(steloxSetTextureValidationThreshold(m_context, threshold));
}

void StereoData::UpdateSurfaceValidation(bool on, float difference, int size)
{
  int flag = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetSurfaceValidation(m_context, &flag));
  if ((flag != 0) != on)
    STELOX_DEMO_REQUIRE_OK(steloxSetSurfaceValidation(m_context, on ? 1 : 0));
  float currentDifference = 0.0f;
  STELOX_DEMO_REQUIRE_OK(steloxGetSurfaceValidationDifference(m_context, &currentDifference));
  if (currentDifference != difference)
    STELOX_DEMO_REQUIRE_OK(steloxSetSurfaceValidationDifference(m_context, difference));
  int currentSize = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetSurfaceValidationSize(m_context, &currentSize));
  if (currentSize != size)
    STELOX_DEMO_REQUIRE_OK(steloxSetSurfaceValidationSize(m_context, size));
}

void StereoData::UpdateBackForthValidation(bool on)
{
  int flag = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetBackForthValidation(m_context, &flag));
  if ((flag != 0) != on)
    STELOX_DEMO_REQUIRE_OK(steloxSetBackForthValidation(m_context, on ? 1 : 0));
}

void StereoData::UpdateStereoAlgorithm(SteloxStereoAlgorithm algorithm)
{
  STELOX_DEMO_REQUIRE_OK(steloxSetStereoAlgorithm(m_context, algorithm));
}

SteloxStereoAlgorithm StereoData::StereoAlgorithm() const
{
  SteloxStereoAlgorithm algorithm = SteloxStereoAlgorithmCorrelation;
  // The call's result is not checked. If it fails, correlation is returned.
  steloxGetStereoAlgorithm(m_context, &algorithm);
  return algorithm;
}

// Every algorithm other than correlation counts as OpenCV.
bool StereoData::UsesOpenCV() const
{
  return StereoAlgorithm() != SteloxStereoAlgorithmCorrelation;
}

void StereoData::OpenCVDisparityRange(int& min, int& count) const
{
  steloxGetOpenCVDisparityRange(m_context, &min, &count);
}

void StereoData::Disparity(int& min, int& max) const
{
  steloxGetDisparity(m_context, &min, &max);
}

Resolution_t StereoData::Resolution() const
{
  int rows = 0, cols = 0;
  // The library answers rows then cols, and Resolution_t holds width then height. An error or a
  // negative size gives the empty resolution.
  if (steloxGetResolution(m_context, &rows, &cols) != SteloxErrorOk || rows < 0 || cols < 0)
    return {};
  return {static_cast<std::uint32_t>(cols), static_cast<std::uint32_t>(rows)};
}

SteloxError StereoData::SetResolution(Resolution_t resolution)
{
  // height is passed as rows and width as cols.
  return steloxSetResolution(m_context, static_cast<int>(resolution.height), static_cast<int>(resolution.width));
}

void StereoData::UpdateUniqueValidation(bool on, float threshold)
{
  int flag = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetUniqueValidation(m_context, &flag));
  if ((flag != 0) != on)
    STELOX_DEMO_REQUIRE_OK(steloxSetUniqueValidation(m_context, on ? 1 : 0));
  float current = 0.0f;
  STELOX_DEMO_REQUIRE_OK(steloxGetUniqueValidationThreshold(m_context, &current));
  if (current != threshold)
    STELOX_DEMO_REQUIRE_OK(steloxSetUniqueValidationThreshold(m_context, threshold));
}

void StereoData::UpdateEdgePrefilter(SteloxEdgePrefilter prefilter)
{
  if (EdgePrefilter() != prefilter)
    STELOX_DEMO_REQUIRE_OK(steloxSetEdgePrefilter(m_context, prefilter));
}

void StereoData::CostAggregation(SteloxCostAggregation& aggregation, int& p1, int& p2) const
{
  STELOX_DEMO_REQUIRE_OK(steloxGetCostAggregation(m_context, &aggregation));
  STELOX_DEMO_REQUIRE_OK(steloxGetSemiGlobalPenalties(m_context, &p1, &p2));
}

void StereoData::UpdateCostAggregation(SteloxCostAggregation aggregation, int p1, int p2)
{
  // Reads both the scheme and the penalties, then sets the scheme and the penalty pair separately,
  // each only on a change.
  SteloxCostAggregation currentAggregation = SteloxCostAggregationWindow;
  int currentP1 = 0, currentP2 = 0;
  CostAggregation(currentAggregation, currentP1, currentP2);
  if (currentAggregation != aggregation)
    STELOX_DEMO_REQUIRE_OK(steloxSetCostAggregation(m_context, aggregation));
  if (currentP1 != p1 || currentP2 != p2)
    STELOX_DEMO_REQUIRE_OK(steloxSetSemiGlobalPenalties(m_context, p1, p2));
}

void StereoData::UpdateParameters(const UserPreferences& p)
{
  // The correlation range is applied from the record even when an OpenCV algorithm is chosen, so
  // minDisparity must be below maxDisparity. The algorithm itself is set last.
  UpdateDisparityRange(p.minDisparity, p.maxDisparity);
  UpdateDisparityMasks(p.stereoMask, p.edgeMask);
  UpdateBackForthValidation(p.backForthValidation);
  UpdateSurfaceValidation(p.surfaceValidation, p.surfaceDifference, p.surfaceSize);
  UpdateTextureValidation(p.textureValidation, p.textureThreshold);
  UpdateUniqueValidation(p.uniqueValidation, p.uniqueThreshold);
  UpdateEdgePrefilter(p.edgePrefilter);
  UpdateCostAggregation(p.costAggregation, p.semiGlobalP1, p.semiGlobalP2);
  // The OpenCV matchers refuse out-of-range values with a warning of their own
  // and keep the previous one; the tool box only offers valid values.
  steloxSetOpenCVDisparityRange(m_context, p.ocvMinDisparity, p.ocvNumDisparities);
  steloxSetOpenCVStereoMaskSize(m_context, p.ocvStereoMaskSize);
  steloxSetOpenCVSpeckleRange(m_context, p.ocvSpeckleRange);
  steloxSetOpenCVSpeckleWindowSize(m_context, p.ocvSpeckleWindowSize);
  steloxSetOpenCVPreFilterCap(m_context, p.ocvPreFilterCap);
  steloxSetOpenCVDisp12MaxDiff(m_context, p.ocvDisp12MaxDiff);
  steloxSetOpenCVUniquenessRatio(m_context, p.ocvUniquenessRatio);
  steloxSetOpenCVBMPreFilterType(m_context, p.bmPreFilterType);
  steloxSetOpenCVBMPreFilterSize(m_context, p.bmPreFilterSize);
  steloxSetOpenCVBMTextureThreshold(m_context, p.bmTextureThreshold);
  steloxSetOpenCVSGBMMode(m_context, p.sgbmMode);
  steloxSetOpenCVSGBMP1(m_context, p.sgbmP1);
  steloxSetOpenCVSGBMP2(m_context, p.sgbmP2);
  UpdateStereoAlgorithm(p.stereoAlgorithm);
}

void StereoData::ReadParameters(UserPreferences& p) const
{
  int min = 0, max = 0;
  Disparity(min, max);
  p.minDisparity = static_cast<unsigned>(min);
  p.maxDisparity = static_cast<unsigned>(max);
  p.backForthValidation = BackforthValidation();
  TextureValidation(p.textureValidation, p.textureThreshold);
  SurfaceValidation(p.surfaceValidation, p.surfaceDifference, p.surfaceSize);
  UniqueValidation(p.uniqueValidation, p.uniqueThreshold);
  p.edgePrefilter = EdgePrefilter();
  CostAggregation(p.costAggregation, p.semiGlobalP1, p.semiGlobalP2);
  p.resolution = Resolution();
  p.stereoAlgorithm = StereoAlgorithm();
  OpenCVDisparityRange(p.ocvMinDisparity, p.ocvNumDisparities);
  steloxGetOpenCVStereoMaskSize(m_context, &p.ocvStereoMaskSize);
  steloxGetOpenCVSpeckleRange(m_context, &p.ocvSpeckleRange);
  steloxGetOpenCVSpeckleWindowSize(m_context, &p.ocvSpeckleWindowSize);
  steloxGetOpenCVPreFilterCap(m_context, &p.ocvPreFilterCap);
  steloxGetOpenCVDisp12MaxDiff(m_context, &p.ocvDisp12MaxDiff);
  steloxGetOpenCVUniquenessRatio(m_context, &p.ocvUniquenessRatio);
  steloxGetOpenCVBMPreFilterType(m_context, &p.bmPreFilterType);
  steloxGetOpenCVBMPreFilterSize(m_context, &p.bmPreFilterSize);
  steloxGetOpenCVBMTextureThreshold(m_context, &p.bmTextureThreshold);
  steloxGetOpenCVSGBMMode(m_context, &p.sgbmMode);
  steloxGetOpenCVSGBMP1(m_context, &p.sgbmP1);
  steloxGetOpenCVSGBMP2(m_context, &p.sgbmP2);
  // The masks are the demo's own starting values, not the calibration's.
  p.stereoMask = 11;
  p.edgeMask = 9;
}

unsigned StereoData::MaxDisparity() const
{
  int rows = 0, cols = 0, edge = 0, stereo = 0;
  STELOX_DEMO_REQUIRE_OK(steloxGetResolution(m_context, &rows, &cols));
  STELOX_DEMO_REQUIRE_OK(steloxGetEdgeMask(m_context, &edge));
  STELOX_DEMO_REQUIRE_OK(steloxGetStereoMask(m_context, &stereo));
  // The widest range the masks leave. Example: 640 cols with edge mask 9 and stereo mask 11 give
  // 620, which must be positive.
  const int maxDisparity = cols - edge - stereo;
  STELOX_DEMO_REQUIRE(maxDisparity > 0);
  return static_cast<unsigned>(maxDisparity);
}

SteloxError StereoData::Stereo()
{
  return steloxStereo(m_context);
}

SteloxError StereoData::DisparityImage16(SteloxImage16& image) const
{
  return steloxGetImage16(m_context, SteloxImage16TypeDisparity, SteloxCameraReference, &image);
}

SteloxError StereoData::RectifyMono(SteloxImage& left, SteloxImage& right, SteloxMonoStereoPair& pair)
{
  // The library call takes the right image first, whatever the parameter order. The pair is then
  // rectified inside the context.
  const SteloxError error = steloxBuildMonoStereoPairFromBuffers(&right, &left, &pair);
  if (error != SteloxErrorOk)
    return error;
  return steloxRectify(m_context, &pair);
}

SteloxError StereoData::BuildColourPair(const SteloxColorImage& right, const SteloxColorImage& left,
                                        SteloxColorStereoPair& pair) const
{
  SteloxColorImage rightImage{}, leftImage{};
  // Each step runs only if the previous one succeeded, and the first error is returned.
  SteloxError error =
      steloxLoadColorImageFromBuffer(right.data, right.rows, right.cols, right.rowIncrement, &rightImage);
  if (error == SteloxErrorOk)
    error = steloxLoadColorImageFromBuffer(left.data, left.rows, left.cols, left.rowIncrement, &leftImage);
  if (error == SteloxErrorOk)
    error = steloxBuildColorStereoPairFromBuffers(&rightImage, &leftImage, &pair);
  return error;
}

SteloxError StereoData::ImageToBitmap(DisplayBitmap& bitmap, SteloxImageType type, SteloxCamera camera)
{
  SteloxImage image{};
  const SteloxError error = steloxGetImage(m_context, type, camera, &image);
  if (error != SteloxErrorOk)
    return error;
  // An empty library image is reported as rectification not done, and the bitmap is left as it
  // was.
  if (!image.data || image.rows < 1 || image.cols < 1)
    return SteloxErrorRectificationNotDone;
  // Packed copy: the library's rows may belong to a larger rectified image.
  const int rowBytes = image.cols;
  // Example: 640 cols with a row increment of 672 give a 640 * rows buffer with no padding.
  bitmap.buffer.resize(rowBytes * image.rows);
  for (int row = 0; row < image.rows; ++row)
    std::memcpy(bitmap.buffer.data() + row * rowBytes,
                image.data + static_cast<std::ptrdiff_t>(row) * image.rowIncrement, rowBytes);
  bitmap.image = QImage(reinterpret_cast<const uchar*>(bitmap.buffer.constData()), image.cols, image.rows, rowBytes,
                        QImage::Format_Grayscale8);
  return SteloxErrorOk;
}

SteloxError StereoData::RectifiedToBitmap(DisplayBitmap& bitmap, SteloxCamera camera)
{
  return ImageToBitmap(bitmap, SteloxImageTypeRectified, camera);
}

SteloxError StereoData::EdgeToBitmap(DisplayBitmap& bitmap, SteloxCamera camera)
{
  return ImageToBitmap(bitmap, SteloxImageTypeEdge, camera);
}

SteloxError StereoData::RectifiedColourToBitmap(SteloxColorStereoPair& pair, DisplayBitmap& bitmap, SteloxCamera camera)
{
  SteloxColorImage image{};
  const SteloxError error = steloxRectifyColorImage(m_context, camera, &pair, &image);
  if (error != SteloxErrorOk)
    return error;
  if (!image.data || image.rows < 1 || image.cols < 1)
    return SteloxErrorRectificationNotDone;
  // Blue, green, red, fourth byte in memory is Qt's 0xffRRGGBB word on a
  // little-endian machine: red and blue come out where the display wants them.
  const int rowBytes = image.cols * 4;
  bitmap.buffer.resize(rowBytes * image.rows);
  const auto* source = reinterpret_cast<const unsigned char*>(image.data);
  for (int row = 0; row < image.rows; ++row)
    std::memcpy(bitmap.buffer.data() + row * rowBytes, source + static_cast<std::ptrdiff_t>(row) * image.rowIncrement,
                rowBytes);
  bitmap.image = QImage(reinterpret_cast<const uchar*>(bitmap.buffer.constData()), image.cols, image.rows, rowBytes,
                        QImage::Format_RGB32);
  return SteloxErrorOk;
}

Point3_t StereoData::PointFromDisparity(int col, int row, unsigned short disparity16) const
{
  Point3_t point;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  // The library takes row before col. x and z are negated, and a failed conversion returns a
  // default Point3_t.
  if (steloxRCD16ToXYZ(m_context, row, col, disparity16, &x, &y, &z) == SteloxErrorOk)
    point = {-x, y, -z};
  return point;
}

SteloxError StereoData::ExtractPoints(SteloxImage3d*& image) const
{
  // An existing image is reused. Only a size mismatch destroys it and creates a new one, and any
  // other result is returned as it is.
  if (image) {
    const SteloxError error = steloxExtractImage3d(m_context, image);
    if (error != SteloxErrorImage3dSizeMismatch)
      return error;
    steloxDestroyImage3d(&image);
  }
  const SteloxError created = steloxCreateImage3d(m_context, &image);
  if (created != SteloxErrorOk)
    return created;
  return steloxExtractImage3d(m_context, image);
}

SteloxError StereoData::WriteCurrentContext(const FileDefinition_t& file) const
{
  // Starts as a write error, so that error is returned if the lambda never runs. The file name is
  // name, suffix, then extension.
  SteloxError error = SteloxErrorFileWrite;
  WriteFileSafely(file.name + SUFFIX_CURRENT + CONTEXT_FORMAT.extension, [&](const char* path) {
    error = steloxWriteCurrentContextToFile(m_context, path);
    return error == SteloxErrorOk;
  });
  return error;
}

SteloxError StereoData::WriteDefaultContext(const FileDefinition_t& file) const
{
  SteloxError error = SteloxErrorFileWrite;
  WriteFileSafely(file.name + SUFFIX_DEFAULT + CONTEXT_FORMAT.extension, [&](const char* path) {
    error = steloxWriteDefaultContextToFile(m_context, path);
    return error == SteloxErrorOk;
  });
  return error;
}

SteloxError StereoData::LoadDefaultContext(const QString& path)
{
  SteloxContext loaded = nullptr;
  const QByteArray localPath = path.toLocal8Bit();
  const SteloxError error = steloxGetDefaultContextFromFile(&loaded, localPath.constData());
  // On failure the current context stays in place; the old one is destroyed only once a loaded one
  // exists.
  if (error != SteloxErrorOk)
    return error;
  if (m_context)
    steloxDestroyContext(m_context);
  m_context = loaded;
  return SteloxErrorOk;
}

}  // namespace SteloxDemo
