/*
 * Fills the loader's SteloxMgr from one calibration section in three stages: the section's parse
 * result is mapped to an error code, the pipeline's rectify manager is created from the section,
 * and populateSteloxMgr copies the header into the context. Header reading has two groups.
 * Mandatory checks stop at the first missing key or unsupported value. Optional checks then
 * overwrite a default only for keys present in the file. All checks write into the one shared
 * context, and some read what an earlier check stored, so their order matters.
 */
#include "context/SteloxMgrLoader.h"

#include "context/SteloxHelper.h"
#include "rectify/SteloxRectifyMgr.h"

#include <strings.h>

namespace {

// Products a context accepts, with their lens layout kind.
struct ProductEntry {
  const char* name;
  // Compared with the header's product name by exact, case-sensitive match in setProduct; only
  // kind 0 is accepted, and a listed name with another kind is refused.
  int layoutKind;
};
// A product name must appear here; a name not found fails the load with
// SteloxErrorInvalidContextConfiguration.
const ProductEntry kProducts[] = {{"gemlo", 0}};

}  // namespace

// The context exists from construction on, so the check methods dereference m_context without
// testing it.
SteloxMgrLoader::SteloxMgrLoader() : m_context(std::make_shared<SteloxMgr>())
{}

SteloxError SteloxMgrLoader::loadDefaultContext(const ConfigSection& section)
{
  // Each stage runs only while the previous one returned SteloxErrorOk, so the first failure is
  // the one returned; for example, a parse error skips both rectifier creation and header reading.
  SteloxError result = SteloxHelper::parseToSteloxError(section.getParseResult());
  if (result == SteloxErrorOk)
    result = SteloxHelper::rectifyToSteloxError(m_context->m_pipeline.getRectifyMgr()->create(section));
  if (result == SteloxErrorOk)
    result = populateSteloxMgr(section);
  if (result != SteloxErrorOk)
    m_context.reset();
  return result;
}

SteloxError SteloxMgrLoader::populateSteloxMgr(const ConfigSection& section)
{
  // Stored before the header test, so a section without a header still leaves its config lines in
  // the context.
  m_context->m_configLines = section.getConfigLines();
  const std::shared_ptr<const ConfigHeader> headerPointer = section.getHeader();
  if (!headerPointer)
    return SteloxErrorCorruptConfigurationFile;
  const ConfigHeader& header = *headerPointer;
  // The mandatory checks, run in this order; checkVersion comes first because
  // checkCalibratedSensorRoi later reads the major version it stores.
  SteloxError (SteloxMgrLoader::*const stops[])(const ConfigHeader&) = {
      &SteloxMgrLoader::checkVersion,      &SteloxMgrLoader::checkProduct,
      &SteloxMgrLoader::checkSerialNumber, &SteloxMgrLoader::checkPartId,
      &SteloxMgrLoader::checkBaseline,     &SteloxMgrLoader::checkFocalLength,
      &SteloxMgrLoader::checkImageCenter,  &SteloxMgrLoader::checkCameraConfiguration};
  // Any nonzero result ends the load at once and is returned, leaving the context filled only by
  // the checks that ran before it.
  for (auto check : stops)
    if (const SteloxError result = (this->*check)(header))
      return result;
  // The optional checks run only after every mandatory one passed; they return nothing, and a key
  // absent from the header keeps the context's default.
  checkBackForthValidation(header);
  checkUniqueValidation(header);
  checkTextureValidation(header);
  checkSurfaceValidation(header);
  // Takes no header: subpixel interpolation is switched on for every loaded file.
  checkSubpixel();
  checkStereoParams(header);
  checkReleaseNotes(header);
  checkResolution(header);
  checkDisparity(header);
  // Must stay after checkVersion, since it reads m_versionMajor to decide whether the sensor area
  // keys apply.
  checkCalibratedSensorRoi(header);
  return SteloxErrorOk;
}

bool SteloxMgrLoader::isVersionCompatible(const ConfigHeader& header)
{
  const int major = header.getVersionMajorNumber();
  const int minor = header.getVersionMinorNumber();
  // Accepts 2.0, 2.1, 2.2, 3.0 and 4.0; for example 2.3 and 3.1 are refused, as is any major other
  // than 2, 3 or 4.
  if (major == 2)
    return minor >= 0 && minor <= 2;
  return (major == 3 || major == 4) && minor == 0;
}

SteloxError SteloxMgrLoader::checkVersion(const ConfigHeader& header)
{
  // A missing key is reported as a corrupt file, while present but unsupported numbers give the
  // distinct version error below.
  if (!header.exist("m_pszVersion") || !header.exist("m_pszVersionName") || !header.exist("m_iVersionMajor") ||
      !header.exist("m_iVersionMinor"))
    return SteloxErrorCorruptConfigurationFile;
  if (!isVersionCompatible(header))
    return SteloxErrorInvalidConfigurationFileVersion;
  m_context->m_versionText = header.getVersionName();
  m_context->m_versionName = header.getVersionName();
  // Stored only after the compatibility test, so m_versionMajor is 2, 3 or 4 whenever later checks
  // read it.
  m_context->m_versionMajor = header.getVersionMajorNumber();
  m_context->m_versionMinor = header.getVersionMinorNumber();
  return SteloxErrorOk;
}

SteloxError SteloxMgrLoader::checkProduct(const ConfigHeader& header)
{
  if (!header.exist("m_pszProduct"))
    return SteloxErrorCorruptConfigurationFile;
  // A present but unknown name gives the same error as an unsupported layout kind, not the
  // corrupt-file error above.
  return setProduct(header.getProductName());
}

SteloxError SteloxMgrLoader::setProduct(const std::string& name)
{
  for (const ProductEntry& product : kProducts) {
    if (name != product.name)
      continue;
    if (product.layoutKind != 0)
      return SteloxErrorInvalidContextConfiguration;
    SteloxMgr& context = *m_context;
    context.m_productName = name;
    context.m_lensLayoutKind = 0;
    // Every accepted product gets the fixed two-lens layout, with the right lens pushed before the
    // left.
    context.m_numberOfLenses = 2;
    context.m_lensContainer.push_back(SteloxCameraRight);
    context.m_lensContainer.push_back(SteloxCameraLeft);
    // Called after both lenses are pushed, so the index it builds sees the whole container.
    context.generateLensToRectifierIndex();
    return SteloxErrorOk;
  }
  return SteloxErrorInvalidContextConfiguration;
}

SteloxError SteloxMgrLoader::checkSerialNumber(const ConfigHeader& header)
{
  if (!header.exist("m_iSerialNumber"))
    return SteloxErrorCorruptConfigurationFile;
  m_context->m_serialNumber = header.getSerialNumber();
  return SteloxErrorOk;
}

SteloxError SteloxMgrLoader::checkPartId(const ConfigHeader& header)
{
  if (!header.exist("m_pszPartId"))
    return SteloxErrorCorruptConfigurationFile;
  m_context->m_partId = header.getPartId();
  return SteloxErrorOk;
}

SteloxError SteloxMgrLoader::checkBaseline(const ConfigHeader& header)
{
  if (!header.exist("m_dBaseline"))
    return SteloxErrorCorruptConfigurationFile;
  m_context->m_geometry.setBaseline(header.getBaseline());
  return SteloxErrorOk;
}

SteloxError SteloxMgrLoader::checkFocalLength(const ConfigHeader& header)
{
  if (!header.exist("m_dFocalLengthX") || !header.exist("m_dFocalLengthY"))
    return SteloxErrorCorruptConfigurationFile;
  ContextGeometry& geometry = m_context->m_geometry;
  // setIntrinsics replaces all four intrinsics, so the current image centre is read back and
  // passed unchanged; checkImageCenter does the same with the focal lengths stored here.
  geometry.setIntrinsics(header.getFocalLengthX(), header.getFocalLengthY(), geometry.getImageCenterX(),
                         geometry.getImageCenterY());
  return SteloxErrorOk;
}

SteloxError SteloxMgrLoader::checkImageCenter(const ConfigHeader& header)
{
  if (!header.exist("m_dImageCenterX") || !header.exist("m_dImageCenterY"))
    return SteloxErrorCorruptConfigurationFile;
  ContextGeometry& geometry = m_context->m_geometry;
  geometry.setIntrinsics(geometry.getFocalLengthX(), geometry.getFocalLengthY(), header.getImageCenterX(),
                         header.getImageCenterY());
  return SteloxErrorOk;
}

SteloxError SteloxMgrLoader::checkCameraConfiguration(const ConfigHeader& header)
{
  if (!header.exist("m_pszCameraConfiguration"))
    return SteloxErrorCorruptConfigurationFile;
  // strcasecmp ignores case, so "2CameraHorizontal" is accepted too; any other configuration fails
  // the load.
  if (strcasecmp(header.getCameraConfiguration().c_str(), "2CAMERAHORIZONTAL") != 0)
    return SteloxErrorInvalidContextConfiguration;
  m_context->setCameraConfig(SteloxCameraConfigurationNarrow);
  return SteloxErrorOk;
}

void SteloxMgrLoader::checkBackForthValidation(const ConfigHeader& header)
{
  // Each key is applied on its own, so a file may set a mapping without the on flag, or the
  // reverse.
  if (header.exist("m_bBackForthValidOn"))
    m_context->m_settings.setBackForthValidation(header.getBackForthValidOn());
  if (header.exist("m_backForthValidMapping"))
    m_context->m_settings.setBackForthValidationMapping(header.getBackForthValidMapping());
}

// A threshold outside 0 .. 1 keeps the default, as a refused setter would.
void SteloxMgrLoader::checkUniqueValidation(const ConfigHeader& header)
{
  if (header.exist("m_bUniqueValidOn"))
    m_context->m_settings.setUniqueValidation(header.getUniqueValidOn());
  if (header.exist("m_UniqueValidMapping"))
    m_context->m_settings.setUniqueValidationMapping(header.getUniqueValidMapping());
  if (header.exist("m_dUniqueValidThreshold"))
    m_context->m_settings.setUniqueValidationThreshold(header.getUniqueValidThreshold());
}

void SteloxMgrLoader::checkTextureValidation(const ConfigHeader& header)
{
  if (header.exist("m_bTextureValidOn"))
    m_context->m_settings.setTextureValidation(header.getTextureValidOn());
  if (header.exist("m_TextureValidMapping"))
    m_context->m_settings.setTextureValidationMapping(header.getTextureValidMapping());
  if (header.exist("m_dTextureValidThreshold"))
    m_context->m_settings.setTextureValidationThreshold(header.getTextureValidThreshold());
}

void SteloxMgrLoader::checkSurfaceValidation(const ConfigHeader& header)
{
  if (header.exist("m_bSurfaceValidOn"))
    m_context->m_settings.setSurfaceValidation(header.getSurfaceValidOn());
  if (header.exist("m_SurfaceValidMapping"))
    m_context->m_settings.setSurfaceValidationMapping(header.getSurfaceValidMapping());
  if (header.exist("m_iSurfaceValidSize"))
    m_context->m_settings.setSurfaceValidationSize(header.getSurfaceValidSize());
  if (header.exist("m_dSurfaceValidDiff"))
    m_context->m_settings.setSurfaceValidationDifference(header.getSurfaceValidDiff());
}

void SteloxMgrLoader::checkSubpixel()
{
  m_context->m_settings.setSubpixelInterpolation(true);
}

void SteloxMgrLoader::checkStereoParams(const ConfigHeader& header)
{
  if (header.exist("m_bRectifyOn"))
    m_context->m_settings.setRectify(header.getRectifyOn());
  if (header.exist("m_bDoStereoOn"))
    m_context->m_settings.setDoStereo(header.getDoStereoOn());
  if (header.exist("m_bEdgeCorrelationOn"))
    m_context->m_settings.setEdgeCorrelation(header.getEdgeCorrelationOn());
  // Both mask setters return an error code that is dropped here; the C interface setters for these
  // masks hand it back to the caller instead.
  if (header.exist("m_iStereoMaskSize"))
    m_context->m_settings.setStereoMask(header.getStereoMaskSize());
  if (header.exist("m_iEdgeMaskSize"))
    m_context->m_settings.setEdgeMask(header.getEdgeMaskSize());
  // Files from older writers lack the key and keep the band-pass filter; an
  // unknown value is refused by the setter like a bad mask size.
  if (header.exist("m_iEdgePrefilter"))
    m_context->m_settings.setEdgePrefilter(static_cast<SteloxEdgePrefilter>(header.getEdgePrefilter()));
  // Files without these keys keep the window aggregation and the default
  // penalties; values the setters refuse keep them too.
  if (header.exist("m_iCostAggregation"))
    m_context->m_settings.setCostAggregation(static_cast<SteloxCostAggregation>(header.getCostAggregation()));
  if (header.exist("m_iSemiGlobalPenalties"))
    m_context->m_settings.setSemiGlobalPenalties(header.getSemiGlobalP1(), header.getSemiGlobalP2());
}

void SteloxMgrLoader::checkReleaseNotes(const ConfigHeader& header)
{
  if (header.exist("m_pReleaseNotes"))
    m_context->m_releaseNotes = header.getReleaseNotes();
}

void SteloxMgrLoader::checkResolution(const ConfigHeader& header)
{
  // Both keys are needed; a file with only one of them keeps the default resolution.
  if (header.exist("m_iRows") && header.exist("m_iCols"))
    m_context->m_geometry.setResolution(header.getRowsResolution(), header.getColsResolution());
}

// The second value counts disparities.
void SteloxMgrLoader::checkDisparity(const ConfigHeader& header)
{
  if (header.exist("m_iMinDisparity") && header.exist("m_iMaxDisparity"))
    m_context->setDisparityRange(header.getMinDisparity(), header.getMaxDisparity());
}

void SteloxMgrLoader::checkCalibratedSensorRoi(const ConfigHeader& header)
{
  // Files of major version 2 or 3 leave the sensor area untouched; only 4.x files, the one newer
  // major that checkVersion accepts, go further.
  if (m_context->m_versionMajor <= 3)
    return;
  // The four explicit area keys win; the braced value lists offset row, offset column, then rows
  // and columns.
  if (header.exist("m_iCalibratedSensorRoiRows") && header.exist("m_iCalibratedSensorRoiCols") &&
      header.exist("m_iCalibratedSensorRoiOffsetRow") && header.exist("m_iCalibratedSensorRoiOffsetCol")) {
    m_context->m_geometry.setCalibratedSensorRoi(
        {header.getCalibratedSensorRoiOffsetRow(), header.getCalibratedSensorRoiOffsetCol(),
         header.getCalibratedSensorRoiRows(), header.getCalibratedSensorRoiCols()});
  } else if (header.exist("m_iSensorRows") && header.exist("m_iSensorCols")) {
    // Without the four keys, a file with the sensor size gets the whole sensor from offset 0, 0;
    // for example, 800 sensor rows and 1280 sensor columns give {0, 0, 800, 1280}. With neither
    // set of keys the area is left as it was.
    m_context->m_geometry.setCalibratedSensorRoi(
        {0, 0, header.getSensorRowsResolution(), header.getSensorColsResolution()});
  }
}
