// Settings of one frame's matching, filled by the context right before use and
// copied by value into every band task.
#ifndef STELOX_MATCH_STEREOPARAMETERS_H
#define STELOX_MATCH_STEREOPARAMETERS_H

#include "stelox.h"

#include <memory>

namespace cv {
class StereoMatcher;
}

namespace Stelox {

struct StereoParameters {
  int cameraConfiguration = 0;  // 0 narrow, 1 wide
  int stereoMaskSize = 7;       // side of the square correlation window
  int minimumDisparity = 0;
  int maximumDisparity = 63;
  bool textureValidation = true;
  double textureThreshold = 0.0;
  unsigned char textureMapping = 255;  // invalid code 0xFF00 + mapping
  bool backForthValidation = true;
  unsigned char backForthMapping = 251;
  bool uniqueValidation = false;
  double uniqueThreshold = 0.1;  // relative: 0.1 rejects a second best within 10 % of the best
  unsigned char uniqueMapping = 254;
  bool surfaceValidation = true;
  int surfaceSize = 0;             // smallest surface kept, in pixels
  double surfaceDifference = 1.0;  // largest disparity step inside a surface
  unsigned char surfaceMapping = 252;
  unsigned char subpixelMapping = 253;  // also the fill of unmatched pixels
  int stereoAlgorithm = 0;              // 0 built-in correlation, 1 .. 4 OpenCV
  // Cost aggregation of the built-in correlation and, for the semi-global
  // one, its smoothness penalties (1 <= p1 <= p2 <= 200, in census cost units).
  SteloxCostAggregation costAggregation = SteloxCostAggregationWindow;
  int semiGlobalP1 = 40;
  int semiGlobalP2 = 64;
  // The OpenCV matcher of algorithms 1 .. 4; copies of the record share it.
  std::shared_ptr<cv::StereoMatcher> matcher;
};

// The built-in correlation over minimum .. maximum with a mask x mask window,
// texture validation (threshold 0.5) and back-and-forth validation on, surface
// validation off (200 pixels, difference 1 once switched on): the engine's runs
// outside a context, in tests, benchmarks and quality tables. A context fills
// its record from its own settings instead.
inline StereoParameters correlationSettings(int mask, int minimum, int maximum)
{
  StereoParameters s;
  s.stereoMaskSize = mask;
  s.minimumDisparity = minimum;
  s.maximumDisparity = maximum;
  s.textureValidation = true;
  s.textureThreshold = 0.5;
  s.backForthValidation = true;
  s.surfaceValidation = false;
  s.surfaceSize = 200;
  s.surfaceDifference = 1.0;
  return s;
}

}  // namespace Stelox

#endif
