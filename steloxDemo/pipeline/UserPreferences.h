// The stereo and display settings of one view context. Copied by value: every
// settings change travels as a whole record (tool box -> main window -> active
// sub-window -> view context -> frame grabber -> frame manager -> library).
#ifndef STELOXDEMO_USERPREFERENCES_H
#define STELOXDEMO_USERPREFERENCES_H

#include "SteloxDemoTypes.h"
#include "stelox.h"

#include <QPoint>
#include <QString>

namespace SteloxDemo {

// Fields without a stated default are read from the stereo context before
// first use (StereoData::ReadParameters); the values here are only what a
// record holds before that.
struct UserPreferences {
  unsigned minDisparity = 0;  // whole pixels, built-in algorithm
  unsigned maxDisparity = 240;
  bool depthDisplay = false;  // distance feed selected
  bool colourActive = true;   // colour scale; false: grey scale
  int stereoMask = 11;
  int edgeMask = 9;
  bool textureValidation = true;
  float textureThreshold = 0.2f;
  bool surfaceValidation = true;
  float surfaceDifference = 1.0f;
  int surfaceSize = 200;
  bool backForthValidation = false;
  bool uniqueValidation = false;
  float uniqueThreshold = 0.1f;  // 0 .. 1
  SteloxEdgePrefilter edgePrefilter = SteloxEdgePrefilterBandPass;
  SteloxCostAggregation costAggregation = SteloxCostAggregationWindow;
  int semiGlobalP1 = 8;  // 1 <= P1 <= P2 <= 200
  int semiGlobalP2 = 32;
  Resolution_t resolution;  // processing resolution
  BitmapIdentificator_t currentBitmap = RAW_SIDE_BY_SIDE;
  ColourScheme_t colourScheme = DEFAULT_COLOUR_SCHEME;
  bool nearToFar = true;
  std::array<RGBAColour_t, VALIDATION_COUNT> validationColours = VALIDATION_COLOURS;
  SteloxStereoAlgorithm stereoAlgorithm = SteloxStereoAlgorithmCorrelation;
  int ocvMinDisparity = 1;
  int ocvNumDisparities = 32;
  int ocvStereoMaskSize = 7;
  int ocvSpeckleWindowSize = 200;
  int ocvSpeckleRange = 1;
  int ocvUniquenessRatio = 10;
  int ocvPreFilterCap = 31;
  int ocvDisp12MaxDiff = 1;
  int bmTextureThreshold = 3;
  int bmPreFilterSize = 7;
  int bmPreFilterType = 0;
  int sgbmP1 = 392;
  int sgbmP2 = 1568;
  int sgbmMode = 0;
  // Set by the tool box when the disparity range, the OpenCV range, the tab,
  // the colour scale or a validation colour changed: the frame manager then
  // passes range, scheme and colours on to the colouring.
  bool refresh = false;

  // Accepts texture, subpixel, surface and back-and-forth; ignores the others.
  void SetValidationColour(validationID_t id, RGBAColour_t colour);
  // The stored colour of those four ids, FILL_COLOUR for any other.
  RGBAColour_t ValidationColour(validationID_t id) const;
};

// The hovered pixel of a feed and the texts shown for it in the info panel.
struct PixelInfo_t {
  QPoint location;
  QString disparity = QStringLiteral("Not Available");
  QString distance = QStringLiteral("Not Available");
};

// A clicked pixel: when `request` is set, the next colouring puts the 3D point
// of that pixel into `centre` (point-cloud centre of rotation).
struct CentreOfRotation_t {
  QPoint location;
  bool request = false;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

}  // namespace SteloxDemo

Q_DECLARE_METATYPE(SteloxDemo::UserPreferences)

#endif
