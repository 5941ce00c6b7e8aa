// The OpenCV matchers of a stereo context: one block matcher and one
// semi-global matcher, made with the context from its settings of that moment;
// later changes of the context's own stereo settings do not reach them, only
// these setters. A copy of a context gets matchers of its own with the same
// settings, so that its settings change independently of the original's.
//
// A refused value leaves the matchers unchanged and prints one warning line
// on the standard error stream. Setters without a rule set both matchers;
// getters read the block matcher, except P1, P2 and the mode.
#ifndef STELOX_CONTEXT_OPENCVMATCHERS_H
#define STELOX_CONTEXT_OPENCVMATCHERS_H

#include "stelox.h"

#include <memory>

namespace cv {
class StereoBM;
class StereoMatcher;
class StereoSGBM;
}  // namespace cv

class ContextGeometry;
class ContextSettings;

class OpenCvMatchers {
public:
  explicit OpenCvMatchers(const ContextSettings& settings);
  OpenCvMatchers(const OpenCvMatchers& other);
  OpenCvMatchers& operator=(const OpenCvMatchers&) = delete;

  // The matcher of an OpenCV algorithm; null for the other algorithms.
  std::shared_ptr<cv::StereoMatcher> matcherFor(SteloxStereoAlgorithm algorithm) const;

  // Odd, 5 .. 255 and below the output size (a context without output
  // refuses every size).
  SteloxError setStereoMaskSize(int size, const ContextGeometry& geometry);
  int getStereoMaskSize() const;
  SteloxError setMinDisparity(int minimum);
  int getMinDisparity() const;
  SteloxError setNumDisparities(int count);  // positive multiple of 16
  int getNumDisparities() const;
  // The number of disparities becomes maximum - current minimum.
  SteloxError setMaxDisparity(int maximum);
  int getMaxDisparity() const;
  SteloxError setMinMaxDisparities(int minimum, int maximum);
  void getMinMaxDisparities(int& minimum, int& maximum) const;
  SteloxError setDisparityRange(int minimum, int count);
  void getDisparityRange(int& minimum, int& count) const;
  SteloxError setSpeckleWindowSize(int size);
  int getSpeckleWindowSize() const;
  SteloxError setSpeckleRange(int range);
  int getSpeckleRange() const;
  SteloxError setDisp12MaxDiff(int difference);
  int getDisp12MaxDiff() const;
  // 0 x-Sobel, 1 normalised response (OpenCV numbers them the other way).
  SteloxError setBMPreFilterType(int type);
  int getBMPreFilterType() const;
  // The rule of the mask size.
  SteloxError setBMPreFilterSize(int size, const ContextGeometry& geometry);
  int getBMPreFilterSize() const;
  SteloxError setPreFilterCap(int cap);  // 1 .. 63
  int getPreFilterCap() const;
  SteloxError setBMTextureThreshold(int threshold);
  int getBMTextureThreshold() const;
  SteloxError setUniquenessRatio(int ratio);
  int getUniquenessRatio() const;
  SteloxError setSGBMP1(int p1);
  int getSGBMP1() const;
  SteloxError setSGBMP2(int p2);
  int getSGBMP2() const;
  // 0 standard, 1 double pass, 2 three-way.
  SteloxError setSGBMMode(int mode);
  int getSGBMMode() const;

private:
  static bool acceptsMask(int size, const ContextGeometry& geometry);

  std::shared_ptr<cv::StereoBM> m_blockMatcher;
  std::shared_ptr<cv::StereoSGBM> m_semiGlobalMatcher;
};

#endif
