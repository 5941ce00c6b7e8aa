#ifndef STELOX_RIG_COLLINEARRIG_H
#define STELOX_RIG_COLLINEARRIG_H

#include <array>

#include "RigModel.h"

namespace SteloxRig {

// The lenses of a three-lens camera, right to left along the x axis.
enum class CollinearLens {
  Right = 0,
  Centre = 1,
  Left = 2
};
constexpr int kCollinearLensCount = 3;

// Which pair of a three-lens camera a two-lens rig describes: the narrow pair
// is the right and the centre lens, the wide pair the right and the left lens.
enum class CollinearPair {
  Narrow = 0,
  Wide = 1
};

// An ideal three-lens rig: like IdealRigParameters, with the centre lens at
// (-narrowBaseline, 0, 0) and the left lens at (-wideBaseline, 0, 0) of the
// right rectified camera. All three lenses share the rectified pinhole
// camera; each has its own distortion and small rotation.
struct CollinearRigParameters {
  int rows = 480;
  int cols = 640;
  double focalLength = 500.0;  // pixels
  double centreRow = -1.0;     // negative: the image centre
  double centreCol = -1.0;
  double narrowBaseline = 0.1;  // metres, right to centre lens
  double wideBaseline = 0.2;    // metres, right to left lens
  std::array<Distortion, kCollinearLensCount> distortion{};
  std::array<cv::Vec3d, kCollinearLensCount> rotation{};  // as IdealRigParameters::rotation
};

// Three collinear lenses seen as the two stereo pairs they form. Each pair is
// an ordinary two-lens RigModel whose right lens is the shared right lens and
// whose left lens is the centre (narrow pair) or the left lens (wide pair),
// so the calibration writer and the renderer handle either pair unchanged.
class CollinearRig {
public:
  // Throws RigError for the same faults as RigModel::ideal, and when the
  // centre lens does not lie strictly between the right and the left lens.
  static CollinearRig ideal(const CollinearRigParameters& parameters);

  const RigModel& pair(CollinearPair which) const { return m_pairs[static_cast<int>(which)]; }
  // The two-lens rig and the lens within it that hold a lens of the camera.
  const RigModel& rigOf(CollinearLens lens) const;
  static RigLens lensInPair(CollinearLens lens)
  {
    return lens == CollinearLens::Right ? RigLens::Right : RigLens::Left;
  }
  // Distance of a lens from the right lens, metres.
  double offset(CollinearLens lens) const;

private:
  std::array<RigModel, 2> m_pairs;
};

}  // namespace SteloxRig

#endif
