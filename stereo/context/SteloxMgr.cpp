// The stereo context as the owner of its parts: identity and lens layout, and
// the calls that join several parts.
#include "context/SteloxMgr.h"

SteloxMgr::SteloxMgr() = default;

// Only 0 and 1 are accepted, so negative values are refused as well; on refusal the configuration
// stays as it was.
SteloxError SteloxMgr::setCameraConfig(int configuration)
{
  if (configuration < 0 || configuration > 1)
    return SteloxErrorInvalidCameraConfiguration;
  m_cameraConfig = static_cast<SteloxCameraConfiguration>(configuration);
  return SteloxErrorOk;
}

int SteloxMgr::getLensIndex(SteloxCamera camera) const
{
  // Only layout kind 0 has a lens mapping; any other kind makes every camera invalid, so the image
  // and buffer calls below all return SteloxErrorInvalidCamera.
  if (m_lensLayoutKind != 0)
    return InvalidLensIndex;
  switch (camera) {
  // The reference camera is the right one, so both share lens 0.
  case SteloxCameraReference:
  case SteloxCameraRight:
    return 0;
  case SteloxCameraLeft:
    return 1;
  }
  // Reached only for a camera value outside the listed enumerators.
  return InvalidLensIndex;
}

const char* SteloxMgr::getLensStr(SteloxCamera camera)
{
  // Every camera but Left, including Reference and out-of-range values, is named "Right".
  return camera == SteloxCameraLeft ? "Left" : "Right";
}

void SteloxMgr::generateLensToRectifierIndex()
{
  const int right = getLensIndex(SteloxCameraRight);
  const int left = getLensIndex(SteloxCameraLeft);
  // A lens the layout cannot place is skipped, leaving its rectifier mapping as it was.
  if (right != InvalidLensIndex)
    m_pipeline.mapLensToRectifier(right, 0);
  if (left != InvalidLensIndex)
    m_pipeline.mapLensToRectifier(left, 1);
}

FramePipeline::LensLayout SteloxMgr::lensLayout() const
{
  FramePipeline::LensLayout layout;
  layout.right = getLensIndex(SteloxCameraRight);
  layout.left = getLensIndex(SteloxCameraLeft);
  // The count comes from the calibration, not from how many of the two indices above are valid.
  layout.count = m_numberOfLenses;
  return layout;
}

void SteloxMgr::copyDeviceFreeStereoSettings(const SteloxMgr& other)
{
  // Lens layout, identity, camera configuration and world transform are not taken from other.
  m_settings.copyDeviceFreeFrom(other.m_settings);
  m_geometry.copyOutputGeometryFrom(other.m_geometry);
}

// The narrow configuration's limit: the disparity search must stay inside the
// rectified image (the wide configuration has none).
std::optional<long long> SteloxMgr::narrowDisparityLimit() const
{
  if (m_cameraConfig != SteloxCameraConfigurationNarrow)
    return std::nullopt;
  // Casting the columns first makes the subtraction run in long long. Example: 640 rectified
  // columns with a stereo mask of 16 give a limit of 624.
  return static_cast<long long>(m_geometry.getRectifiedSize().cols) - m_settings.getStereoMask();
}

SteloxError SteloxMgr::setDisparityRange(int minimum, int count)
{
  // The limit reflects the configuration and geometry at the time of the call; setCameraConfig
  // does not recheck a range that is already set.
  const std::optional<long long> limit = narrowDisparityLimit();
  return m_settings.setDisparityRange(minimum, count, limit);
}

SteloxError SteloxMgr::setMinMaxDisparities(int minimum, int maximum)
{
  const std::optional<long long> limit = narrowDisparityLimit();
  return m_settings.setMinMaxDisparities(minimum, maximum, limit);
}

bool SteloxMgr::determineLowpass()
{
  // The decision is stored first and then read back, so the return value is whatever the settings
  // keep.
  m_settings.setLowpass(m_geometry.needsLowpass());
  return m_settings.getLowpass();
}

// ---- Frame path ------------------------------------------------------------

SteloxError SteloxMgr::prepareRectificationData(int rows, int cols, int sourceRows, int sourceCols)
{
  // Each frame call builds the layout afresh and hands the pipeline the settings, geometry, images
  // and layout as one bundle, so it always sees the current lens mapping.
  const FramePipeline::LensLayout layout = lensLayout();
  return m_pipeline.prepareRectificationData({m_settings, m_geometry, m_images, layout}, rows, cols, sourceRows,
                                             sourceCols);
}

SteloxError SteloxMgr::rectify(const SteloxMonoStereoPair& pair)
{
  const FramePipeline::LensLayout layout = lensLayout();
  return m_pipeline.rectify({m_settings, m_geometry, m_images, layout}, pair);
}

SteloxError SteloxMgr::colorRectify(const SteloxColorStereoPair& pair)
{
  const FramePipeline::LensLayout layout = lensLayout();
  return m_pipeline.colorRectify({m_settings, m_geometry, m_images, layout}, pair);
}

SteloxError SteloxMgr::rectifyColorImage(SteloxCamera camera, const SteloxColorStereoPair& pair, SteloxColorImage& out)
{
  const FramePipeline::LensLayout layout = lensLayout();
  return m_pipeline.rectifyColorImage({m_settings, m_geometry, m_images, layout}, camera, pair, out);
}

SteloxError SteloxMgr::stereo()
{
  const FramePipeline::LensLayout layout = lensLayout();
  // The matcher is chosen from the stereo algorithm set at the moment of this call.
  return m_pipeline.stereo({m_settings, m_geometry, m_images, layout}, m_cameraConfig,
                           m_openCvMatchers.matcherFor(m_settings.getStereoAlgorithm()));
}

// ---- Images and pixel conversion --------------------------------------------

SteloxError SteloxMgr::getImage(SteloxImageType type, SteloxCamera camera, SteloxImage& out) const
{
  // The lens index is checked here, so the image store only ever receives 0 or 1.
  const int lens = getLensIndex(camera);
  if (lens == InvalidLensIndex)
    return SteloxErrorInvalidCamera;
  return m_images.getImage(type, lens, m_geometry, out);
}

SteloxError SteloxMgr::getImage16(SteloxImage16Type type, SteloxCamera camera, SteloxImage16& out) const
{
  if (type != SteloxImage16TypeDisparity)
    return SteloxErrorInvalidImageType;
  // Checks run in this order: image type, then whether stereo is enabled, then camera. A wrong
  // type is reported before a missing disparity.
  if (!m_settings.getDoStereo())
    return SteloxErrorDisparityNotDone;
  // The disparity image belongs to the reference (right) lens only; asking for Left is refused.
  if (camera != SteloxCameraReference && camera != SteloxCameraRight)
    return SteloxErrorInvalidCamera;
  return m_images.getImage16(m_geometry, out);
}

SteloxError SteloxMgr::getColorImage(SteloxColorImageType type, SteloxCamera camera, SteloxColorImage& out) const
{
  const int lens = getLensIndex(camera);
  if (lens == InvalidLensIndex)
    return SteloxErrorInvalidCamera;
  return m_images.getColorImage(type, lens, m_geometry, out);
}

SteloxError SteloxMgr::setImageBuffer(unsigned char* buffer, SteloxImageType type, SteloxCamera camera)
{
  const int lens = getLensIndex(camera);
  if (lens == InvalidLensIndex)
    return SteloxErrorInvalidCamera;
  // Caller buffers must hold the rectified size, not the output window size.
  return m_images.setImageBuffer(buffer, type, lens, m_geometry.getRectifiedSize());
}

SteloxError SteloxMgr::setImage16Buffer(unsigned short* buffer, SteloxImage16Type type, SteloxCamera camera)
{
  if (type != SteloxImage16TypeDisparity)
    return SteloxErrorInvalidImageType;
  if (camera != SteloxCameraReference && camera != SteloxCameraRight)
    return SteloxErrorInvalidCamera;
  return m_images.setImage16Buffer(buffer, m_geometry.getRectifiedSize());
}

SteloxError SteloxMgr::setColorImageBuffer(SteloxColorPixel* buffer, SteloxCamera camera)
{
  const int lens = getLensIndex(camera);
  if (lens == InvalidLensIndex)
    return SteloxErrorInvalidCamera;
  return m_images.setColorImageBuffer(buffer, lens, m_geometry.getRectifiedSize());
}

SteloxError SteloxMgr::rectifyPixel(SteloxCamera camera, float row, float col, float& rectRow, float& rectCol) const
{
  // Unlike the image calls, an unmapped camera is not refused here; InvalidLensIndex is passed to
  // the pipeline as it stands.
  return m_pipeline.rectifyPixel(m_geometry, getLensIndex(camera), row, col, rectRow, rectCol);
}

SteloxError SteloxMgr::unrectifyPixel(SteloxCamera camera, float rectRow, float rectCol, float& row, float& col) const
{
  return m_pipeline.unrectifyPixel(m_geometry, getLensIndex(camera), rectRow, rectCol, row, col);
}
