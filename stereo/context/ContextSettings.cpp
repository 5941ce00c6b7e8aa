// Settings and validation of a stereo context.
#include "context/ContextSettings.h"

SteloxError ContextSettings::setEdgeMask(int size)
{
  if (size < 3 || size > 11 || size % 2 == 0)
    return SteloxErrorInvalidSetting;
  m_edgeMaskSize = size;
  return SteloxErrorOk;
}

SteloxError ContextSettings::setEdgePrefilter(SteloxEdgePrefilter prefilter)
{
  if (prefilter != SteloxEdgePrefilterBandPass && prefilter != SteloxEdgePrefilterGradient)
    return SteloxErrorInvalidSetting;
  m_edgePrefilter = prefilter;
  return SteloxErrorOk;
}

SteloxError ContextSettings::setStereoMask(int size)
{
  if (size < 1 || size > 23 || size % 2 == 0)
    return SteloxErrorInvalidSetting;
  m_stereoMaskSize = size;
  return SteloxErrorOk;
}

SteloxError ContextSettings::setAnyStereoMask(int size)
{
  if (size < 1)
    return SteloxErrorInvalidSetting;
  m_stereoMaskSize = size;
  return SteloxErrorOk;
}

// The negated test also refuses NaN.
SteloxError ContextSettings::setTextureValidationThreshold(double threshold)
{
  if (!(threshold >= 0.0 && threshold <= 128.0))
    return SteloxErrorInvalidSetting;
  m_textureThreshold = threshold;
  return SteloxErrorOk;
}

SteloxError ContextSettings::setUniqueValidationThreshold(double threshold)
{
  if (!(threshold >= 0.0 && threshold <= 1.0))
    return SteloxErrorInvalidSetting;
  m_uniqueThreshold = threshold;
  return SteloxErrorOk;
}

SteloxError ContextSettings::setCostAggregation(SteloxCostAggregation aggregation)
{
  if (aggregation != SteloxCostAggregationWindow && aggregation != SteloxCostAggregationSemiGlobal)
    return SteloxErrorInvalidSetting;
  m_costAggregation = aggregation;
  return SteloxErrorOk;
}

SteloxError ContextSettings::setSemiGlobalPenalties(int p1, int p2)
{
  if (p1 < 1 || p1 > p2 || p2 > kMaxSemiGlobalPenalty)
    return SteloxErrorInvalidSetting;
  m_semiGlobalP1 = p1;
  m_semiGlobalP2 = p2;
  return SteloxErrorOk;
}

SteloxError ContextSettings::setSurfaceValidationSize(int size)
{
  if (size < 0)
    return SteloxErrorInvalidSetting;
  m_surfaceSize = size;
  return SteloxErrorOk;
}

SteloxError ContextSettings::setSurfaceValidationDifference(double difference)
{
  if (!(difference >= 0.0))
    return SteloxErrorInvalidSetting;
  m_surfaceDifference = difference;
  return SteloxErrorOk;
}

// The maximum is computed in 64 bits: minimum + count must not wrap.
SteloxError ContextSettings::setDisparityRange(int minimum, int count, std::optional<long long> maximumLimit)
{
  if (count < 1)
    return SteloxErrorInvalidNumberOfDisparities;
  if (count > kMaxDisparityCount || minimum < 0)
    return SteloxErrorInvalidSetting;
  const long long maximum = static_cast<long long>(minimum) + count;
  if (maximumLimit && maximum > *maximumLimit)
    return SteloxErrorInvalidSetting;
  if (maximum > kMaxDisparity)
    return SteloxErrorInvalidSetting;
  m_minDisparity = minimum;
  m_maxDisparity = static_cast<int>(maximum);
  return SteloxErrorOk;
}

SteloxError ContextSettings::setMinMaxDisparities(int minimum, int maximum, std::optional<long long> maximumLimit)
{
  if (minimum >= maximum || minimum < 0 || static_cast<long long>(maximum) - minimum > kMaxDisparityCount)
    return SteloxErrorInvalidSetting;
  if (maximumLimit && maximum > *maximumLimit)
    return SteloxErrorInvalidSetting;
  if (maximum > kMaxDisparity)
    return SteloxErrorInvalidSetting;
  m_minDisparity = minimum;
  m_maxDisparity = maximum;
  return SteloxErrorOk;
}

// The first of stelox_match_quality --sweep on the Middlebury pairs (the
// settings within 3 points of StereoBM's density, then the most pairs on
// which both the error is at or below StereoBM's and the density at or above,
// then by error): the clipped gradient with an 11 x 11 window, both
// cross-checks and surfaces that break at half a pixel beat StereoBM on every
// pair, where no band-pass setting does (the gradient keeps the texture of
// flat regions that the band-pass filter flattens). The texture threshold
// barely matters once the others are on. The edge mask is the best one of the
// band-pass filter, for a context that switches back to it.
void ContextSettings::applyRecommended()
{
  m_edgePrefilter = SteloxEdgePrefilterGradient;
  m_stereoMaskSize = 11;
  m_edgeMaskSize = 5;
  m_edgeCorrelationOn = true;
  m_textureValidOn = true;
  m_textureThreshold = 0.5;
  m_backForthValidOn = true;
  m_uniqueValidOn = true;
  m_uniqueThreshold = 0.075;
  m_surfaceValidOn = true;
  m_surfaceSize = 200;
  m_surfaceDifference = 0.5;
}

// stelox_match_quality --dense-sweep over penalties (p1 4 .. 40, p2 24 ..
// 160), uniqueness (off, 0.03 .. 0.075), back-and-forth and surface
// validation: the largest share of the Middlebury pairs at or above
// StereoSGBM 3-way's density less one point with at most its share of pixels
// more than 1 px off (3 of 4; Tsukuba stays about 10 points less dense), then
// the smallest error. A large p1 against census costs of 0 .. 48 keeps
// surfaces smooth where the costs of neighbouring disparities are close.
void ContextSettings::applyRecommendedDense()
{
  m_costAggregation = SteloxCostAggregationSemiGlobal;
  m_semiGlobalP1 = 40;
  m_semiGlobalP2 = 64;
  m_edgeCorrelationOn = false;
  m_textureValidOn = false;
  m_backForthValidOn = true;
  m_uniqueValidOn = true;
  m_uniqueThreshold = 0.075;
  m_surfaceValidOn = true;
  m_surfaceSize = 200;
  m_surfaceDifference = 1.0;
}

void ContextSettings::copyDeviceFreeFrom(const ContextSettings& other)
{
  const SteloxStereoAlgorithm algorithm = m_stereoAlgorithm;
  *this = other;
  m_stereoAlgorithm = algorithm;
}

Stelox::PreprocessParameters ContextSettings::preprocessRecord() const
{
  Stelox::PreprocessParameters record;
  record.kernelType = kernelType();
  record.kernelParameter = m_kernelParameter;
  record.edgeCorrelation = matchesEdges();
  // The gradient image is defined up to the image's edges (mirrored rows and
  // columns), so it leaves no margin, like a 1 x 1 mask.
  record.edgeMaskSize = m_edgePrefilter == SteloxEdgePrefilterGradient ? 1 : m_edgeMaskSize;
  record.lowpass = m_lowpassOn;
  return record;
}

void ContextSettings::fillStereoRecord(Stelox::StereoParameters& record, SteloxCameraConfiguration configuration) const
{
  record.cameraConfiguration = configuration;
  record.stereoMaskSize = m_stereoMaskSize;
  record.minimumDisparity = m_minDisparity;
  record.maximumDisparity = m_maxDisparity;
  record.textureValidation = m_textureValidOn;
  record.textureThreshold = m_textureThreshold;
  record.textureMapping = m_textureMapping;
  record.backForthValidation = m_backForthValidOn;
  record.backForthMapping = m_backForthMapping;
  record.uniqueValidation = m_uniqueValidOn;
  record.uniqueThreshold = m_uniqueThreshold;
  record.uniqueMapping = m_uniqueMapping;
  record.surfaceValidation = m_surfaceValidOn;
  record.surfaceSize = m_surfaceSize;
  record.surfaceDifference = m_surfaceDifference;
  record.surfaceMapping = m_surfaceMapping;
  record.subpixelMapping = m_subpixelMapping;
  record.costAggregation = m_costAggregation;
  record.semiGlobalP1 = m_semiGlobalP1;
  record.semiGlobalP2 = m_semiGlobalP2;
  record.stereoAlgorithm = m_stereoAlgorithm;
}
