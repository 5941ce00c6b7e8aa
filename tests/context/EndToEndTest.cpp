// Synthetic rigs rendered with ground truth, rectified and matched through
// the C interface with the default settings: disparities must lie within
// half a pixel of the truth on the textured, non-occluded pixels, and most
// of those pixels must be valid.
#include "CalibrationWriter.h"
#include "SyntheticPipeline.h"
#include "SyntheticScene.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills a RigCase from the arguments and derives two fields from the size, the disparity search
// count and the largest disparity the synthetic scene may hold, so each table entry gets matching
// settings.
SteloxRig::RigCase rigCase(const char* name, int rows, int cols, double baseline, bool distortion, int divisor,
                           bool colour)
{
  SteloxRig::RigCase result;
  result.name = name;
  result.rows = rows;
  result.cols = cols;
  result.baseline = baseline;
  result.distortion = distortion;
  result.outputDivisor = divisor;
  result.colour = colour;
  // Only a full-size output wider than 640 columns searches 128 disparities: 1280 columns at
  // divisor 1 gives 128, while 1280 at divisor 2 and every 640-column case give 64.
  result.disparities = divisor == 1 && cols > 640 ? 128 : 64;
  // The scene's disparity scales with width from 48 at 640 columns: 1280 columns gives 48 * 1280 /
  // 640 = 96, under the 128 searched for the full-size 1280 case.
  result.sceneMaxDisparity = 48.0 * cols / 640.0;
  return result;
}

TEST(EndToEnd, SyntheticRigsMatchTheGroundTruth)
{
  // Each entry changes little from the plain 640x480 rig: distortion, a 0.30 baseline instead of
  // 0.12, a halved output, colour input, or the doubled 1280x960 size.
  const SteloxRig::RigCase cases[] = {
      rigCase("narrow 640x480", 480, 640, 0.12, false, 1, false),
      rigCase("narrow 640x480 distorted", 480, 640, 0.12, true, 1, false),
      rigCase("wide 640x480 distorted", 480, 640, 0.30, true, 1, false),
      rigCase("narrow 640x480 distorted, half output", 480, 640, 0.12, true, 2, false),
      rigCase("narrow 640x480 distorted, colour", 480, 640, 0.12, true, 1, true),
      rigCase("wide 1280x960 distorted", 960, 1280, 0.30, true, 1, false),
      rigCase("narrow 1280x960 distorted, half output, colour", 960, 1280, 0.12, true, 2, true),
  };
  for (const SteloxRig::RigCase& test : cases) {
    SCOPED_TRACE(test.name);
    // runSyntheticPipeline renders, rectifies, matches and scores one case; its result carries the
    // first failing call's code and name, the output size and the Score.
    const SteloxRig::RunResult run = SteloxRig::runSyntheticPipeline(test);
    // ASSERT stops the whole test at the first case whose pipeline fails; failedCall names the
    // interface call that went wrong.
    ASSERT_EQ(run.error, SteloxErrorOk) << run.failedCall;
    const SteloxRig::Score& score = run.score;
    // The figures are printed for every case that ran, before the expectations, so a falling
    // density or accuracy shows before it crosses a threshold.
    std::printf(
        "[ figures  ] %-48s %4dx%-4d scored %7ld  density %5.1f %%  within 0.5 px %5.1f %%  "
        "mean error %.3f px\n",
        test.name.c_str(), run.outCols, run.outRows, score.textured, 100.0 * score.density(), 100.0 * score.accuracy(),
        score.meanAbsError());
    // Guards against passing on a tiny scored set: at 640x480 more than 76800 pixels must be
    // textured and non-occluded.
    EXPECT_GT(score.textured, run.outRows * run.outCols / 4);
    EXPECT_GE(score.accuracy(), 0.95);
    EXPECT_GE(score.density(), 0.80);
  }
}

// A copy keeps working on the shared rectification tables and workers after
// its source is destroyed, and gives the source's results.
TEST(EndToEnd, CopyProcessesAfterTheSourceIsDestroyed)
{
  // A small 240x320 distorted rig keeps the test quick; the image records below are built for that
  // same size.
  SteloxRig::RigCase test = rigCase("copy", 240, 320, 0.12, true, 1, false);
  const SteloxRig::RigModel rig = SteloxRig::makeRig(test);
  SteloxRig::CalibrationWriter writer;
  writer.addConfiguration(rig);
  const std::string calibration = writer.text();
  const SteloxRig::SyntheticScene scene = SteloxRig::SyntheticScene::forRig(rig, 3, 24.0);
  const SteloxRig::StereoRendering rendering = SteloxRig::StereoRenderer(rig, scene).render();
  // Raw view 0 goes in as the right image and view 1 as the left, matching the builder's argument
  // order.
  SteloxImage right = {240, 320, rowInc(rendering.rawGrey[0]), rendering.rawGrey[0].bufferptr()};
  SteloxImage left = {240, 320, rowInc(rendering.rawGrey[1]), rendering.rawGrey[1].bufferptr()};
  SteloxMonoStereoPair pair;
  ASSERT_EQ(steloxBuildMonoStereoPairFromBuffers(&right, &left, &pair), SteloxErrorOk);

  SteloxContext source = nullptr;
  ASSERT_EQ(steloxGetDefaultContextFromMemory(&source, calibration.c_str()), SteloxErrorOk);
  ASSERT_EQ(steloxRectify(source, &pair), SteloxErrorOk);
  ASSERT_EQ(steloxStereo(source), SteloxErrorOk);
  SteloxImage16 disparity;
  ASSERT_EQ(steloxGetImage16(source, SteloxImage16TypeDisparity, SteloxCameraRight, &disparity), SteloxErrorOk);
  // rowIncrement is in bytes and each disparity takes two, so rows * rowIncrement / 2 counts every
  // value including row padding; a 640-byte increment over 240 rows would give 76800 values.
  std::vector<unsigned short> expected(disparity.data, disparity.data + disparity.rows * disparity.rowIncrement / 2);

  SteloxContext copy = nullptr;
  // The copy is taken after the source has processed a frame, and the source is destroyed at once,
  // so everything after runs only on what the copy holds or shares.
  ASSERT_EQ(steloxCopyContext(source, &copy), SteloxErrorOk);
  ASSERT_EQ(steloxDestroyContext(source), SteloxErrorOk);
  SteloxImage edge;
  // Before the copy has run anything, and with its source gone, its left edge image must exist and
  // start with 128.
  ASSERT_EQ(steloxGetImage(copy, SteloxImageTypeEdge, SteloxCameraLeft, &edge), SteloxErrorOk);
  ASSERT_NE(edge.data, nullptr);
  EXPECT_EQ(edge.data[0], 128);
  // Stereo succeeds on the copy without a rectify call on it, so it carries the source's rectified
  // state; the misuse tests require a fresh context to answer SteloxErrorRectificationNotDone
  // here.
  ASSERT_EQ(steloxStereo(copy), SteloxErrorOk);
  ASSERT_EQ(steloxRectify(copy, &pair), SteloxErrorOk);
  ASSERT_EQ(steloxStereo(copy), SteloxErrorOk);
  ASSERT_EQ(steloxGetImage16(copy, SteloxImage16TypeDisparity, SteloxCameraRight, &disparity), SteloxErrorOk);
  // Sizes are compared first so memcmp never reads past either buffer.
  ASSERT_EQ(static_cast<std::size_t>(disparity.rows * disparity.rowIncrement / 2), expected.size());
  EXPECT_EQ(std::memcmp(disparity.data, expected.data(), expected.size() * 2), 0);

  // Pixel conversion: the output offset is taken off the rectifier's result.
  float row = 0, col = 0, rawRow = 0, rawCol = 0;
  // A raw pixel at the centre of the 240x320 frame should move by less than 3 rows under
  // rectification.
  ASSERT_EQ(steloxRectifyPixel(copy, SteloxCameraRight, 120.0f, 160.0f, &row, &col), SteloxErrorOk);
  EXPECT_NEAR(row, 120.0f, 3.0f);
  // The round trip back to raw coordinates must land within 0.05 px of where it started.
  ASSERT_EQ(steloxUnrectifyPixel(copy, SteloxCameraRight, row, col, &rawRow, &rawCol), SteloxErrorOk);
  EXPECT_NEAR(rawRow, 120.0f, 0.05f);
  EXPECT_NEAR(rawCol, 160.0f, 0.05f);
  EXPECT_EQ(steloxRectifyPixel(copy, static_cast<SteloxCamera>(4), 1.0f, 1.0f, &row, &col), SteloxErrorInvalidCamera);
  // A point far outside the rectified frame has no raw counterpart.
  EXPECT_EQ(steloxUnrectifyPixel(copy, SteloxCameraLeft, -5000.0f, -5000.0f, &rawRow, &rawCol),
            SteloxErrorCannotUnrectifyPixel);
  ASSERT_EQ(steloxDestroyContext(copy), SteloxErrorOk);
}

// In region-of-interest mode the output is the region's window of the
// rectified frame: at the source's scale it equals that window of a
// full-frame run, for the mono and the colour path.
TEST(EndToEnd, RegionOfInterestIsAWindowOfTheRectifiedFrame)
{
  const SteloxRig::RigModel rig = SteloxRig::makeRig(rigCase("region", 240, 320, 0.12, true, 1, false));
  SteloxRig::CalibrationWriter writer;
  writer.addConfiguration(rig);
  const std::string calibration = writer.text();
  const SteloxRig::SyntheticScene scene = SteloxRig::SyntheticScene::forRig(rig, 5, 24.0);
  const SteloxRig::StereoRendering rendering = SteloxRig::StereoRenderer(rig, scene).render();
  // Wraps a rendered 4-byte-per-pixel Image as a SteloxColorImage over the same memory; the cast
  // relies on SteloxColorPixel being 4 bytes, which the layout test checks.
  const auto colourRecord = [](const Image<Pixel8x4>& image) {
    return SteloxColorImage{image.nRows(), image.nCols(), rowInc(image),
                            reinterpret_cast<SteloxColorPixel*>(image.bufferptr())};
  };
  SteloxMonoStereoPair mono = {{240, 320, rowInc(rendering.rawGrey[0]), rendering.rawGrey[0].bufferptr()},
                               {240, 320, rowInc(rendering.rawGrey[1]), rendering.rawGrey[1].bufferptr()}};
  SteloxColorStereoPair colour = {colourRecord(rendering.rawColour[0]), colourRecord(rendering.rawColour[1])};
  // Row 60, column 80, 120 rows by 160 columns: the offsets and sizes used in the checks below.
  const SteloxROI roi = {60, 80, 120, 160};

  for (const bool useColour : {false, true}) {
    SCOPED_TRACE(useColour ? "colour" : "mono");
    SteloxContext full = nullptr, window = nullptr;
    ASSERT_EQ(steloxGetDefaultContextFromMemory(&full, calibration.c_str()), SteloxErrorOk);
    ASSERT_EQ(steloxGetDefaultContextFromMemory(&window, calibration.c_str()), SteloxErrorOk);
    // The full-frame context is set to the source size 240x320, so both contexts rectify at scale
    // 1.
    ASSERT_EQ(steloxSetResolution(full, 240, 320), SteloxErrorOk);
    // Set the window, switch it on, then give it an output of exactly its own 120x160, so it is
    // cut out at the source's scale.
    ASSERT_EQ(steloxSetRoi(window, roi), SteloxErrorOk);
    ASSERT_EQ(steloxSetRoiOn(window, 1), SteloxErrorOk);
    ASSERT_EQ(steloxSetResolution(window, 120, 160), SteloxErrorOk);
    for (SteloxContext context : {full, window})
      ASSERT_EQ(useColour ? steloxColorRectify(context, &colour) : steloxRectify(context, &mono), SteloxErrorOk);
    SteloxImage whole, part;
    ASSERT_EQ(steloxGetImage(full, SteloxImageTypeRectified, SteloxCameraLeft, &whole), SteloxErrorOk);
    ASSERT_EQ(steloxGetImage(window, SteloxImageTypeRectified, SteloxCameraLeft, &part), SteloxErrorOk);
    ASSERT_EQ(part.rows, 120);
    ASSERT_EQ(part.cols, 160);
    // Row r of the window must equal row r + 60 of the full frame from column 80, 160 bytes wide;
    // window row 0 matches full row 60.
    for (int r = 0; r < part.rows; ++r)
      ASSERT_EQ(std::memcmp(part.data + r * part.rowIncrement, whole.data + (r + 60) * whole.rowIncrement + 80, 160), 0)
          << "row " << r;
    float row = 0, col = 0, fullRow = 0, fullCol = 0;
    ASSERT_EQ(steloxRectifyPixel(window, SteloxCameraRight, 120.0f, 160.0f, &row, &col), SteloxErrorOk);
    ASSERT_EQ(steloxRectifyPixel(full, SteloxCameraRight, 120.0f, 160.0f, &fullRow, &fullCol), SteloxErrorOk);
    // Window coordinates are full-frame ones less the window origin: a full-frame result of
    // (121.5, 163.0) becomes (61.5, 83.0).
    EXPECT_NEAR(row, fullRow - 60.0f, 1e-3f);
    EXPECT_NEAR(col, fullCol - 80.0f, 1e-3f);
    // A raw pixel near the top-left corner rectifies above and left of the window, so window mode
    // refuses it.
    EXPECT_EQ(steloxRectifyPixel(window, SteloxCameraRight, 5.0f, 5.0f, &row, &col), SteloxErrorInvalidCoordinates);
    // Row 120 is one past the window's last row, 119.
    EXPECT_EQ(steloxUnrectifyPixel(window, SteloxCameraRight, 120.0f, 0.0f, &row, &col), SteloxErrorInvalidCoordinates);
    ASSERT_EQ(steloxStereo(window), SteloxErrorOk);
    steloxDestroyContext(full);
    steloxDestroyContext(window);
  }
}

}  // namespace
