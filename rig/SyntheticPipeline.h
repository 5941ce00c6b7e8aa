// One synthetic frame through the whole library: a rig is calibrated and
// rendered, the calibration text is loaded as a context, the raw pair is
// rectified and matched through the C interface only, and the disparities
// are scored against the renderer's ground truth. Shared by stelox-run, the
// end-to-end tests and the benchmarks.
#ifndef STELOX_RIG_SYNTHETICPIPELINE_H
#define STELOX_RIG_SYNTHETICPIPELINE_H

#include "RigModel.h"
#include "StereoRenderer.h"
#include "stelox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SteloxRig {

struct RigCase {
  std::string name = "default";
  int rows = 480;  // raw (source) size
  int cols = 640;
  double baseline = 0.12;   // metres; above 0.195 is a wide configuration
  bool distortion = false;  // lens distortion and small lens rotations
  int outputDivisor = 1;    // output = source / divisor
  bool colour = false;
  int disparities = 64;
  double sceneMaxDisparity = 48.0;  // nearest object, in source pixels
  std::uint64_t seed = 7;
};

struct StageTimes {
  double calibrate = 0.0;  // fitting and writing the calibration (ms)
  double load = 0.0;
  double rectify = 0.0;  // first frame, tables included
  double rectifyAgain = 0.0;
  double stereo = 0.0;  // first frame, buffers and workers started
  double stereoAgain = 0.0;
};

// Ground-truth comparison over the pixels the matcher can see: inside its
// margins, seen by both lenses, away from depth edges and textured.
struct Score {
  long textured = 0;         // pixels scored
  long valid = 0;            // of those, with a valid disparity
  long withinHalfPixel = 0;  // of the valid ones, |error| <= 0.5
  double sumAbsError = 0.0;  // over the valid ones
  double density() const { return textured ? static_cast<double>(valid) / textured : 0.0; }
  double accuracy() const { return valid ? static_cast<double>(withinHalfPixel) / valid : 0.0; }
  double meanAbsError() const { return valid ? sumAbsError / valid : 0.0; }
};

// A grey image copied out of the library.
struct GreyImage {
  int rows = 0;
  int cols = 0;
  std::vector<unsigned char> pixels;
};

struct RunResult {
  SteloxError error = SteloxErrorOk;
  std::string failedCall;
  int outRows = 0;
  int outCols = 0;
  StageTimes times;
  Score score;
  GreyImage rectified[2];  // right, left
  GreyImage edge[2];
  std::vector<unsigned short> disparity;  // output rows x cols, packed
  // Median of |z - true depth| / true depth over the valid points of the
  // extracted 3D image, and how many points it covers.
  double medianDepthError = 0.0;
  long depthPoints = 0;
};

// The rig of a case: ideal, focal length 500 px at 640 columns, with lens
// distortion and small rotations when the case asks for them.
RigModel makeRig(const RigCase& rigCase);

// Standard deviation of a grey image over the square window of half size
// `half` around (row, col); the window must lie inside the image.
double localDeviation(const Image<unsigned char>& image, int row, int col, int half);

// Scores an output disparity image (rows x cols of the source / divisor)
// against the full-resolution ground truth of the rendering.
Score scoreDisparity(const StereoRendering& rendering, const std::vector<unsigned short>& disparity, int outRows,
                     int outCols, int divisor, int margin, int minimumDisparity);

// Renders, calibrates and runs one frame through the C interface. The
// rendering is returned for further use when asked for.
RunResult runSyntheticPipeline(const RigCase& rigCase, StereoRendering* renderingOut = nullptr);

}  // namespace SteloxRig

#endif
