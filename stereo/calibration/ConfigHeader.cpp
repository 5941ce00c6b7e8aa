/*
 * Builds the header of one configuration by looking up each header key among the lines it is
 * given. When a key's values parse, they are stored and one or more field names are recorded in
 * m_facts, so that exist() can tell a parsed value from a default. Nothing here fails the header;
 * a missing or malformed value only leaves its field and its fact unset. The recorded names are
 * the strings callers pass to exist(), so renaming one changes what those callers see.
 */
#include "calibration/ConfigHeader.h"

#include "calibration/CalibrationKeys.h"

using namespace ParseTools;

namespace {

// Keeps the low eight bits: 300 becomes 44, and -1 becomes 255.
unsigned char lowByte(int value)
{
  return static_cast<unsigned char>(value & 0xFF);
}

}  // namespace

ConfigHeader::ConfigHeader(const ConfigLine* lines, std::size_t count)
{
  // Each key fills its fields and records its facts only when its values
  // parse; the order follows the order of the keys in a calibration text.
  if (parseVersion(lines, count, m_version, m_versionName, m_versionMajor, m_versionMinor)) {
    // One successful version parse fills four fields, so all four facts are recorded together.
    m_facts.record("m_pszVersion");
    m_facts.record("m_pszVersionName");
    m_facts.record("m_iVersionMajor");
    m_facts.record("m_iVersionMinor");
  }
  if (parseTokenString(CalibrationKey::Product, lines, count, m_product))
    m_facts.record("m_pszProduct");
  if (parseTokenInt(CalibrationKey::SerialNumber, lines, count, m_serialNumber))
    m_facts.record("m_iSerialNumber");
  if (parseTokenString(CalibrationKey::PartId, lines, count, m_partId))
    m_facts.record("m_pszPartId");
  // Resolution is written rows first, unlike the sensor keys below.
  if (parseTokenIntInt(CalibrationKey::Resolution, lines, count, m_rows, m_cols)) {
    m_facts.record("m_iRows");
    m_facts.record("m_iCols");
  }
  // Sensor sizes and offsets are written columns first.
  if (parseTokenIntInt(CalibrationKey::SensorResolution, lines, count, m_sensorCols, m_sensorRows)) {
    // The recording order of facts carries no meaning; only the destination order of the parse
    // call decides which number becomes rows.
    m_facts.record("m_iSensorRows");
    m_facts.record("m_iSensorCols");
  }
  if (parseTokenIntInt(CalibrationKey::CalibratedSensorRoiResolution, lines, count, m_calibratedSensorRoiCols,
                       m_calibratedSensorRoiRows)) {
    m_facts.record("m_iCalibratedSensorRoiRows");
    m_facts.record("m_iCalibratedSensorRoiCols");
  }
  if (parseTokenIntInt(CalibrationKey::CalibratedSensorRoiOffset, lines, count, m_calibratedSensorRoiOffsetCol,
                       m_calibratedSensorRoiOffsetRow)) {
    m_facts.record("m_iCalibratedSensorRoiOffsetRow");
    m_facts.record("m_iCalibratedSensorRoiOffsetCol");
  }
  int numberLens = 0;
  // A parsed but negative count is rejected: for example, "NumCameras -2" leaves m_numberLens at 0
  // and records no fact.
  if (parseTokenInt(CalibrationKey::NumCameras, lines, count, numberLens) && numberLens >= 0) {
    m_numberLens = static_cast<unsigned>(numberLens);
    m_facts.record("m_uiNumberLens");
  }
  if (parseTokenDouble(CalibrationKey::SurfaceParameter, lines, count, m_configSphereRadius))
    m_facts.record("m_dConfigSphereRadius");
  int maxBlendingWidth = 0;
  // Read as an integer and widened, so "MaxBlendingWidth 12" gives 12.0.
  if (parseTokenInt(CalibrationKey::MaxBlendingWidth, lines, count, maxBlendingWidth)) {
    m_maxBlendingWidth = maxBlendingWidth;
    m_facts.record("m_dMaxBlendingWidth");
  }
  if (parseTokenString(CalibrationKey::Date, lines, count, m_dateCalibrated))
    m_facts.record("m_pszDateCalibrated");
  if (parseTokenDoubleDouble(CalibrationKey::FocalLength, lines, count, m_focalLengthX, m_focalLengthY)) {
    m_facts.record("m_dFocalLengthX");
    m_facts.record("m_dFocalLengthY");
  }
  // A second baseline number is allowed and ignored.
  if (parseTokenDouble(CalibrationKey::BaseLine, lines, count, m_baseline))
    m_facts.record("m_dBaseline");
  if (parseTokenString(CalibrationKey::CameraConfiguration, lines, count, m_cameraConfiguration))
    m_facts.record("m_pszCameraConfiguration");
  int shearAngle = 0;
  // Only the presence of a parseable angle is recorded; the header keeps no angle value.
  if (parseTokenInt(CalibrationKey::ShearAngle, lines, count, shearAngle))
    m_facts.record("m_iShearAngle");

  std::vector<double> matrix;
  // Each matrix gets its own shared copy of the local vector, so reusing that vector for the
  // unskew key does not change the skew matrix.
  if (parseTokenDoubles(CalibrationKey::SkewingMatrix, lines, count, m_sSkewMatrixSize, matrix)) {
    m_skewMatrix = std::make_shared<const std::vector<double>>(matrix);
    m_facts.record("m_arpSkewMatrix");
  }
  if (parseTokenDoubles(CalibrationKey::UnskewingMatrix, lines, count, m_sSkewMatrixSize, matrix)) {
    m_unskewMatrix = std::make_shared<const std::vector<double>>(matrix);
    m_facts.record("m_arpUnskewMatrix");
  }
  if (parseTokenDoubleDouble(CalibrationKey::ImageCenter, lines, count, m_imageCenterX, m_imageCenterY)) {
    m_facts.record("m_dImageCenterX");
    m_facts.record("m_dImageCenterY");
  }

  // The same local is reused for all four mapping keys, and each stored mapping keeps only its low
  // byte.
  int mapping = 0;
  if (parseTokenBool(CalibrationKey::BackForthValidation, lines, count, m_backForthValidOn))
    m_facts.record("m_bBackForthValidOn");
  if (parseTokenInt(CalibrationKey::BackForthValidationMapping, lines, count, mapping)) {
    // For example, a mapping of 255 stays 255, while 256 becomes 0.
    m_backForthValidMapping = lowByte(mapping);
    m_facts.record("m_backForthValidMapping");
  }
  if (parseTokenBool(CalibrationKey::UniqueValidation, lines, count, m_uniqueValidOn))
    m_facts.record("m_bUniqueValidOn");
  if (parseTokenDouble(CalibrationKey::UniqueValidationThreshold, lines, count, m_uniqueValidThreshold))
    m_facts.record("m_dUniqueValidThreshold");
  if (parseTokenInt(CalibrationKey::UniqueValidationMapping, lines, count, mapping)) {
    m_uniqueValidMapping = lowByte(mapping);
    m_facts.record("m_UniqueValidMapping");
  }
  if (parseTokenBool(CalibrationKey::TextureValidation, lines, count, m_textureValidOn))
    m_facts.record("m_bTextureValidOn");
  if (parseTokenDouble(CalibrationKey::TextureValidationThreshold, lines, count, m_textureValidThreshold))
    m_facts.record("m_dTextureValidThreshold");
  if (parseTokenInt(CalibrationKey::TextureValidationMapping, lines, count, mapping)) {
    m_textureValidMapping = lowByte(mapping);
    m_facts.record("m_TextureValidMapping");
  }
  if (parseTokenBool(CalibrationKey::SurfaceValidation, lines, count, m_surfaceValidOn))
    m_facts.record("m_bSurfaceValidOn");
  if (parseTokenInt(CalibrationKey::SurfaceValidationSize, lines, count, m_surfaceValidSize))
    m_facts.record("m_iSurfaceValidSize");
  if (parseTokenDouble(CalibrationKey::SurfaceValidationDifference, lines, count, m_surfaceValidDiff))
    m_facts.record("m_dSurfaceValidDiff");
  if (parseTokenInt(CalibrationKey::SurfaceValidationMapping, lines, count, mapping)) {
    m_surfaceValidMapping = lowByte(mapping);
    m_facts.record("m_SurfaceValidMapping");
  }

  if (parseTokenBool(CalibrationKey::SubPixelInterpolate, lines, count, m_subpixelInterpolateOn))
    m_facts.record("m_bSubpixelInterpolateOn");
  if (parseTokenBool(CalibrationKey::StrictSubpixelValidation, lines, count, m_strictSubpixelOn))
    m_facts.record("m_bStrictSubpixelOn");
  if (parseTokenBool(CalibrationKey::LowPass, lines, count, m_lowpassOn))
    m_facts.record("m_bLowpassOn");
  if (parseTokenBool(CalibrationKey::Rectify, lines, count, m_rectifyOn))
    m_facts.record("m_bRectifyOn");
  if (parseTokenBool(CalibrationKey::DoStereo, lines, count, m_doStereoOn))
    m_facts.record("m_bDoStereoOn");
  if (parseTokenBool(CalibrationKey::EdgeCorrelation, lines, count, m_edgeCorrelationOn))
    m_facts.record("m_bEdgeCorrelationOn");
  if (parseTokenInt(CalibrationKey::StereoMaskSize, lines, count, m_stereoMaskSize))
    m_facts.record("m_iStereoMaskSize");
  if (parseTokenInt(CalibrationKey::EdgeMaskSize, lines, count, m_edgeMaskSize))
    m_facts.record("m_iEdgeMaskSize");
  if (parseTokenInt(CalibrationKey::EdgePrefilter, lines, count, m_edgePrefilter))
    m_facts.record("m_iEdgePrefilter");
  if (parseTokenInt(CalibrationKey::CostAggregation, lines, count, m_costAggregation))
    m_facts.record("m_iCostAggregation");
  // Both penalties share one fact, so they are present or absent together.
  if (parseTokenIntInt(CalibrationKey::SemiGlobalPenalties, lines, count, m_semiGlobalP1, m_semiGlobalP2))
    m_facts.record("m_iSemiGlobalPenalties");
  // Written as minimum then maximum.
  if (parseTokenIntInt(CalibrationKey::Disparity, lines, count, m_minDisparity, m_maxDisparity)) {
    m_facts.record("m_iMinDisparity");
    m_facts.record("m_iMaxDisparity");
  }
  if (parseTokenBool(CalibrationKey::DisparityMappingOn, lines, count, m_disparityMappingOn))
    m_facts.record("m_bDisparityMappingOn");
  if (parseTokenIntInt(CalibrationKey::DisparityMapping, lines, count, m_minDisparityMapping, m_maxDisparityMapping)) {
    m_facts.record("m_iMinDisparityMapping");
    m_facts.record("m_iMaxDisparityMapping");
  }
  if (parseTokenString(CalibrationKey::ReleaseNotes, lines, count, m_releaseNotes))
    m_facts.record("m_pReleaseNotes");
  if (parseTokenString(CalibrationKey::RectificationQuality, lines, count, m_rectificationQuality))
    m_facts.record("m_pRectificationQuality");
}

ConfigHeader::Matrix ConfigHeader::getSkewMatrix(int& size) const
{
  // The size is reported even when the matrix is null; check the pointer or
  // exist("m_arpSkewMatrix") before using it.
  size = m_sSkewMatrixSize;
  return m_skewMatrix;
}

ConfigHeader::Matrix ConfigHeader::getUnskewMatrix(int& size) const
{
  size = m_sSkewMatrixSize;
  return m_unskewMatrix;
}
