/*
 * Builds the two two-lens rigs of an ideal three-lens camera and says which rig, and which offset,
 * belongs to each lens.
 */
#include "CollinearRig.h"

namespace SteloxRig {

CollinearRig CollinearRig::ideal(const CollinearRigParameters& parameters)
{
  // The negated test also refuses NaN baselines, and equal baselines fail too.
  if (!(parameters.narrowBaseline > 0.0 && parameters.wideBaseline > parameters.narrowBaseline))
    throw RigError("three-lens rig: the centre lens must lie between the right and the left lens");
  CollinearRig rig;
  // Pair 0 (narrow) couples the right lens with the centre lens, pair 1 (wide) with the left lens.
  // The right lens's distortion and rotation come first in each.
  const CollinearLens partners[2] = {CollinearLens::Centre, CollinearLens::Left};
  for (int pair = 0; pair < 2; ++pair) {
    const int right = static_cast<int>(CollinearLens::Right);
    const int other = static_cast<int>(partners[pair]);
    IdealRigParameters two;
    two.rows = parameters.rows;
    two.cols = parameters.cols;
    two.focalLength = parameters.focalLength;
    two.centreRow = parameters.centreRow;
    two.centreCol = parameters.centreCol;
    two.baseline = pair == 0 ? parameters.narrowBaseline : parameters.wideBaseline;
    two.distortion = {parameters.distortion[right], parameters.distortion[other]};
    two.rotation = {parameters.rotation[right], parameters.rotation[other]};
    rig.m_pairs[pair] = RigModel::ideal(two);
  }
  return rig;
}

const RigModel& CollinearRig::rigOf(CollinearLens lens) const
{
  return pair(lens == CollinearLens::Left ? CollinearPair::Wide : CollinearPair::Narrow);
}

double CollinearRig::offset(CollinearLens lens) const
{
  // The right lens is the origin; each other lens takes the baseline of the rig that holds it.
  return lens == CollinearLens::Right ? 0.0 : rigOf(lens).baseline();
}

}  // namespace SteloxRig
