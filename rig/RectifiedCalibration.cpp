#include "RectifiedCalibration.h"

#include "CalibrationWriter.h"
#include "LensWarpFit.h"
#include "RigModel.h"

#include <array>
#include <stdexcept>

namespace SteloxRig {

namespace {

// The identity lens warps are the same functions of normalised coordinates
// for every image size, so they are fitted once, on a small ideal rig, and
// written for every size.
const std::array<LensWarps, kRigLensCount>& identityWarps()
{
  static const auto warps = [] {
    IdealRigParameters small;
    small.rows = 16;
    small.cols = 16;
    small.focalLength = 16.0;
    const RigModel rig = RigModel::ideal(small);
    std::array<LensWarps, kRigLensCount> fitted;
    for (int lens = 0; lens < kRigLensCount; ++lens)
      fitted[lens] = LensWarpFit::fit(rig, static_cast<RigLens>(lens));
    return fitted;
  }();
  return warps;
}

}  // namespace

std::string rectifiedCalibrationText(int rows, int cols, double focalLength, double baseline)
{
  if (rows < 2 || cols < 2)
    throw std::runtime_error("an image of " + std::to_string(cols) + "x" + std::to_string(rows) +
                             " pixels is too small for a stereo pair");
  if (!(focalLength > 0.0) || !(baseline > 0.0))
    throw std::runtime_error("the focal length and the baseline must be positive");
  IdealRigParameters parameters;
  parameters.rows = rows;
  parameters.cols = cols;
  parameters.focalLength = focalLength;
  parameters.baseline = baseline;
  CalibrationConfiguration configuration;
  configuration.rig = RigModel::ideal(parameters);
  configuration.warps = identityWarps();
  CalibrationIdentity identity;
  identity.partId = "rectified";
  CalibrationWriter writer(identity);
  writer.addConfiguration(configuration);
  return writer.text();
}

}  // namespace SteloxRig
