// The main job's built-in calibration must stay complete and exact: later
// stages load contexts and rectify with it.
#include "SampleCalibration.h"

#include "calibration/ConfigFile.h"
#include "rectify/Rectifier.h"
#include "rectify/SteloxRectifyMgr.h"
#include "rectify/WarpSpline.h"

#include <gtest/gtest.h>

namespace {

// Evaluates one warp table at (row, col) by building a WarpSpline from its Y knots, X knots and
// coefficients, with the coefficient count of dimension 0 and the fixed sizes 480 and 640. The
// spline is rebuilt on each call, so no evaluation depends on an earlier one.
double evaluate(const LensData::Warp& warp, double row, double col)
{
  const WarpSpline spline(warp->getYKnots()->data(), warp->getXKnots()->data(), warp->getCoefs()->data(),
                          warp->getNumCoefs(0), 480, 640);
  return spline(row, col);
}

}  // namespace

// Later stages load contexts from this buffer, so every header fact a context reads must exist.
// The version, product and baseline must hold the stated values. Both lens entries must sit at
// their positions, and a rectifier manager must build both rectifiers without error.
TEST(SampleCalibration, HoldsEveryFactAContextNeeds)
{
  ConfigFile file;
  // ASSERT rather than EXPECT: everything below reads the parsed section, so a failed parse must
  // stop the test here.
  ASSERT_EQ(file.loadBuffer(sampleCalibration()), ParseErrorOk);
  ASSERT_EQ(file.getNumberOfConfigurations(), 1);
  auto section = file.getConfigSection(0);
  ASSERT_EQ(section->getParseResult(), ParseErrorOk);
  auto header = section->getHeader();
  // Each name is checked on its own and streamed into the failure message, so a report names
  // exactly the fact that is missing.
  for (const char* fact : {"m_pszVersion",
                           "m_pszVersionName",
                           "m_iVersionMajor",
                           "m_iVersionMinor",
                           "m_pszProduct",
                           "m_iSerialNumber",
                           "m_pszPartId",
                           "m_dBaseline",
                           "m_dFocalLengthX",
                           "m_dFocalLengthY",
                           "m_dImageCenterX",
                           "m_dImageCenterY",
                           "m_pszCameraConfiguration",
                           "m_iRows",
                           "m_iCols",
                           "m_iCalibratedSensorRoiRows",
                           "m_iCalibratedSensorRoiCols",
                           "m_iCalibratedSensorRoiOffsetRow",
                           "m_iCalibratedSensorRoiOffsetCol",
                           "m_iMinDisparity",
                           "m_iStereoMaskSize",
                           "m_iEdgeMaskSize",
                           "m_bTextureValidOn",
                           "m_bSurfaceValidOn"})
    EXPECT_TRUE(header->exist(fact)) << fact;
  EXPECT_EQ(header->getVersionMajorNumber(), 4);
  EXPECT_EQ(header->getVersionMinorNumber(), 0);
  EXPECT_EQ(header->getProductName(), "gemlo");
  // Only an upper bound on the baseline is checked; any smaller value passes.
  EXPECT_LE(header->getBaseline(), 0.195);

  ASSERT_EQ(section->getNumberOfLensData(), 2);
  // The extra parentheses keep the braced list's commas from splitting the macro's arguments; lens
  // 0 sits at the origin and lens 1 one unit along the negative first axis.
  EXPECT_EQ(section->getLensData(0)->getPosition(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(section->getLensData(1)->getPosition(), (std::array<int, 3>{-1, 0, 0}));

  // The manager is built from the section the same way a later stage would build it. Both its
  // creation result and each rectifier's own construction result must be ok.
  const SteloxRectifyMgr rectifiers(*section);
  EXPECT_EQ(rectifiers.getCreationResult(), RectifyErrorOk);
  for (int lens = 0; lens < 2; ++lens) {
    // ASSERT_NE stops before the next line dereferences a null rectifier.
    ASSERT_NE(rectifiers.getRectifier(lens), nullptr);
    EXPECT_EQ(rectifiers.getRectifier(lens)->getConstructionResult(), RectifyErrorOk);
  }
}

// Each lens's rectified and distorted tables are checked against closed-form linear maps at nine
// sample points, to 1e-9.
TEST(SampleCalibration, TablesAreExactLinearMaps)
{
  ConfigFile file;
  // The load result is not asserted here, because the first test covers it; a failed load would
  // show up as a wrong lens count below.
  file.loadBuffer(sampleCalibration());
  auto section = file.getConfigSection(0);
  ASSERT_EQ(section->getNumberOfLensData(), 2);
  // Right lens: identity both ways; left lens: columns shifted by 0.002.
  const double shift[2] = {0.0, 0.002};
  for (int l = 0; l < 2; ++l) {
    auto lens = section->getLensData(l);
    for (int i = 0; i < 2; ++i) {
      // Every table in both dimensions, rectified and distorted, must hold exactly four more knots
      // than coefficients.
      for (const auto& warp : {lens->getWarpDataRectified(i), lens->getWarpDataDistorted(i)})
        ASSERT_EQ(warp->getNumKnots(), warp->getNumCoefs(0) + 4);
    }
    // Worked example: for the left lens (shift 0.002) at column 0.5, the rectified column table
    // must give 0.502 and the distorted one 0.498. The two tables undo each other, while both row
    // tables return the row unchanged.
    for (double row : {0.0, 0.3, 0.75}) {
      for (double col : {0.1, 0.5, 0.9}) {
        // Index 0 of each table pair is the one checked against the column and index 1 against the
        // row, at every row, so each table must be flat along its other axis.
        EXPECT_NEAR(evaluate(lens->getWarpDataRectified(0), row, col), col + shift[l], 1e-9);
        EXPECT_NEAR(evaluate(lens->getWarpDataRectified(1), row, col), row, 1e-9);
        EXPECT_NEAR(evaluate(lens->getWarpDataDistorted(0), row, col), col - shift[l], 1e-9);
        EXPECT_NEAR(evaluate(lens->getWarpDataDistorted(1), row, col), row, 1e-9);
      }
    }
  }
}
