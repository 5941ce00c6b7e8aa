// Three collinear lenses as their narrow and wide pairs.

#include <gtest/gtest.h>

#include "CalibrationWriter.h"
#include "CollinearRig.h"
#include "stelox.h"

namespace {

using namespace SteloxRig;

// Three lenses whose first radial coefficients differ (-0.06, -0.05, -0.04), so each lens can be
// told apart by distortion[0] once the pairs are formed; the checks below show the entries run
// right, centre, left.
CollinearRigParameters threeLenses()
{
  CollinearRigParameters p;
  p.distortion = {Distortion{-0.06, 0.01, 0.0, 0.0, 0.0}, Distortion{-0.05, 0.0, 0.0, 0.0, 0.0},
                  Distortion{-0.04, 0.0, 0.0, 0.0, 0.0}};
  p.rotation = {cv::Vec3d(0.002, 0.0, 0.0), cv::Vec3d(0.0, -0.003, 0.0), cv::Vec3d(0.0, 0.0, 0.004)};
  return p;
}

TEST(CollinearRig, PairsShareTheRightLensAndKeepTheOthers)
{
  // Offsets are measured from the right lens: centre 0.1 and left 0.2. Each equals the baseline of
  // the pair that lens completes, narrow 0.1 and wide 0.2.
  const CollinearRig rig = CollinearRig::ideal(threeLenses());
  const RigModel& narrow = rig.pair(CollinearPair::Narrow);
  const RigModel& wide = rig.pair(CollinearPair::Wide);
  EXPECT_DOUBLE_EQ(narrow.baseline(), 0.1);
  EXPECT_DOUBLE_EQ(wide.baseline(), 0.2);
  EXPECT_DOUBLE_EQ(rig.offset(CollinearLens::Right), 0.0);
  EXPECT_DOUBLE_EQ(rig.offset(CollinearLens::Centre), 0.1);
  EXPECT_DOUBLE_EQ(rig.offset(CollinearLens::Left), 0.2);
  // The same raw right pixel maps to the same rectified place in both pairs;
  // the centre and left lenses keep their own distortion.
  double r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  // Both pairs must hold the same right lens, so one raw right pixel has to give identical
  // rectified coordinates in either pair.
  ASSERT_TRUE(narrow.rawToRectified(RigLens::Right, 10.0, 20.0, r1, c1));
  ASSERT_TRUE(wide.rawToRectified(RigLens::Right, 10.0, 20.0, r2, c2));
  EXPECT_DOUBLE_EQ(r1, r2);
  EXPECT_DOUBLE_EQ(c1, c2);
  // rigOf is compared by address, so it must hand back the very pair object from pair(), not an
  // equal copy.
  EXPECT_EQ(&rig.rigOf(CollinearLens::Centre), &narrow);
  EXPECT_EQ(&rig.rigOf(CollinearLens::Left), &wide);
  EXPECT_EQ(CollinearRig::lensInPair(CollinearLens::Centre), RigLens::Left);
  EXPECT_DOUBLE_EQ(rig.rigOf(CollinearLens::Centre).lens(RigLens::Left).distortion[0], -0.05);
  EXPECT_DOUBLE_EQ(rig.rigOf(CollinearLens::Left).lens(RigLens::Left).distortion[0], -0.04);

  // A narrow baseline of 0.3, above the 0.2 the wide pair had with these parameters, puts the
  // pairs in the wrong order, and ideal must throw RigError.
  CollinearRigParameters swapped = threeLenses();
  swapped.narrowBaseline = 0.3;
  EXPECT_THROW(CollinearRig::ideal(swapped), RigError);
}

TEST(CollinearRig, BothPairsMakeOneCalibrationWithTwoConfigurations)
{
  // The narrow pair is added first. A context loaded from the text reports 0.1 until it is
  // switched to the wide configuration, which reports 0.2.
  const CollinearRig rig = CollinearRig::ideal(threeLenses());
  CalibrationWriter writer;
  writer.addConfiguration(rig.pair(CollinearPair::Narrow));
  writer.addConfiguration(rig.pair(CollinearPair::Wide));
  SteloxContext context = nullptr;
  ASSERT_EQ(steloxGetDefaultContextFromMemory(&context, writer.text().c_str()), SteloxErrorOk);
  float baseline = 0.0f;
  ASSERT_EQ(steloxGetBaseline(context, &baseline), SteloxErrorOk);
  EXPECT_FLOAT_EQ(baseline, 0.1f);
  ASSERT_EQ(steloxSetCameraConfiguration(context, SteloxCameraConfigurationWide), SteloxErrorOk);
  ASSERT_EQ(steloxGetBaseline(context, &baseline), SteloxErrorOk);
  EXPECT_FLOAT_EQ(baseline, 0.2f);
  // The context came from steloxGetDefaultContextFromMemory and must be released here.
  steloxDestroyContext(context);
}

}  // namespace
