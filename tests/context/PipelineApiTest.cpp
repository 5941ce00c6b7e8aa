// The frame path and the images of a context through the C interface:
// output and region arithmetic, bad pairs, the copy path without
// rectification, edge images, stereo order, getters, caller buffers and
// pairs from buffers.
#include "context/ContextFixtures.h"
#include "context/MultiSteloxMgr.h"
#include "filter/gradient/GradientFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using context_fixtures::configuration;
using context_fixtures::ContextHandle;
using context_fixtures::replaceLine;

namespace {

// Takes the fixture configuration, with extra passed on to it, and uses replaceLine to put a
// FocalLength line holding x then y where the FocalLength line was. x and y stay text so that the
// tests can recompute the expected focal length with std::stof.
std::string withFocalLengths(const char* x, const char* y, const std::string& extra = "")
{
  return replaceLine(configuration(extra), "FocalLength", std::string("FocalLength ") + x + " " + y);
}

SteloxMgr& activeMgr(SteloxContext context)
{
  // Reaches past the C interface: the opaque context is cast to MultiSteloxMgr and the pointer to
  // the active camera manager is locked and dereferenced at once. This lets tests read the
  // geometry and call determineLowpass directly.
  return *static_cast<MultiSteloxMgr*>(context)->getActiveCameraConfigMgr().lock();
}

// Pixels of one raw image, with a row increment wider than the image.
struct RawImage {
  // The buffer holds rows*(cols+padding) bytes, so each row ends in padding bytes that lie outside
  // the image. For 37 x 53 with padding 11 that is a row increment of 64 and 2368 bytes. Every
  // byte, padding included, is the low byte of an mt19937 draw, so equal seeds give equal pixels.
  RawImage(int rows, int cols, int padding, unsigned seed) : pixels(rows * (cols + padding))
  {
    std::mt19937 random(seed);
    for (unsigned char& pixel : pixels)
      pixel = static_cast<unsigned char>(random());
    // image points into pixels and gives its fields as rows, cols, row increment, data, so it is
    // valid only while this object's vector keeps its storage.
    image = {rows, cols, cols + padding, pixels.data()};
  }
  std::vector<unsigned char> pixels;
  SteloxImage image;
};

TEST(PipelineApi, ResolutionKeepsTheCalibrationAspect)
{
  // Each case gives focal lengths x and y, the requested output size, and the rectified size and
  // output offset that must follow from them.
  struct Case {
    const char* x;
    const char* y;
    int rows, cols;
    int rectifiedRows, rectifiedCols, offsetRow, offsetCol;
  } cases[] = {
      {"0.75", "1.0", 480, 640, 480, 640, 0, 0},
      {"1.0", "1.0", 480, 640, 640, 640, 80, 0},
      {"0.5", "1.0", 480, 640, 480, 960, 0, 160},
      {"1.0", "1.0", 1, 1, 1, 1, 0, 0},
  };
  // The rectified image keeps rows/cols equal to x/y and grows one side to hold the output, which
  // sits centred in it. With x=y=1.0 at 480 x 640 the rectified image is 640 x 640 and the output
  // starts (640-480)/2 = 80 rows down. With x=0.5 it is 480 x 960 and starts (960-640)/2 = 160
  // columns in.
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.x) + " " + test.y);
    ContextHandle context(withFocalLengths(test.x, test.y));
    ASSERT_NE(context.get(), nullptr);
    ASSERT_EQ(steloxSetResolution(context, test.rows, test.cols), SteloxErrorOk);
    const SteloxMgr& mgr = activeMgr(context);
    EXPECT_EQ(mgr.geometry().getRectifiedSize(), (ImageDim{test.rectifiedRows, test.rectifiedCols}));
    EXPECT_EQ(mgr.geometry().getOutputOffset(), (ImageDim{test.offsetRow, test.offsetCol}));
    int rows = 0, cols = 0;
    // The getter reports the requested output size, not the larger rectified one.
    steloxGetResolution(context, &rows, &cols);
    EXPECT_EQ(rows, test.rows);
    EXPECT_EQ(cols, test.cols);
    float focal = 0;
    steloxGetFocalLength(context, &focal);
    // The reported focal length is x scaled by the rectified width: 640*0.75 = 480, 640*1.0 = 640,
    // 960*0.5 = 480, and 1*1.0 = 1 for the single-pixel case.
    EXPECT_FLOAT_EQ(focal, test.rectifiedCols * std::stof(test.x));
  }
}

TEST(PipelineApi, ResolutionAndSourceLimits)
{
  ContextHandle context(configuration());
  // More than 5120 columns gets its own error code, while 5120 passes. Non-positive rows or
  // columns give InvalidResolution, as do very tall outputs such as 2000000000 or 11916 rows at
  // 5120 columns, while 3000 x 4000 passes.
  const std::pair<std::pair<int, int>, SteloxError> resolutions[] = {{{480, 5121}, SteloxErrorTooManyOutputColumns},
                                                                     {{0, 640}, SteloxErrorInvalidResolution},
                                                                     {{480, 0}, SteloxErrorInvalidResolution},
                                                                     {{-5, 640}, SteloxErrorInvalidResolution},
                                                                     {{480, 5120}, SteloxErrorOk},
                                                                     {{2000000000, 5120}, SteloxErrorInvalidResolution},
                                                                     {{3000, 4000}, SteloxErrorOk},
                                                                     {{11916, 5120}, SteloxErrorInvalidResolution}};
  // All sizes go to one context in turn, so each expected code also shows that earlier calls,
  // accepted or refused, do not change how the next size is judged.
  for (const auto& [size, expected] : resolutions)
    EXPECT_EQ(steloxSetResolution(context, size.first, size.second), expected) << size.first << " x " << size.second;
  // The source size is given as rows then columns; zero rows or negative columns are refused.
  EXPECT_EQ(steloxSetSourceResolution(context, 0, 480), SteloxErrorInvalidSourceResolution);
  EXPECT_EQ(steloxSetSourceResolution(context, 480, -1), SteloxErrorInvalidSourceResolution);
  EXPECT_EQ(steloxSetSourceResolution(context, 480, 640), SteloxErrorOk);

  // With a calibrated sensor region in the configuration, a 480 x 640 source is still accepted,
  // yet the getter then reports the region's 960 rows and 1280 columns.
  ContextHandle calibrated(configuration("CalibratedSensorRoiResolution 1280 960\nCalibratedSensorRoiOffset 0 0\n"));
  EXPECT_EQ(steloxSetSourceResolution(calibrated, 480, 640), SteloxErrorOk);
  int rows = 0, cols = 0;
  steloxGetSourceResolution(calibrated, &rows, &cols);
  EXPECT_EQ(rows, 960);
  EXPECT_EQ(cols, 1280);

  int optimal = 0;
  ContextHandle square(withFocalLengths("0.75", "1.0"));
  // With x/y = 0.75 the optimal counts follow that ratio: 640 columns give 640*0.75 = 480 rows,
  // and 480 rows give 480/0.75 = 640 columns.
  EXPECT_EQ(steloxGetOptimalNumRows(square, 640, &optimal), SteloxErrorOk);
  EXPECT_EQ(optimal, 480);
  EXPECT_EQ(steloxGetOptimalNumColumns(square, 480, &optimal), SteloxErrorOk);
  EXPECT_EQ(optimal, 640);
  // A negative column count is refused rather than scaled.
  EXPECT_EQ(steloxGetOptimalNumRows(square, -640, &optimal), SteloxErrorInvalidResolution);
}

TEST(PipelineApi, LowPassBelowHalfTheSource)
{
  ContextHandle context(withFocalLengths("0.75", "1.0"));
  SteloxMgr& mgr = activeMgr(context);
  // Geometry is set directly on the manager, source first, so the output is judged against a known
  // 960 x 1280 source.
  ASSERT_EQ(mgr.geometry().setSourceResolution(960, 1280), SteloxErrorOk);
  ASSERT_EQ(mgr.geometry().setResolution(480, 640), SteloxErrorOk);
  // An output of exactly half the source in both dimensions leaves the low-pass filter off.
  EXPECT_FALSE(mgr.determineLowpass());
  ASSERT_EQ(mgr.geometry().setResolution(479, 639), SteloxErrorOk);
  // One row and one column fewer than half, 479 x 639, switches the low-pass filter on.
  EXPECT_TRUE(mgr.determineLowpass());
}

TEST(PipelineApi, BadPairsAreRefusedBeforeAnyWork)
{
  // All three images are tight, so their row increment equals their width; small is half size in
  // both dimensions for the mismatch case.
  RawImage right(480, 640, 0, 1), left(480, 640, 0, 2), small(240, 320, 0, 3);
  struct Case {
    const char* name;
    std::function<void(SteloxMonoStereoPair&)> spoil;
    SteloxError expected;
  } cases[] = {
      {"left without data", [](SteloxMonoStereoPair& p) { p.left.data = nullptr; }, SteloxErrorInvalidStereoInput},
      {"right without rows",
       [](SteloxMonoStereoPair& p) {
         // Both images get zero rows so their sizes still agree and only the invalid-input check
         // can fire.
         p.right.rows = 0;
         p.left.rows = 0;
       },
       SteloxErrorInvalidStereoInput},
      {"negative cols",
       [](SteloxMonoStereoPair& p) {
         // Both sides are negated for the same reason: matching sizes leave the invalid-input
         // check as the only one that can fail.
         p.right.cols = -640;
         p.left.cols = -640;
       },
       SteloxErrorInvalidStereoInput},
      {"sizes differ", [&](SteloxMonoStereoPair& p) { p.left = small.image; }, SteloxErrorStereoInputSizeMismatch},
      {"row increment below width", [](SteloxMonoStereoPair& p) { p.left.rowIncrement = 639; },
       SteloxErrorInvalidRowIncrement},
      {"negative row increment", [](SteloxMonoStereoPair& p) { p.right.rowIncrement = -640; },
       SteloxErrorInvalidRowIncrement},
  };
  // Each case uses a new context, so a refused frame cannot be hidden behind an earlier accepted
  // one.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ContextHandle context(configuration());
    SteloxMonoStereoPair pair = {right.image, left.image};
    // spoil changes only this local copy of the pair; the RawImage buffers stay intact for the
    // next case.
    test.spoil(pair);
    EXPECT_EQ(steloxRectify(context, &pair), test.expected);
    // A refused frame leaves nothing rectified, so stereo afterwards still reports that
    // rectification was not done.
    EXPECT_EQ(steloxStereo(context), SteloxErrorRectificationNotDone);
  }
  ContextHandle context(configuration());
  // A null pair pointer is reported as NullBuffer rather than as invalid stereo input.
  EXPECT_EQ(steloxRectify(context, nullptr), SteloxErrorNullBuffer);

  // A calibrated region larger than the image, and one that does not fit
  // differing images either.
  ContextHandle calibrated(configuration("CalibratedSensorRoiResolution 1280 960\nCalibratedSensorRoiOffset 0 0\n"));
  SteloxMonoStereoPair pair = {right.image, left.image};
  // The calibrated 1280 x 960 region does not fit inside 480 x 640 inputs.
  EXPECT_EQ(steloxRectify(calibrated, &pair), SteloxErrorCalibratedAreaOutsideInput);
  pair.left = small.image;
  // With differing input sizes the calibrated-area error is still the one reported, not the size
  // mismatch.
  EXPECT_EQ(steloxRectify(calibrated, &pair), SteloxErrorCalibratedAreaOutsideInput);
}

TEST(PipelineApi, WithoutRectificationTheImagesAreCopiesWithEdges)
{
  ContextHandle context(configuration());
  // 37 x 53 with padding 11 gives a row increment of 64, so any read that ignored the row
  // increment would fail the pixel comparison below.
  RawImage right(37, 53, 11, 4), left(37, 53, 11, 5);
  ASSERT_EQ(steloxSetRectify(context, 0), SteloxErrorOk);
  SteloxMonoStereoPair pair;
  ASSERT_EQ(steloxBuildMonoStereoPairFromBuffers(&right.image, &left.image, &pair), SteloxErrorOk);
  ASSERT_EQ(steloxRectify(context, &pair), SteloxErrorOk);
  int rows = 0, cols = 0;
  steloxGetResolution(context, &rows, &cols);
  // With rectification off the output resolution becomes the 37 x 53 input size in place of the
  // configured one.
  EXPECT_EQ(rows, 37);
  EXPECT_EQ(cols, 53);
  const RawImage* raws[] = {&right, &left};
  const SteloxCamera cameras[] = {SteloxCameraRight, SteloxCameraLeft};
  for (int lens = 0; lens < 2; ++lens) {
    SteloxImage rectified, edge, raw;
    ASSERT_EQ(steloxGetImage(context, SteloxImageTypeRectified, cameras[lens], &rectified), SteloxErrorOk);
    ASSERT_EQ(steloxGetImage(context, SteloxImageTypeEdge, cameras[lens], &edge), SteloxErrorOk);
    ASSERT_EQ(steloxGetImage(context, SteloxImageTypeRaw, cameras[lens], &raw), SteloxErrorOk);
    // The raw image is the caller's own buffer with its padded row increment of 64.
    EXPECT_EQ(raw.data, raws[lens]->image.data);
    EXPECT_EQ(raw.rowIncrement, 64);
    ASSERT_EQ(rectified.rows, 37);
    ASSERT_EQ(rectified.cols, 53);
    for (int r = 0; r < 37; ++r)
      for (int c = 0; c < 53; ++c) {
        // Rectified and source pixels are each indexed by their own row increment, so only the
        // image area is compared.
        ASSERT_EQ(rectified.data[r * rectified.rowIncrement + c], raws[lens]->pixels[r * 64 + c]);
        // Three rows and columns on each side form the checked border, rows 0-2 and 34-36 and
        // columns 0-2 and 50-52, which must hold 128 in the edge image. The interior is not
        // checked here.
        const bool border = r < 3 || r >= 34 || c < 3 || c >= 50;
        if (border) {
          ASSERT_EQ(edge.data[r * edge.rowIncrement + c], 128) << r << " " << c;
        }
      }
  }
  // Stereo then fills what it does not match with the sub-pixel code.
  ASSERT_EQ(steloxStereo(context), SteloxErrorOk);
  SteloxImage16 disparity;
  ASSERT_EQ(steloxGetImage16(context, SteloxImage16TypeDisparity, SteloxCameraReference, &disparity), SteloxErrorOk);
  ASSERT_NE(disparity.data, nullptr);
  // A 16-bit image's row increment is in bytes, so it is halved to index unsigned shorts. The
  // first and last pixels, (0,0) and (36,52), both hold 0xFF00 + 253.
  EXPECT_EQ(disparity.data[0], 0xFF00 + 253);
  EXPECT_EQ(disparity.data[36 * disparity.rowIncrement / 2 + 52], 0xFF00 + 253);
}

// With the gradient prefilter the edge images are the clipped gradients of the
// rectified ones, and the core matches exactly them: the disparities equal
// those of gradient images given as the pair with edge correlation off.
TEST(PipelineApi, GradientPrefilterMakesTheMatchedEdgeImages)
{
  // Both images use seed 6 and share row increment 80, but the left pixels are overwritten below.
  RawImage right(41, 75, 5, 6), left(41, 75, 5, 6);
  // The left view is the right one moved 6 columns, with noise on top.
  std::mt19937 random(7);
  for (std::size_t i = 0; i < left.pixels.size(); ++i)
    left.pixels[i] = static_cast<unsigned char>(right.pixels[i >= 6 ? i - 6 : i] + random() % 9);
  // Runs one frame and copies the disparity map row by row into a vector without padding. A null
  // map yields an empty vector, which the size check below then rejects.
  const auto disparities = [](SteloxContext context, SteloxMonoStereoPair& pair) {
    EXPECT_EQ(steloxRectify(context, &pair), SteloxErrorOk);
    EXPECT_EQ(steloxStereo(context), SteloxErrorOk);
    SteloxImage16 disparity{};
    EXPECT_EQ(steloxGetImage16(context, SteloxImage16TypeDisparity, SteloxCameraReference, &disparity), SteloxErrorOk);
    std::vector<unsigned short> values;
    for (int r = 0; disparity.data && r < disparity.rows; ++r)
      values.insert(values.end(), disparity.data + r * disparity.rowIncrement / 2,
                    disparity.data + r * disparity.rowIncrement / 2 + disparity.cols);
    return values;
  };

  ContextHandle filtered(configuration());
  ASSERT_EQ(steloxSetRectify(filtered, 0), SteloxErrorOk);
  // Rectification and surface validation are off in both contexts, leaving the prefilter and edge
  // correlation as the settings that differ.
  ASSERT_EQ(steloxSetSurfaceValidation(filtered, 0), SteloxErrorOk);
  ASSERT_EQ(steloxSetEdgePrefilter(filtered, SteloxEdgePrefilterGradient), SteloxErrorOk);
  SteloxMonoStereoPair pair;
  ASSERT_EQ(steloxBuildMonoStereoPairFromBuffers(&right.image, &left.image, &pair), SteloxErrorOk);
  const std::vector<unsigned short> matched = disparities(filtered, pair);

  std::vector<unsigned char> gradients[2];
  SteloxImage gradientImages[2];
  const SteloxCamera cameras[] = {SteloxCameraRight, SteloxCameraLeft};
  for (int lens = 0; lens < 2; ++lens) {
    SteloxImage rectified, edge;
    ASSERT_EQ(steloxGetImage(filtered, SteloxImageTypeRectified, cameras[lens], &rectified), SteloxErrorOk);
    ASSERT_EQ(steloxGetImage(filtered, SteloxImageTypeEdge, cameras[lens], &edge), SteloxErrorOk);
    ASSERT_EQ(edge.rows, 41);
    ASSERT_EQ(edge.cols, 75);
    // Wraps the rectified image with its own row increment, as the gradient filter's input.
    const Image<unsigned char> in(rectified.rows, rectified.cols, rectified.rowIncrement, rectified.data);
    gradients[lens].resize(41 * 75);
    // expected writes into this camera's tight 41 x 75 buffer, which later becomes that camera's
    // input image.
    Image<unsigned char> expected(41, 75, 75, gradients[lens].data());
    horizontalGradientFilter(expected, in);
    for (int r = 0; r < 41; ++r)
      for (int c = 0; c < 75; ++c)
        ASSERT_EQ(edge.data[r * edge.rowIncrement + c], expected[r][c]) << lens << " at " << r << "," << c;
    // The pair built below points into gradients[lens], so these vectors must outlive the plain
    // context's frame.
    gradientImages[lens] = {41, 75, 75, gradients[lens].data()};
  }

  ContextHandle plain(configuration());
  ASSERT_EQ(steloxSetRectify(plain, 0), SteloxErrorOk);
  ASSERT_EQ(steloxSetSurfaceValidation(plain, 0), SteloxErrorOk);
  // With edge correlation off, the plain context matches the given gradient images themselves.
  ASSERT_EQ(steloxSetEdgeCorrelation(plain, 0), SteloxErrorOk);
  SteloxMonoStereoPair gradientPair;
  ASSERT_EQ(steloxBuildMonoStereoPairFromBuffers(&gradientImages[0], &gradientImages[1], &gradientPair), SteloxErrorOk);
  const std::vector<unsigned short> expected = disparities(plain, gradientPair);
  ASSERT_EQ(matched.size(), 41u * 75u);
  EXPECT_EQ(matched, expected);
  // Most pixels match (the shift is found), so the comparison is not one of
  // two invalid maps.
  const long valid = std::count_if(matched.begin(), matched.end(), [](unsigned short d) { return d < 0xFF00; });
  // 41 * 75 / 2 is 1537, so at least 1538 of the 3075 values must lie below 0xFF00.
  EXPECT_GT(valid, 41 * 75 / 2);
}

TEST(PipelineApi, ColourWithoutRectificationIsGreyOfTheCopy)
{
  ContextHandle context(configuration());
  ASSERT_EQ(steloxSetRectify(context, 0), SteloxErrorOk);
  // One buffer holds both views of 600 pixels each: right first, left from pixel 600.
  std::vector<SteloxColorPixel> pixels(2 * 20 * 30);
  // The first three channels get i, 3i and 7i modulo 256 and the last gets 255, so neighbouring
  // pixels and the two views differ.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {static_cast<unsigned char>(i), static_cast<unsigned char>(3 * i), static_cast<unsigned char>(7 * i),
                 255};
  // The colour row increment is in bytes, 120 for 30 pixels, as the division by 4 below shows; the
  // images are tight.
  SteloxColorImage right = {20, 30, 120, pixels.data()};
  SteloxColorImage left = {20, 30, 120, pixels.data() + 600};
  SteloxColorStereoPair pair;
  ASSERT_EQ(steloxBuildColorStereoPairFromBuffers(&right, &left, &pair), SteloxErrorOk);
  ASSERT_EQ(steloxColorRectify(context, &pair), SteloxErrorOk);
  SteloxColorImage colour;
  SteloxImage grey;
  ASSERT_EQ(steloxGetColorImage(context, SteloxColorImageTypeRectified, SteloxCameraLeft, &colour), SteloxErrorOk);
  ASSERT_EQ(steloxGetImage(context, SteloxImageTypeRectified, SteloxCameraLeft, &grey), SteloxErrorOk);
  ASSERT_EQ(colour.rows, 20);
  ASSERT_EQ(colour.cols, 30);
  // Row 5, column 29 of the left view; the source index is 600 + 5*30 + 29 = 779.
  const SteloxColorPixel& sample = colour.data[5 * colour.rowIncrement / 4 + 29];
  const SteloxColorPixel& original = pixels[600 + 5 * 30 + 29];
  EXPECT_EQ(sample.blue, original.blue);
  EXPECT_EQ(sample.red, original.red);
  // Expected grey is a fixed-point weighted sum with 15 fractional bits: adding 16384, half of
  // 32768, rounds before the shift divides by 32768. A difference of one level is allowed.
  const int expected = (9798 * original.blue + 19235 * original.green + 3736 * original.red + 16384) >> 15;
  EXPECT_NEAR(grey.data[5 * grey.rowIncrement + 29], expected, 1);

  SteloxColorStereoPair bad = pair;
  // 100 bytes is below the 120 that a 30-pixel row needs.
  bad.right.rowIncrement = 100;
  EXPECT_EQ(steloxColorRectify(context, &bad), SteloxErrorInvalidRowIncrement);
  SteloxColorImage out;
  bad = pair;
  bad.right.rowIncrement = 160;
  // A right row increment of 160 while the left keeps 120 makes the single-image call refuse the
  // pair with NotSingleOrSideBySide.
  EXPECT_EQ(steloxRectifyColorImage(context, SteloxCameraRight, &bad, &out), SteloxErrorNotSingleOrSideBySide);
  EXPECT_EQ(steloxRectifyColorImage(context, static_cast<SteloxCamera>(3), &pair, &out), SteloxErrorInvalidCamera);
}

TEST(PipelineApi, CallsInTheWrongOrder)
{
  ContextHandle context(configuration());
  // Stereo before any frame reports that rectification was not done.
  EXPECT_EQ(steloxStereo(context), SteloxErrorRectificationNotDone);
  // The image is prefilled so the getter is seen to overwrite every field.
  SteloxImage image = {1, 1, 1, nullptr};
  ASSERT_EQ(steloxGetImage(context, SteloxImageTypeRectified, SteloxCameraRight, &image), SteloxErrorOk);
  // Before any frame the getter succeeds with the configured 480 x 640 size, but with no data and
  // a zero row increment.
  EXPECT_EQ(image.rows, 480);
  EXPECT_EQ(image.cols, 640);
  EXPECT_EQ(image.rowIncrement, 0);
  EXPECT_EQ(image.data, nullptr);
  EXPECT_EQ(steloxGetImage(context, static_cast<SteloxImageType>(3), SteloxCameraRight, &image),
            SteloxErrorInvalidImageType);
  EXPECT_EQ(steloxGetImage(context, SteloxImageTypeRaw, static_cast<SteloxCamera>(3), &image),
            SteloxErrorInvalidCamera);
  SteloxImage16 disparity;
  // For 16-bit images type 1 is already out of range. Disparity is refused for the left camera,
  // while the right one gets past the camera check below.
  EXPECT_EQ(steloxGetImage16(context, static_cast<SteloxImage16Type>(1), SteloxCameraRight, &disparity),
            SteloxErrorInvalidImageType);
  EXPECT_EQ(steloxGetImage16(context, SteloxImage16TypeDisparity, SteloxCameraLeft, &disparity),
            SteloxErrorInvalidCamera);
  SteloxColorImage colour;
  EXPECT_EQ(steloxGetColorImage(context, static_cast<SteloxColorImageType>(2), SteloxCameraRight, &colour),
            SteloxErrorInvalidImageType);
  // With stereo switched off, the stereo call succeeds although no frame was rectified, and the
  // disparity map is then reported as not done.
  ASSERT_EQ(steloxSetDoStereo(context, 0), SteloxErrorOk);
  EXPECT_EQ(steloxStereo(context), SteloxErrorOk);
  EXPECT_EQ(steloxGetImage16(context, SteloxImage16TypeDisparity, SteloxCameraRight, &disparity),
            SteloxErrorDisparityNotDone);

  // A frame of another geometry cannot be matched after a resolution change.
  ContextHandle resized(configuration());
  // Tight 40 x 60 frames rectified with rectification off make the output 40 x 60.
  RawImage right(40, 60, 0, 1), left(40, 60, 0, 2);
  SteloxMonoStereoPair pair = {right.image, left.image};
  ASSERT_EQ(steloxSetRectify(resized, 0), SteloxErrorOk);
  ASSERT_EQ(steloxRectify(resized, &pair), SteloxErrorOk);
  // Changing the output size drops the rectified frame: stereo refuses and the rectified image has
  // no data.
  ASSERT_EQ(steloxSetResolution(resized, 80, 120), SteloxErrorOk);
  EXPECT_EQ(steloxStereo(resized), SteloxErrorRectificationNotDone);
  ASSERT_EQ(steloxGetImage(resized, SteloxImageTypeRectified, SteloxCameraRight, &image), SteloxErrorOk);
  EXPECT_EQ(image.data, nullptr);
}

TEST(PipelineApi, CallerBuffers)
{
  // Without the Resolution line the context has no output size, and a caller buffer is refused
  // with InvalidResolution.
  ContextHandle fresh(replaceLine(configuration(), "Resolution", ""));
  // Each buffer holds exactly 40 x 60 bytes, the tight size of the output set by the first
  // rectify.
  std::vector<unsigned char> first(40 * 60), second(40 * 60);
  EXPECT_EQ(steloxSetImageBuffer(fresh, first.data(), SteloxImageTypeRectified, SteloxCameraRight),
            SteloxErrorInvalidResolution);

  ContextHandle context(configuration());
  ASSERT_EQ(steloxSetRectify(context, 0), SteloxErrorOk);
  RawImage right(40, 60, 0, 1), left(40, 60, 0, 2);
  SteloxMonoStereoPair pair = {right.image, left.image};
  ASSERT_EQ(steloxRectify(context, &pair), SteloxErrorOk);  // output 40 x 60
  // Raw images refuse a caller buffer, as does an out-of-range camera.
  EXPECT_EQ(steloxSetImageBuffer(context, first.data(), SteloxImageTypeRaw, SteloxCameraRight),
            SteloxErrorInvalidImageType);
  EXPECT_EQ(steloxSetImageBuffer(context, first.data(), SteloxImageTypeEdge, static_cast<SteloxCamera>(5)),
            SteloxErrorInvalidCamera);
  ASSERT_EQ(steloxSetImageBuffer(context, first.data(), SteloxImageTypeRectified, SteloxCameraLeft), SteloxErrorOk);
  // A second buffer set on the same image is accepted. Still, the rectify below writes into first
  // and the getter returns first, so the first buffer stays in use until it is unset.
  ASSERT_EQ(steloxSetImageBuffer(context, second.data(), SteloxImageTypeRectified, SteloxCameraLeft), SteloxErrorOk);
  ASSERT_EQ(steloxRectify(context, &pair), SteloxErrorOk);
  // The whole 2400-byte buffer equals the left pixels, so rows are written back to back, and with
  // rectification off the content is a plain copy.
  EXPECT_EQ(first, std::vector<unsigned char>(left.pixels.begin(), left.pixels.end()));
  SteloxImage image;
  steloxGetImage(context, SteloxImageTypeRectified, SteloxCameraLeft, &image);
  EXPECT_EQ(image.data, first.data());
  ASSERT_EQ(steloxUnsetImageBuffer(context, SteloxImageTypeRectified, SteloxCameraLeft), SteloxErrorOk);
  ASSERT_EQ(steloxSetImageBuffer(context, second.data(), SteloxImageTypeRectified, SteloxCameraLeft), SteloxErrorOk);
  ASSERT_EQ(steloxRectify(context, &pair), SteloxErrorOk);
  // After the unset, second takes over and receives the same copy.
  EXPECT_EQ(second, first);

  std::vector<unsigned short> disparity(40 * 60);
  // A disparity buffer is refused for the left camera and accepted for the right.
  EXPECT_EQ(steloxSetImage16Buffer(context, disparity.data(), SteloxImage16TypeDisparity, SteloxCameraLeft),
            SteloxErrorInvalidCamera);
  ASSERT_EQ(steloxSetImage16Buffer(context, disparity.data(), SteloxImage16TypeDisparity, SteloxCameraRight),
            SteloxErrorOk);
  ASSERT_EQ(steloxStereo(context), SteloxErrorOk);
  // Stereo writes into the caller's vector; its first pixel holds the same value as in the
  // copy-path test.
  EXPECT_EQ(disparity[0], 0xFF00 + 253);
  ASSERT_EQ(steloxUnsetImage16Buffer(context, SteloxImage16TypeDisparity, SteloxCameraRight), SteloxErrorOk);

  std::vector<SteloxColorPixel> colour(40 * 60);
  EXPECT_EQ(steloxSetColorImageBuffer(context, colour.data(), static_cast<SteloxCamera>(-1)), SteloxErrorInvalidCamera);
  ASSERT_EQ(steloxSetColorImageBuffer(context, colour.data(), SteloxCameraRight), SteloxErrorOk);
  ASSERT_EQ(steloxUnsetColorImageBuffer(context, SteloxCameraRight), SteloxErrorOk);
  // Unsetting a colour buffer that is no longer set still returns Ok.
  ASSERT_EQ(steloxUnsetColorImageBuffer(context, SteloxCameraRight), SteloxErrorOk);
}

TEST(PipelineApi, PairsFromBuffers)
{
  // Four zeroed bytes hold a 1 x 2 image with row increment 2.
  unsigned char pixels[4] = {};
  const SteloxImage good = {1, 2, 2, pixels};
  struct Case {
    SteloxImage right, left;
    SteloxError expected;
  } cases[] = {
      {good, good, SteloxErrorOk},
      {good, {1, 0, 2, pixels}, SteloxErrorInvalidSourceResolution},
      {{-1, 2, 2, pixels}, good, SteloxErrorInvalidSourceResolution},
      {good, {1, 2, 2, nullptr}, SteloxErrorNullBuffer},
      {{0, 0, 0, nullptr}, good, SteloxErrorNullBuffer},
  };
  // Zero columns or negative rows give InvalidSourceResolution. Null data gives NullBuffer, and
  // for the all-zero image the null check wins over the size check.
  for (const Case& test : cases) {
    SteloxMonoStereoPair pair;
    // Filling the output with 0x5A bytes first makes it visible whether a failing call clears it.
    std::memset(&pair, 0x5A, sizeof(pair));
    EXPECT_EQ(steloxBuildMonoStereoPairFromBuffers(&test.right, &test.left, &pair), test.expected);
    if (test.expected == SteloxErrorOk) {
      // A built pair points at the caller's pixels and keeps their row increment.
      EXPECT_EQ(pair.left.data, pixels);
      EXPECT_EQ(pair.right.rowIncrement, 2);
    } else {
      const SteloxMonoStereoPair zero = {};
      // On failure the whole pair is left as zero bytes.
      EXPECT_EQ(std::memcmp(&pair, &zero, sizeof(pair)), 0);
    }
  }
  SteloxMonoStereoPair pair;
  // A null input or output pointer is refused with NullBuffer.
  EXPECT_EQ(steloxBuildMonoStereoPairFromBuffers(nullptr, &good, &pair), SteloxErrorNullBuffer);
  EXPECT_EQ(steloxBuildMonoStereoPairFromBuffers(&good, &good, nullptr), SteloxErrorNullBuffer);
  SteloxColorPixel colour[2] = {};
  // The row increment of 8 bytes covers two 4-byte pixels.
  const SteloxColorImage colourImage = {1, 2, 8, colour};
  const SteloxColorImage empty = {1, 0, 8, colour};
  SteloxColorStereoPair colourPair;
  EXPECT_EQ(steloxBuildColorStereoPairFromBuffers(&colourImage, &empty, &colourPair),
            SteloxErrorInvalidSourceResolution);
  // The failed colour build clears its output too, so the right data pointer is null although the
  // right image was valid.
  EXPECT_EQ(colourPair.right.data, nullptr);
  EXPECT_EQ(steloxBuildColorStereoPairFromBuffers(&colourImage, &colourImage, &colourPair), SteloxErrorOk);
}

// A window of the source frame: refused while it is empty, outside the
// source, or of another aspect than the output.
TEST(PipelineApi, RegionOfInterest)
{
  ContextHandle context(configuration());
  // The fields are row, column, rows and columns, as the pixel checks below show. A negative row
  // or a zero-height window is refused.
  EXPECT_EQ(steloxSetRoi(context, SteloxROI{-1, 0, 10, 10}), SteloxErrorInvalidSetting);
  EXPECT_EQ(steloxSetRoi(context, SteloxROI{0, 0, 0, 10}), SteloxErrorInvalidSetting);
  ASSERT_EQ(steloxSetRoiOn(context, 1), SteloxErrorOk);
  // With the region switched on and only refused windows given, no output size can be set.
  EXPECT_EQ(steloxSetResolution(context, 20, 30), SteloxErrorInvalidRoi);

  ASSERT_EQ(steloxSetRectify(context, 0), SteloxErrorOk);
  // The 40 x 60 sources have padding 4, giving a row increment of 64.
  RawImage right(40, 60, 4, 1), left(40, 60, 4, 2);
  SteloxMonoStereoPair pair = {right.image, left.image};
  // This window ends at row 50 and column 70, beyond the 40 x 60 source. It is accepted here and
  // refused only at rectify, when the source size is known.
  ASSERT_EQ(steloxSetRoi(context, SteloxROI{30, 40, 20, 30}), SteloxErrorOk);
  ASSERT_EQ(steloxSetResolution(context, 20, 30), SteloxErrorOk);
  EXPECT_EQ(steloxRectify(context, &pair), SteloxErrorInvalidRoi);
  ASSERT_EQ(steloxSetRoi(context, SteloxROI{10, 20, 20, 30}), SteloxErrorOk);
  ASSERT_EQ(steloxSetResolution(context, 20, 40), SteloxErrorOk);
  // A 20 x 30 window has cols/rows of 1.5, while a 20 x 40 output has 2.
  EXPECT_EQ(steloxRectify(context, &pair), SteloxErrorRoiAspectRatioMismatch);
  ASSERT_EQ(steloxSetResolution(context, 40, 60), SteloxErrorOk);
  // 40 x 60 keeps the 1.5 aspect, but with rectification off the output must equal the window
  // size.
  EXPECT_EQ(steloxRectify(context, &pair), SteloxErrorRectifyOffRoiOutputDiffer);
  ASSERT_EQ(steloxSetResolution(context, 20, 30), SteloxErrorOk);
  ASSERT_EQ(steloxRectify(context, &pair), SteloxErrorOk);
  SteloxImage image;
  ASSERT_EQ(steloxGetImage(context, SteloxImageTypeRectified, SteloxCameraRight, &image), SteloxErrorOk);
  ASSERT_EQ(image.rows, 20);
  ASSERT_EQ(image.cols, 30);
  // The output's first pixel is source (10,20) and its last (29,49), that is 10+19 and 20+29, read
  // with the source row increment of 64.
  EXPECT_EQ(image.data[0], right.pixels[10 * 64 + 20]);
  EXPECT_EQ(image.data[19 * image.rowIncrement + 29], right.pixels[29 * 64 + 49]);
  SteloxROI roi;
  steloxGetRoi(context, &roi);
  // The getter returns the window set last, with column 20.
  EXPECT_EQ(roi.col, 20);
}

}  // namespace
