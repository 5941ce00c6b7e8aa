// The whole frame path through the C interface (steloxRectify with its tables
// built, then steloxStereo) against OpenCV's nearest chain: cv::remap of both
// images with fixed-point maps, then cv::StereoBM with its speckle filter.
// Both run with 2 workers / threads, on a synthetic rig with lens distortion
// (scene 0) or on a real Middlebury pair resized to the frame size behind a
// rig whose warps are identities (scene 1: Teddy, 2: Cones); the real scenes
// give the figures to report. The OpenCV cases also time the library path in
// the same run, frame by frame in turn with OpenCV's, and report both mean
// and fastest times and their ratios as counters.
#include "CalibrationWriter.h"
#include "SyntheticPipeline.h"
#include "SyntheticScene.h"
#include "context/MultiSteloxMgr.h"
#include "match/StereoProcessMgr.h"
#include "match/semiglobal/SemiGlobalBand.h"
#include "stelox.h"

#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr unsigned kWorkers = 2;

// One rig, its rendered pair and a context with the tables of the pair built.
struct Setup {
  SteloxRig::RigModel rig;
  SteloxRig::StereoRendering rendering;
  SteloxContext context = nullptr;
  SteloxMonoStereoPair monoPair{};
  SteloxColorStereoPair colourPair{};
  cv::Mat mapFixed[2];
  cv::Mat mapFraction[2];
  int disparities = 0;

  ~Setup() { steloxDestroyContext(context); }
};

// The real pairs: right (reference) and left image of each scene.
const char* const kRealScenes[][2] = {{"teddy-2003-quarter/imR.png", "teddy-2003-quarter/imL.png"},
                                      {"cones-2003-quarter/im6.png", "cones-2003-quarter/im2.png"}};

// A real image resized to the frame size, as grey and as colour pixels.
void loadRealImage(const char* file, int rows, int cols, Image<unsigned char>& grey, Image<Pixel8x4>& colour)
{
  const cv::Mat read = cv::imread(std::string(STELOX_DATA_DIR) + "/stereo/" + file, cv::IMREAD_COLOR);
  if (read.empty())
    throw std::runtime_error(std::string("cannot read ") + file);
  cv::Mat resized, bgra, greyMat;
  cv::resize(read, resized, cv::Size(cols, rows), 0, 0, cv::INTER_LINEAR);
  cv::cvtColor(resized, bgra, cv::COLOR_BGR2BGRA);
  cv::cvtColor(resized, greyMat, cv::COLOR_BGR2GRAY);
  grey = Image<unsigned char>(rows, cols);
  colour = Image<Pixel8x4>(rows, cols);
  for (int r = 0; r < rows; ++r) {
    std::copy(greyMat.ptr<unsigned char>(r), greyMat.ptr<unsigned char>(r) + cols, grey[r].data());
    std::copy(bgra.ptr<Pixel8x4>(r), bgra.ptr<Pixel8x4>(r) + cols, colour[r].data());
  }
}

// Built inside each benchmark (which runs a fixed number of iterations, so
// once): a setup kept in a static would outlive the library's own statics.
// Scene 0 renders the synthetic scene through a distorting rig; scenes 1 and
// 2 are real pairs behind an undistorted rig.
std::unique_ptr<Setup> makeSetup(int rows, int cols, int disparities, int scene = 0)
{
  auto setup = std::make_unique<Setup>();
  SteloxRig::RigCase rigCase;
  rigCase.rows = rows;
  rigCase.cols = cols;
  rigCase.distortion = scene == 0;
  setup->rig = SteloxRig::makeRig(rigCase);
  setup->disparities = disparities;
  SteloxRig::CalibrationWriter writer;
  writer.addConfiguration(setup->rig);
  if (scene == 0) {
    const SteloxRig::SyntheticScene synthetic = SteloxRig::SyntheticScene::forRig(setup->rig, 11, 0.75 * disparities);
    setup->rendering = SteloxRig::StereoRenderer(setup->rig, synthetic).render();
  } else {
    for (int lens = 0; lens < 2; ++lens)
      loadRealImage(kRealScenes[scene - 1][lens], rows, cols, setup->rendering.rawGrey[lens],
                    setup->rendering.rawColour[lens]);
  }

  steloxGetDefaultContextFromMemory(&setup->context, writer.text().c_str());
  static_cast<MultiSteloxMgr*>(setup->context)
      ->getActiveCameraConfigMgr()
      .lock()
      ->pipeline()
      .getStereoMgr()
      ->setMaxNumThreads(kWorkers);
  steloxSetResolution(setup->context, rows, cols);
  // StereoBM's `disparities` are the offsets 0 .. disparities - 1; ours count
  // from the minimum to the maximum, so the same offsets are a count of one
  // fewer.
  steloxSetDisparity(setup->context, 0, disparities - 1);
  for (int lens = 0; lens < 2; ++lens) {
    const Image<unsigned char>& grey = setup->rendering.rawGrey[lens];
    const Image<Pixel8x4>& colour = setup->rendering.rawColour[lens];
    const SteloxImage mono = {rows, cols, rowInc(grey), grey.bufferptr()};
    const SteloxColorImage packed = {rows, cols, rowInc(colour),
                                     reinterpret_cast<SteloxColorPixel*>(colour.bufferptr())};
    (lens == 0 ? setup->monoPair.right : setup->monoPair.left) = mono;
    (lens == 0 ? setup->colourPair.right : setup->colourPair.left) = packed;

    // The same rectification as OpenCV maps, from the rig's exact model.
    cv::Mat mapX(rows, cols, CV_32FC1), mapY(rows, cols, CV_32FC1);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        double rawRow = r, rawCol = c;
        setup->rig.rectifiedToRaw(static_cast<SteloxRig::RigLens>(lens), r, c, rawRow, rawCol);
        mapX.at<float>(r, c) = static_cast<float>(rawCol);
        mapY.at<float>(r, c) = static_cast<float>(rawRow);
      }
    cv::convertMaps(mapX, mapY, setup->mapFixed[lens], setup->mapFraction[lens], CV_16SC2);
  }
  steloxRectify(setup->context, &setup->monoPair);
  return setup;
}

// Wall times of repeated runs: their sum and the fastest.
struct Timing {
  double total = 0.0, fastest = std::numeric_limits<double>::max();
  int runs = 0;
  void add(std::chrono::steady_clock::time_point start)
  {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total += ms;
    fastest = std::min(fastest, ms);
    ++runs;
  }
  double mean() const { return total / runs; }
};

SteloxError steloxFrame(const Setup& setup, bool colour)
{
  SteloxMonoStereoPair mono = setup.monoPair;
  SteloxColorStereoPair packed = setup.colourPair;
  const SteloxError rectified =
      colour ? steloxColorRectify(setup.context, &packed) : steloxRectify(setup.context, &mono);
  return rectified != SteloxErrorOk ? rectified : steloxStereo(setup.context);
}

void BM_SteloxFramePath(benchmark::State& state)
{
  const int rows = static_cast<int>(state.range(0));
  const bool colour = state.range(2) != 0;
  const int scene = static_cast<int>(state.range(3));
  const std::unique_ptr<Setup> owned = makeSetup(rows, rows * 4 / 3, static_cast<int>(state.range(1)), scene);
  const Setup& setup = *owned;
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state) {
    if (steloxFrame(setup, colour) != SteloxErrorOk) {
      state.SkipWithError("frame failed");
      break;
    }
  }
  // Processor time of all threads per frame: on a busy machine it tells what
  // the frame costs when the wall time cannot.
  state.counters["all_threads_cpu_ms"] =
      1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / static_cast<double>(state.iterations());
  state.SetLabel(std::string(colour ? "colour" : "mono") + (scene == 0 ? " synthetic" : " real"));
}

// cv::remap of both raw images with the fixed-point maps (colour images are
// remapped in colour and then turned grey), then StereoBM with its speckle
// filter on 2 threads.
void BM_OpenCvRemapStereoBM(benchmark::State& state)
{
  const int rows = static_cast<int>(state.range(0));
  const int disparities = static_cast<int>(state.range(1));
  const bool colour = state.range(2) != 0;
  const int scene = static_cast<int>(state.range(3));
  const std::unique_ptr<Setup> owned = makeSetup(rows, rows * 4 / 3, disparities, scene);
  const Setup& setup = *owned;
  cv::setNumThreads(kWorkers);
  cv::Ptr<cv::StereoBM> matcher = cv::StereoBM::create(disparities, 7);
  matcher->setSpeckleWindowSize(100);
  matcher->setSpeckleRange(2);
  cv::Mat raw[2], rectified[2], colourRectified[2], disparity;
  for (int lens = 0; lens < 2; ++lens) {
    if (colour) {
      const Image<Pixel8x4>& image = setup.rendering.rawColour[lens];
      raw[lens] = cv::Mat(image.nRows(), image.nCols(), CV_8UC4, image.bufferptr(), rowInc(image));
    } else {
      const Image<unsigned char>& image = setup.rendering.rawGrey[lens];
      raw[lens] = cv::Mat(image.nRows(), image.nCols(), CV_8UC1, image.bufferptr(), rowInc(image));
    }
  }
  const auto frame = [&] {
    for (int lens = 0; lens < 2; ++lens) {
      if (colour) {
        cv::remap(raw[lens], colourRectified[lens], setup.mapFixed[lens], setup.mapFraction[lens], cv::INTER_LINEAR);
        cv::cvtColor(colourRectified[lens], rectified[lens], cv::COLOR_BGRA2GRAY);
      } else {
        cv::remap(raw[lens], rectified[lens], setup.mapFixed[lens], setup.mapFraction[lens], cv::INTER_LINEAR);
      }
    }
    matcher->compute(rectified[1], rectified[0], disparity);
  };
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state)
    frame();
  state.counters["all_threads_cpu_ms"] =
      1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / static_cast<double>(state.iterations());
  // Then both sides frame by frame in turn, so that a change in the machine's
  // other load falls on both; the fastest frames are the figures least
  // disturbed by it.
  steloxFrame(setup, colour);
  Timing opencv, stelox;
  for (int i = 0; i < 30; ++i) {
    auto start = std::chrono::steady_clock::now();
    frame();
    opencv.add(start);
    start = std::chrono::steady_clock::now();
    steloxFrame(setup, colour);
    stelox.add(start);
  }
  state.counters["opencv_ms"] = opencv.mean();
  state.counters["stelox_ms"] = stelox.mean();
  state.counters["speedup"] = opencv.total / stelox.total;
  state.counters["opencv_fastest_ms"] = opencv.fastest;
  state.counters["stelox_fastest_ms"] = stelox.fastest;
  state.counters["fastest_speedup"] = opencv.fastest / stelox.fastest;
  state.SetLabel(std::string(colour ? "colour" : "mono") + (scene == 0 ? " synthetic" : " real"));
}

// Surface validation of the frame path's own disparity image (matched with
// surface validation off) with the context's settings, in one band on the
// calling thread and banded as the engine bands it on 2 workers, beside
// cv::filterSpeckles of StereoBM's output of the same rectified pair. On the
// frame path the labelling follows the correlation loop within microseconds,
// while the workers still watch the queue; an empty loop on the pool just
// before the banded run leaves them in that state, where otherwise the run
// would time their wake-up from sleep. Besides the mean wall times, the
// fastest run of each is reported: on a busy machine it is the figure least
// disturbed by other processes.
void BM_SurfaceValidationBands(benchmark::State& state)
{
  const int rows = static_cast<int>(state.range(0));
  const int disparities = static_cast<int>(state.range(1));
  const int scene = static_cast<int>(state.range(2));
  const std::unique_ptr<Setup> owned = makeSetup(rows, rows * 4 / 3, disparities, scene);
  const Setup& setup = *owned;
  SteloxMonoStereoPair pair = setup.monoPair;
  steloxSetSurfaceValidation(setup.context, 0);
  steloxRectify(setup.context, &pair);
  steloxStereo(setup.context);
  SteloxImage16 matched{};
  SteloxImage rectified[2]{};
  steloxGetImage16(setup.context, SteloxImage16TypeDisparity, SteloxCameraRight, &matched);
  steloxGetImage(setup.context, SteloxImageTypeRectified, SteloxCameraRight, &rectified[0]);
  steloxGetImage(setup.context, SteloxImageTypeRectified, SteloxCameraLeft, &rectified[1]);
  const Image<unsigned short> source(matched.rows, matched.cols, matched.rowIncrement / 2, matched.data);
  int size = 0, edgeMask = 0, mask = 0;
  float difference = 0.0f;
  steloxGetSurfaceValidationSize(setup.context, &size);
  steloxGetSurfaceValidationDifference(setup.context, &difference);
  steloxGetEdgeMask(setup.context, &edgeMask);
  steloxGetStereoMask(setup.context, &mask);
  const unsigned border = static_cast<unsigned>(mask / 2 + edgeMask / 2);

  cv::setNumThreads(kWorkers);
  cv::Ptr<cv::StereoBM> matcher = cv::StereoBM::create(disparities, 7);
  matcher->setSpeckleWindowSize(0);
  cv::Mat bmMatched, bmWork, buffer;
  matcher->compute(cv::Mat(rectified[1].rows, rectified[1].cols, CV_8UC1, rectified[1].data, rectified[1].rowIncrement),
                   cv::Mat(rectified[0].rows, rectified[0].cols, CV_8UC1, rectified[0].data, rectified[0].rowIncrement),
                   bmMatched);

  ThreadPool pool(kWorkers);
  StxSegmentContext segmentation;
  Image<unsigned short> work(source.nRows(), source.nCols());
  Image<unsigned int> labels(source.nRows(), source.nCols());
  Timing oneBand, banded, speckles;
  for (auto _ : state) {
    for (int run = 0; run < 2; ++run) {
      work.init(source);
      if (run == 1)
        pool.forEach(kWorkers, [](unsigned) {});
      const auto start = std::chrono::steady_clock::now();
      if (run == 0)
        segmentation.SegmentIntoRegions(work, labels, difference, static_cast<unsigned>(size), 0xFFFC, border);
      else
        segmentation.SegmentIntoRegions(work, labels, difference, static_cast<unsigned>(size), 0xFFFC, border, pool,
                                        kWorkers * StereoProcessMgr::kSurfaceBandsPerWorker);
      (run == 0 ? oneBand : banded).add(start);
    }
    bmMatched.copyTo(bmWork);
    const auto start = std::chrono::steady_clock::now();
    cv::filterSpeckles(bmWork, 0, size, 16, buffer);
    speckles.add(start);
  }
  state.counters["one_band_ms"] = oneBand.mean();
  state.counters["banded_ms"] = banded.mean();
  state.counters["speckles_ms"] = speckles.mean();
  state.counters["one_band_fastest_ms"] = oneBand.fastest;
  state.counters["banded_fastest_ms"] = banded.fastest;
  state.counters["speckles_fastest_ms"] = speckles.fastest;
  state.counters["speckles_over_banded_fastest"] = speckles.fastest / banded.fastest;
}

// The dense frame path (steloxRectify, steloxStereo with the recommended
// dense setting) beside StereoSGBM 3-way (block 5, P1 = 8 x 25, P2 = 32 x 25,
// uniqueness 10, left-right difference 1, speckle window 100 and range 2) on
// the same rectified images and beside our window frame with the recommended
// setting; 2 workers / threads each, frame by frame in turn. Reports mean and
// fastest times and their ratios, and the semi-global work memory of the
// frame: one band's, times the bands that run at once.
void BM_DenseFramePath(benchmark::State& state)
{
  const int rows = static_cast<int>(state.range(0)), cols = rows * 4 / 3;
  const int disparities = static_cast<int>(state.range(1));
  const int scene = static_cast<int>(state.range(2));
  const std::unique_ptr<Setup> denseOwned = makeSetup(rows, cols, disparities, scene);
  const std::unique_ptr<Setup> windowOwned = makeSetup(rows, cols, disparities, scene);
  const Setup& dense = *denseOwned;
  const Setup& window = *windowOwned;
  steloxSetRecommendedDenseStereoSettings(dense.context);
  // The same offsets as StereoSGBM's 0 .. disparities - 1.
  steloxSetDisparity(dense.context, 0, disparities);
  steloxSetRecommendedStereoSettings(window.context);
  if (steloxFrame(dense, false) != SteloxErrorOk || steloxFrame(window, false) != SteloxErrorOk) {
    state.SkipWithError("frame failed");
    return;
  }
  SteloxImage rectified[2]{};
  steloxGetImage(dense.context, SteloxImageTypeRectified, SteloxCameraRight, &rectified[0]);
  steloxGetImage(dense.context, SteloxImageTypeRectified, SteloxCameraLeft, &rectified[1]);
  // Copies: the next dense frame rewrites the context's images.
  cv::Mat right, left, disparity;
  cv::Mat(rectified[0].rows, rectified[0].cols, CV_8UC1, rectified[0].data, rectified[0].rowIncrement).copyTo(right);
  cv::Mat(rectified[1].rows, rectified[1].cols, CV_8UC1, rectified[1].data, rectified[1].rowIncrement).copyTo(left);
  cv::setNumThreads(kWorkers);
  cv::Ptr<cv::StereoSGBM> sgbm =
      cv::StereoSGBM::create(0, disparities, 5, 8 * 25, 32 * 25, 1, 0, 10, 100, 2, cv::StereoSGBM::MODE_SGBM_3WAY);
  sgbm->compute(left, right, disparity);

  const int rounds = rows <= 960 ? 30 : 3;
  Timing ours, opencv, windowed;
  for (auto _ : state)
    for (int i = 0; i < rounds; ++i) {
      auto start = std::chrono::steady_clock::now();
      steloxFrame(dense, false);
      ours.add(start);
      start = std::chrono::steady_clock::now();
      sgbm->compute(left, right, disparity);
      opencv.add(start);
      start = std::chrono::steady_clock::now();
      steloxFrame(window, false);
      windowed.add(start);
    }
  state.counters["dense_ms"] = ours.mean();
  state.counters["sgbm_ms"] = opencv.mean();
  state.counters["window_ms"] = windowed.mean();
  state.counters["sgbm_over_dense"] = opencv.total / ours.total;
  state.counters["dense_over_window"] = ours.total / windowed.total;
  state.counters["dense_fastest_ms"] = ours.fastest;
  state.counters["sgbm_fastest_ms"] = opencv.fastest;
  state.counters["window_fastest_ms"] = windowed.fastest;
  state.counters["sgbm_over_dense_fastest"] = opencv.fastest / ours.fastest;

  Stelox::StereoParameters record;
  record.costAggregation = SteloxCostAggregationSemiGlobal;
  record.textureValidation = false;
  record.minimumDisparity = 0;
  record.maximumDisparity = disparities;
  const int margin = semiGlobalMargin(0, record);
  const size_t bandBytes =
      semiGlobalBandBytes(cols - 2 * margin, disparities, semiGlobalKernelsFor(SimdDetector::processLevel()));
  std::vector<SteloxROI> bands;
  static_cast<MultiSteloxMgr*>(dense.context)
      ->getActiveCameraConfigMgr()
      .lock()
      ->pipeline()
      .getStereoMgr()
      ->determineSemiGlobalBands(margin, rows - margin, bands);
  state.counters["work_MB"] =
      static_cast<double>(bandBytes * std::min<size_t>(bands.size(), kWorkers)) / (1024.0 * 1024.0);
  state.SetLabel(std::string(cpuExtensionName(SimdDetector::processLevel())) + (scene == 0 ? " synthetic" : " real"));
}

// rows, disparities, colour, scene (0 synthetic, 1 Teddy, 2 Cones)
BENCHMARK(BM_SteloxFramePath)
    ->Args({480, 64, 0, 0})
    ->Args({960, 128, 0, 0})
    ->Args({480, 64, 1, 0})
    ->Args({480, 64, 0, 1})
    ->Args({960, 128, 0, 1})
    ->Args({480, 64, 1, 1})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenCvRemapStereoBM)
    ->Args({480, 64, 0, 0})
    ->Args({960, 128, 0, 0})
    ->Args({480, 64, 1, 0})
    ->Args({480, 64, 0, 1})
    ->Args({960, 128, 0, 1})
    ->Args({480, 64, 1, 1})
    ->Args({480, 64, 0, 2})
    ->Args({960, 128, 0, 2})
    ->Args({480, 64, 1, 2})
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// rows, disparities, scene (1 Teddy, 2 Cones)
BENCHMARK(BM_DenseFramePath)
    ->Args({480, 64, 1})
    ->Args({960, 128, 1})
    ->Args({480, 64, 2})
    ->Args({960, 128, 2})
    ->Args({1536, 256, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// rows, disparities, scene (0 synthetic, 1 Teddy, 2 Cones)
BENCHMARK(BM_SurfaceValidationBands)
    ->Args({480, 64, 0})
    ->Args({960, 128, 0})
    ->Args({480, 64, 1})
    ->Args({960, 128, 1})
    ->Args({480, 64, 2})
    ->Args({960, 128, 2})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
