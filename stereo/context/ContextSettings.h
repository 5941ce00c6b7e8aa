// Settings and validation of a stereo context: every rectification, edge
// filtering, matching and validation setting with the rule of its setter, and
// the records that hand them to the stereo engine. Setters refuse a value
// outside its range with SteloxErrorInvalidSetting and keep the old value.
#ifndef STELOX_CONTEXT_CONTEXTSETTINGS_H
#define STELOX_CONTEXT_CONTEXTSETTINGS_H

#include "match/PreprocessParameters.h"
#include "match/StereoParameters.h"
#include "stelox.h"

#include <optional>

class ContextSettings {
public:
  static constexpr int kMaxDisparityCount = 4078;
  static constexpr int kMaxDisparity = kMaxDisparityCount + 784;
  // Path costs are bytes: a census cost (at most 48) plus a penalty must stay
  // below 255, the code of a disparity that cannot be matched.
  static constexpr int kMaxSemiGlobalPenalty = 200;

  bool getEdgeCorrelation() const { return m_edgeCorrelationOn; }
  void setEdgeCorrelation(bool on) { m_edgeCorrelationOn = on; }
  int getEdgeMask() const { return m_edgeMaskSize; }
  SteloxError setEdgeMask(int size);  // odd, 3 .. 11
  SteloxEdgePrefilter getEdgePrefilter() const { return m_edgePrefilter; }
  SteloxError setEdgePrefilter(SteloxEdgePrefilter prefilter);  // one of the enumeration
  bool getDoStereo() const { return m_doStereoOn; }
  void setDoStereo(bool on) { m_doStereoOn = on; }
  int getStereoMask() const { return m_stereoMaskSize; }
  SteloxError setStereoMask(int size);     // odd, 1 .. 23
  SteloxError setAnyStereoMask(int size);  // 1 or more
  bool getRectify() const { return m_rectifyOn; }
  void setRectify(bool on) { m_rectifyOn = on; }
  bool getTextureValidation() const { return m_textureValidOn; }
  void setTextureValidation(bool on) { m_textureValidOn = on; }
  double getTextureValidationThreshold() const { return m_textureThreshold; }
  SteloxError setTextureValidationThreshold(double threshold);  // 0 .. 128
  unsigned char getTextureValidationMapping() const { return m_textureMapping; }
  void setTextureValidationMapping(unsigned char mapping) { m_textureMapping = mapping; }
  bool getBackForthValidation() const { return m_backForthValidOn; }
  void setBackForthValidation(bool on) { m_backForthValidOn = on; }
  unsigned char getBackForthValidationMapping() const { return m_backForthMapping; }
  void setBackForthValidationMapping(unsigned char mapping) { m_backForthMapping = mapping; }
  // Uniqueness: a pixel whose second-best score outside the best offset's
  // neighbours (+-1) is within threshold x best of the best is rejected.
  bool getUniqueValidation() const { return m_uniqueValidOn; }
  void setUniqueValidation(bool on) { m_uniqueValidOn = on; }
  double getUniqueValidationThreshold() const { return m_uniqueThreshold; }
  SteloxError setUniqueValidationThreshold(double threshold);  // 0 .. 1
  unsigned char getUniqueValidationMapping() const { return m_uniqueMapping; }
  void setUniqueValidationMapping(unsigned char mapping) { m_uniqueMapping = mapping; }
  SteloxCostAggregation getCostAggregation() const { return m_costAggregation; }
  SteloxError setCostAggregation(SteloxCostAggregation aggregation);  // one of the enumeration
  int getSemiGlobalP1() const { return m_semiGlobalP1; }
  int getSemiGlobalP2() const { return m_semiGlobalP2; }
  // 1 <= p1 <= p2 <= kMaxSemiGlobalPenalty.
  SteloxError setSemiGlobalPenalties(int p1, int p2);
  unsigned char getSubpixelValidationMapping() const { return m_subpixelMapping; }
  void setSubpixelValidationMapping(unsigned char mapping) { m_subpixelMapping = mapping; }
  bool getSurfaceValidation() const { return m_surfaceValidOn; }
  void setSurfaceValidation(bool on) { m_surfaceValidOn = on; }
  int getSurfaceValidationSize() const { return m_surfaceSize; }
  SteloxError setSurfaceValidationSize(int size);  // 0 or more pixels
  double getSurfaceValidationDifference() const { return m_surfaceDifference; }
  SteloxError setSurfaceValidationDifference(double difference);  // not negative
  unsigned char getSurfaceValidationMapping() const { return m_surfaceMapping; }
  void setSurfaceValidationMapping(unsigned char mapping) { m_surfaceMapping = mapping; }
  bool getSubpixelInterpolation() const { return m_subpixelOn; }
  void setSubpixelInterpolation(bool on) { m_subpixelOn = on; }
  bool getStrictSubpixel() const { return m_strictSubpixelOn; }
  // The low-pass decision of the last frame (or of the calibration).
  bool getLowpass() const { return m_lowpassOn; }
  void setLowpass(bool on) { m_lowpassOn = on; }
  SteloxStereoAlgorithm getStereoAlgorithm() const { return m_stereoAlgorithm; }
  // Any value is stored; the engine refuses unknown ones when stereo runs.
  void setStereoAlgorithm(SteloxStereoAlgorithm algorithm) { m_stereoAlgorithm = algorithm; }
  // Edge images are made and matched only for the built-in correlation.
  bool matchesEdges() const { return m_edgeCorrelationOn && m_stereoAlgorithm == SteloxStereoAlgorithmCorrelation; }

  // Minimum and count of disparities: SteloxErrorInvalidNumberOfDisparities for
  // a count below 1; SteloxErrorInvalidSetting for a count above 4078, a
  // negative minimum or a maximum above 4862 or above maximumLimit (the
  // narrow configuration's rectified columns less the stereo mask; none for
  // the wide configuration).
  SteloxError setDisparityRange(int minimum, int count, std::optional<long long> maximumLimit);
  SteloxError setMinMaxDisparities(int minimum, int maximum, std::optional<long long> maximumLimit);
  int getMinDisparity() const { return m_minDisparity; }
  int getMaxDisparity() const { return m_maxDisparity; }

  // Warper kind, size and sampling shifts: constants of every context.
  KernelType kernelType() const { return static_cast<KernelType>(m_kernelType); }
  int kernelParameter() const { return m_kernelParameter; }
  int rowShiftPercent() const { return m_rowShiftPercent; }
  int colShiftPercent() const { return m_colShiftPercent; }

  // The recommended matching setting (prefilter, masks, texture,
  // back-and-forth, uniqueness and surface validation), measured for the best quality per
  // time on real scenes; the disparity range, the mappings and the matcher
  // stay as they are.
  void applyRecommended();
  // The recommended dense setting: semi-global aggregation on the rectified
  // images with the penalties and validations that measured best; the
  // disparity range, the mappings and the matcher stay as they are.
  void applyRecommendedDense();

  // Every setting except the stereo algorithm, which stays with its camera
  // configuration.
  void copyDeviceFreeFrom(const ContextSettings& other);

  // The records handed to the stereo engine; the matcher of the stereo record
  // is left to the caller.
  Stelox::PreprocessParameters preprocessRecord() const;
  void fillStereoRecord(Stelox::StereoParameters& record, SteloxCameraConfiguration configuration) const;

private:
  bool m_textureValidOn = true;
  double m_textureThreshold = 0.5;
  unsigned char m_textureMapping = 255;
  bool m_backForthValidOn = false;
  unsigned char m_backForthMapping = 251;
  // Off by default so that results stay those of the calibration's settings;
  // 254 is the one code of 251 .. 255 no other validation uses.
  bool m_uniqueValidOn = false;
  double m_uniqueThreshold = 0.1;
  unsigned char m_uniqueMapping = 254;
  // The window stays the default so that every result of older settings and
  // files is unchanged.
  SteloxCostAggregation m_costAggregation = SteloxCostAggregationWindow;
  int m_semiGlobalP1 = 40;
  int m_semiGlobalP2 = 64;
  bool m_surfaceValidOn = true;
  int m_surfaceSize = 200;
  double m_surfaceDifference = 1.0;
  unsigned char m_surfaceMapping = 252;
  bool m_subpixelOn = true;
  bool m_strictSubpixelOn = false;
  unsigned char m_subpixelMapping = 253;
  int m_stereoMaskSize = 7;
  int m_edgeMaskSize = 7;
  SteloxEdgePrefilter m_edgePrefilter = SteloxEdgePrefilterBandPass;
  bool m_edgeCorrelationOn = true;
  bool m_doStereoOn = true;
  bool m_rectifyOn = true;
  bool m_lowpassOn = true;
  int m_minDisparity = 0;
  int m_maxDisparity = 32;
  SteloxStereoAlgorithm m_stereoAlgorithm = SteloxStereoAlgorithmCorrelation;
  int m_kernelType = 0;
  int m_kernelParameter = 5;
  int m_rowShiftPercent = 0;
  int m_colShiftPercent = 0;
};

#endif
