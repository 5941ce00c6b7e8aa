/*
 * Runs one synthetic stereo frame end to end and measures it. makeRig builds the rig;
 * runSyntheticPipeline writes its calibration, renders a seeded scene, feeds the raw pair through
 * the C interface, times each stage, and copies the rectified, edge and disparity images out.
 * scoreDisparity compares those disparities with the renderer's ground truth, using localDeviation
 * to keep only textured pixels, and the extracted 3D image is checked against depths from ray
 * casts into the same scene. Any failing call ends the run early, leaving the error and the call's
 * name in the result, and the context and 3D image are released on every return path.
 */
#include "SyntheticPipeline.h"

#include "CalibrationWriter.h"
#include "SyntheticScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace SteloxRig {

RigModel makeRig(const RigCase& rigCase)
{
  IdealRigParameters parameters;
  parameters.rows = rigCase.rows;
  parameters.cols = rigCase.cols;
  // Scales the focal length with image width so the field of view stays fixed: 640 columns give
  // 500 px, 1280 give 1000.
  parameters.focalLength = 500.0 * rigCase.cols / 640.0;
  parameters.baseline = rigCase.baseline;
  // The coefficients and per-lens rotations are fixed, so every distorted case with the same size
  // and baseline gets the same rig.
  if (rigCase.distortion) {
    parameters.distortion[0] = {-0.10, 0.02, 0.0004, -0.0003, 0.0};
    parameters.distortion[1] = {-0.08, 0.015, -0.0002, 0.0005, 0.0};
    parameters.rotation[0] = cv::Vec3d(0.004, -0.006, 0.002);
    parameters.rotation[1] = cv::Vec3d(-0.003, 0.005, -0.004);
  }
  return RigModel::ideal(parameters);
}

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
  // Returns elapsed steady-clock time as a double in milliseconds, so sub-millisecond stages still
  // register.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

GreyImage copyImage(const SteloxImage& image)
{
  GreyImage copy;
  copy.rows = image.rows;
  copy.cols = image.cols;
  // A null buffer yields an image whose size is set but which holds no pixels.
  if (image.data == nullptr)
    return copy;
  copy.pixels.resize(static_cast<std::size_t>(image.rows) * image.cols);
  // Repacks the rows densely: the source advances by rowIncrement per row, read here as one-byte
  // pixels, and the copy advances by cols.
  for (int r = 0; r < image.rows; ++r)
    for (int c = 0; c < image.cols; ++c)
      copy.pixels[static_cast<std::size_t>(r) * image.cols + c] =
          image.data[static_cast<std::size_t>(r) * image.rowIncrement + c];
  return copy;
}

}  // namespace

double localDeviation(const Image<unsigned char>& image, int row, int col, int half)
{
  // The variance is the mean of squares minus the squared mean over (2·half+1)² pixels, e.g. 49
  // for half 3. The max with zero keeps rounding error from passing a negative value to sqrt.
  double sum = 0.0, sumSquares = 0.0;
  int count = 0;
  for (int r = row - half; r <= row + half; ++r)
    for (int c = col - half; c <= col + half; ++c) {
      const double value = image[r][c];
      sum += value;
      sumSquares += value * value;
      ++count;
    }
  const double mean = sum / count;
  return std::sqrt(std::max(0.0, sumSquares / count - mean * mean));
}

Score scoreDisparity(const StereoRendering& rendering, const std::vector<unsigned short>& disparity, int outRows,
                     int outCols, int divisor, int margin, int minimumDisparity)
{
  Score score;
  const Image<unsigned char> edges = StereoRenderer::depthEdges(rendering.disparity, 4 * divisor);
  const Image<unsigned char>& ideal = rendering.rectifiedGrey[0];
  // The texture window's half size is in source pixels and grows with the divisor.
  const int half = 3 * divisor;
  const int sourceRows = rendering.disparity.nRows();
  const int sourceCols = rendering.disparity.nCols();
  // Skips rows and columns within margin of the border, and the last minimumDisparity columns as
  // well.
  for (int r = margin; r < outRows - margin; ++r) {
    for (int c = margin; c < outCols - margin - minimumDisparity; ++c) {
      bool usable = true;
      double truth = 0.0;
      // An output pixel is scored only if every source pixel under it lies a full window from the
      // border, is marked visible (255) and is off a depth edge. The loop stops at the first
      // source pixel that fails.
      for (int dr = 0; dr < divisor && usable; ++dr)
        for (int dc = 0; dc < divisor && usable; ++dc) {
          const int sr = r * divisor + dr;
          const int sc = c * divisor + dc;
          usable = sr >= half && sc >= half && sr < sourceRows - half && sc < sourceCols - half &&
                   rendering.visible[sr][sc] == 255 && edges[sr][sc] == 0;
          truth += rendering.disparity[sr][sc];
        }
      if (!usable)
        continue;
      // Ground truth is stored in sixteenths of a source pixel. The sum of divisor² samples is
      // averaged, divided by 16, then divided by the divisor to give output pixels. With divisor 2
      // and four samples of 320, 1280 / 128 = 10.
      truth /= 16.0 * divisor * divisor * divisor;
      // Drops pixels whose match at column c + truth would land inside the right margin.
      if (c + truth + margin >= outCols)
        continue;
      // Flat areas cannot be matched, so they are left out of textured. That means a deviation
      // under 4 grey levels around the block centre in the ideal right rectified image.
      if (localDeviation(ideal, r * divisor + divisor / 2, c * divisor + divisor / 2, half) < 4.0)
        continue;
      ++score.textured;
      const unsigned short value = disparity[static_cast<std::size_t>(r) * outCols + c];
      // Values of 0xFF00 and above count as no disparity. Such a pixel stays in textured but not
      // in valid, which lowers density.
      if (value >= 0xFF00)
        continue;
      ++score.valid;
      // The output is also in sixteenths of a pixel, so 168 reads as 10.5.
      const double error = std::fabs(value / 16.0 - truth);
      score.sumAbsError += error;
      if (error <= 0.5)
        ++score.withinHalfPixel;
    }
  }
  return score;
}

RunResult runSyntheticPipeline(const RigCase& rigCase, StereoRendering* renderingOut)
{
  using Clock = std::chrono::steady_clock;
  RunResult result;
  const RigModel rig = makeRig(rigCase);

  // This stage covers fitting the rig and writing the calibration text that the context is loaded
  // from below.
  auto start = Clock::now();
  CalibrationWriter writer;
  writer.addConfiguration(rig);
  const std::string calibration = writer.text();
  result.times.calibrate = millisecondsSince(start);

  const SyntheticScene scene = SyntheticScene::forRig(rig, rigCase.seed, rigCase.sceneMaxDisparity);
  RenderOptions options;
  // Scene generation and rendering sit outside every timed stage.
  const StereoRendering rendering = StereoRenderer(rig, scene).render(options);

  // Records the error and call name on every call, success included. It returns true on failure so
  // each call site can return at once.
  const auto fail = [&result](SteloxError error, const char* call) {
    result.error = error;
    result.failedCall = call;
    return error != SteloxErrorOk;
  };
  // Destroys the context when the function returns, whichever return that is.
  struct ContextOwner {
    SteloxContext context = nullptr;
    ~ContextOwner() { steloxDestroyContext(context); }
  } owner;

  start = Clock::now();
  if (fail(steloxGetDefaultContextFromMemory(&owner.context, calibration.c_str()), "steloxGetDefaultContextFromMemory"))
    return result;
  result.times.load = millisecondsSince(start);
  SteloxContext context = owner.context;
  // Uses integer division, so a size not divisible by the divisor drops the remainder: 481 rows at
  // divisor 2 give 240.
  result.outRows = rigCase.rows / rigCase.outputDivisor;
  result.outCols = rigCase.cols / rigCase.outputDivisor;
  if (fail(steloxSetResolution(context, result.outRows, result.outCols), "steloxSetResolution") ||
      fail(steloxSetDisparity(context, 0, rigCase.disparities), "steloxSetDisparity"))
    return result;

  // Only the pair matching the case's colour mode is built, and rectify uses that same pair.
  SteloxMonoStereoPair monoPair{};
  SteloxColorStereoPair colourPair{};
  const auto rectify = [&]() {
    return rigCase.colour ? steloxColorRectify(context, &colourPair) : steloxRectify(context, &monoPair);
  };
  if (rigCase.colour) {
    const auto record = [](const Image<Pixel8x4>& image) {
      return SteloxColorImage{image.nRows(), image.nCols(), rowInc(image),
                              reinterpret_cast<SteloxColorPixel*>(image.bufferptr())};
    };
    // Index 0 of the rendering is the right camera and index 1 the left; the right image is passed
    // first.
    const SteloxColorImage right = record(rendering.rawColour[0]);
    const SteloxColorImage left = record(rendering.rawColour[1]);
    if (fail(steloxBuildColorStereoPairFromBuffers(&right, &left, &colourPair),
             "steloxBuildColorStereoPairFromBuffers"))
      return result;
  } else {
    const auto record = [](const Image<unsigned char>& image) {
      return SteloxImage{image.nRows(), image.nCols(), rowInc(image), image.bufferptr()};
    };
    const SteloxImage right = record(rendering.rawGrey[0]);
    const SteloxImage left = record(rendering.rawGrey[1]);
    if (fail(steloxBuildMonoStereoPairFromBuffers(&right, &left, &monoPair), "steloxBuildMonoStereoPairFromBuffers"))
      return result;
  }

  // Rectify and stereo each run twice, so the first-frame cost and the repeated cost are timed
  // apart.
  start = Clock::now();
  if (fail(rectify(), rigCase.colour ? "steloxColorRectify" : "steloxRectify"))
    return result;
  result.times.rectify = millisecondsSince(start);
  start = Clock::now();
  if (fail(rectify(), rigCase.colour ? "steloxColorRectify" : "steloxRectify"))
    return result;
  result.times.rectifyAgain = millisecondsSince(start);
  start = Clock::now();
  if (fail(steloxStereo(context), "steloxStereo"))
    return result;
  result.times.stereo = millisecondsSince(start);
  start = Clock::now();
  if (fail(steloxStereo(context), "steloxStereo"))
    return result;
  result.times.stereoAgain = millisecondsSince(start);

  const SteloxCamera cameras[2] = {SteloxCameraRight, SteloxCameraLeft};
  for (int lens = 0; lens < 2; ++lens) {
    SteloxImage image;
    if (fail(steloxGetImage(context, SteloxImageTypeRectified, cameras[lens], &image), "steloxGetImage"))
      return result;
    result.rectified[lens] = copyImage(image);
    if (fail(steloxGetImage(context, SteloxImageTypeEdge, cameras[lens], &image), "steloxGetImage"))
      return result;
    result.edge[lens] = copyImage(image);
  }
  SteloxImage16 disparity;
  if (fail(steloxGetImage16(context, SteloxImage16TypeDisparity, SteloxCameraReference, &disparity),
           "steloxGetImage16"))
    return result;
  result.disparity.resize(static_cast<std::size_t>(disparity.rows) * disparity.cols);
  // rowIncrement is halved because the code treats it as bytes while data holds 16-bit values.
  for (int r = 0; r < disparity.rows; ++r)
    for (int c = 0; c < disparity.cols; ++c)
      result.disparity[static_cast<std::size_t>(r) * disparity.cols + c] =
          disparity.data[static_cast<std::size_t>(r) * (disparity.rowIncrement / 2) + c];

  int edgeMask = 0, stereoMask = 0;
  steloxGetEdgeMask(context, &edgeMask);
  steloxGetStereoMask(context, &stereoMask);
  // The scoring margin is half of the edge mask plus half of the stereo mask, each halved
  // separately with integer division.
  result.score = scoreDisparity(rendering, result.disparity, result.outRows, result.outCols, rigCase.outputDivisor,
                                edgeMask / 2 + stereoMask / 2, 0);
  // The 3D image covers the rectified image, which is the output here (the
  // rig's calibration has the output's aspect); its pixel centres sit at
  // divisor x position + (divisor - 1) / 2 in the rig's rectified camera.
  SteloxImage3d* points = nullptr;
  if (fail(steloxCreateImage3d(context, &points), "steloxCreateImage3d"))
    return result;
  // Frees the 3D image through steloxDestroyImage3d on every later return; the deleter receives
  // &points.
  const std::unique_ptr<SteloxImage3d*, SteloxError (*)(SteloxImage3d**)> pointsOwner(&points, steloxDestroyImage3d);
  if (fail(steloxExtractImage3d(context, points), "steloxExtractImage3d"))
    return result;
  std::vector<double> depthErrors;
  // Maps output pixel centres to source coordinates. Divisor 2 gives offset 0.5, so output column
  // 3 samples source column 6.5.
  const double offset = (rigCase.outputDivisor - 1) / 2.0;
  for (int r = 0; r < points->rows; ++r)
    for (int c = 0; c < points->cols; ++c) {
      const SteloxPoint3d& point = points->points[static_cast<std::size_t>(r) * points->cols + c];
      SceneHit hit;
      // Only points with positive z whose rectified ray hits the scene are counted. The error is
      // relative, so 0.1 m off at 2 m gives 0.05.
      if (point.z > 0.0f &&
          scene.intersect(cv::Vec3d(0, 0, 0),
                          rig.rectifiedRay(r * rigCase.outputDivisor + offset, c * rigCase.outputDivisor + offset),
                          hit))
        depthErrors.push_back(std::fabs(point.z - hit.depth) / hit.depth);
    }
  result.depthPoints = static_cast<long>(depthErrors.size());
  if (!depthErrors.empty()) {
    // nth_element places the median without a full sort. With an even count, the upper of the two
    // middle values is taken.
    std::nth_element(depthErrors.begin(), depthErrors.begin() + depthErrors.size() / 2, depthErrors.end());
    result.medianDepthError = depthErrors[depthErrors.size() / 2];
  }
  // The rendering is copied out only when every call succeeded.
  if (renderingOut)
    *renderingOut = rendering;
  return result;
}

}  // namespace SteloxRig
