// Calibration text of an ideal two-lens rig for images that are already
// rectified: what `stelox match --rectified`, the match job's mirrored-pair
// matcher and the Python module's Context.for_rectified load.
#ifndef STELOX_RIG_RECTIFIEDCALIBRATION_H
#define STELOX_RIG_RECTIFIEDCALIBRATION_H

#include <string>

namespace SteloxRig {

// An ideal rig for rectified images of rows x cols: no distortion, identity
// warps, focal length in pixels, principal point at the image centre,
// baseline in metres (a baseline above 0.195 m makes a wide configuration).
// Throws std::runtime_error for a size below 2 x 2, a non-positive focal
// length or baseline.
std::string rectifiedCalibrationText(int rows, int cols, double focalLength, double baseline);

}  // namespace SteloxRig

#endif
