// The synthetic camera of the soak and stress runs: an ideal rig with lens
// distortion and small lens rotations, its calibration text and one rendered
// frame (grey and colour).
#ifndef STELOX_TESTS_SOAK_SOAKRIG_H
#define STELOX_TESTS_SOAK_SOAKRIG_H

#include "CalibrationWriter.h"
#include "RigModel.h"
#include "StereoRenderer.h"
#include "SyntheticScene.h"
#include "stelox.h"

#include <string>

namespace soak {

inline SteloxRig::RigModel distortedRig(int rows, int cols, double baseline)
{
  SteloxRig::IdealRigParameters parameters;
  parameters.rows = rows;
  parameters.cols = cols;
  parameters.focalLength = 500.0 * cols / 640.0;
  parameters.baseline = baseline;
  parameters.distortion[0] = {-0.10, 0.02, 0.0004, -0.0003, 0.0};
  parameters.distortion[1] = {-0.08, 0.015, -0.0002, 0.0005, 0.0};
  parameters.rotation[0] = cv::Vec3d(0.004, -0.006, 0.002);
  parameters.rotation[1] = cv::Vec3d(-0.003, 0.005, -0.004);
  return SteloxRig::RigModel::ideal(parameters);
}

struct RenderedCamera {
  std::string calibration;
  SteloxRig::StereoRendering rendering;
  SteloxMonoStereoPair mono{};
  SteloxColorStereoPair colour{};
};

// withWide adds a wide configuration (baseline 0.30 m) to the calibration;
// the frame is rendered through the narrow one.
inline RenderedCamera renderCamera(int rows, int cols, bool withWide)
{
  const SteloxRig::RigModel rig = distortedRig(rows, cols, 0.12);
  SteloxRig::CalibrationWriter writer;
  writer.addConfiguration(rig);
  if (withWide)
    writer.addConfiguration(distortedRig(rows, cols, 0.30));
  RenderedCamera camera;
  camera.calibration = writer.text();
  camera.rendering =
      SteloxRig::StereoRenderer(rig, SteloxRig::SyntheticScene::forRig(rig, 5, 24.0 * cols / 640)).render();
  const auto& r = camera.rendering;
  camera.mono.right = {rows, cols, rowInc(r.rawGrey[0]), r.rawGrey[0].bufferptr()};
  camera.mono.left = {rows, cols, rowInc(r.rawGrey[1]), r.rawGrey[1].bufferptr()};
  camera.colour.right = {rows, cols, rowInc(r.rawColour[0]),
                         reinterpret_cast<SteloxColorPixel*>(r.rawColour[0].bufferptr())};
  camera.colour.left = {rows, cols, rowInc(r.rawColour[1]),
                        reinterpret_cast<SteloxColorPixel*>(r.rawColour[1].bufferptr())};
  return camera;
}

}  // namespace soak

#endif
