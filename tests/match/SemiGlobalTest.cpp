// Semi-global aggregation: every level's kernels against the scalar
// definition bit for bit, the engine's output at every level and for any
// number of workers, its refusal of bands too large, and a rendered scene
// whose untextured board the window matcher misses and the semi-global
// matcher fills.
#include "match/semiglobal/SemiGlobal.h"

#include "RigModel.h"
#include "StereoRenderer.h"
#include "SyntheticPipeline.h"
#include "SyntheticScene.h"
#include "filter/EdgeFilter.h"
#include "match/StereoProcessMgr.h"
#include "match/semiglobal/SemiGlobalBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr unsigned short kFill = 0xFFEE;  // no code of the engine

// Every vector table this processor can run.
std::vector<const SemiGlobalKernels*> vectorLevels()
{
  std::vector<const SemiGlobalKernels*> levels;
  for (const SemiGlobalKernels* k : {&kSemiGlobalSse2, &kSemiGlobalSse41, &kSemiGlobalAvx2, &kSemiGlobalAvx512})
    if (&semiGlobalKernelsFor(k->level) == k)
      levels.push_back(k);
  return levels;
}

// Random bytes with flat runs, so that census compares meet equal values.
std::vector<unsigned char> randomImage(int rows, int cols, std::mt19937& rng)
{
  std::uniform_int_distribution<int> value(0, 255), run(0, 9);
  std::vector<unsigned char> image(static_cast<size_t>(rows) * cols);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = (i > 0 && run(rng) < 4) ? image[i - 1] : static_cast<unsigned char>(value(rng));
  return image;
}

// Census, costs and paths of `rows` rows of one band with the given table;
// returns the first D slots of every pixel's sums of every row, then the
// path costs (first D lanes) and minimums of the last row.
std::vector<int> runBand(const SemiGlobalKernels& k, const std::vector<unsigned char>& a,
                         const std::vector<unsigned char>& b, int rows, int cols, int count, int d, int p1, int p2,
                         bool diagonals, const std::vector<uint8_t>& invalidColumns)
{
  const int lanes = semiGlobalLanes(k, d);
  const int stride = (lanes + 63) / 64 * 64;
  std::vector<uint8_t> absent(lanes, 0);
  std::fill(absent.begin() + d, absent.end(), kUnmatchable);
  std::vector<uint8_t> pathRows[2][3], mins[2][3];
  for (auto& which : pathRows)
    for (auto& row : which)
      for (int j = 0; j < count + 2; ++j)
        row.insert(row.end(), absent.begin(), absent.end());
  for (auto& which : mins)
    for (auto& row : which)
      row.assign(count + 2, 0);
  std::vector<uint8_t> planesA[kCensusPlanes], planesB[kCensusPlanes], cost(static_cast<size_t>(count) * lanes),
      horizontal(3 * lanes);
  const int columnsB = count + lanes + 64;
  for (int p = 0; p < kCensusPlanes; ++p) {
    planesA[p].assign(count + 64, 0);
    planesB[p].assign(columnsB, 0);
  }
  std::vector<uint8_t> invalid(columnsB, kUnmatchable);
  std::copy(invalidColumns.begin(), invalidColumns.end(), invalid.begin());
  std::vector<uint16_t> sum(static_cast<size_t>(count) * stride + 32, kUnmatchableSum);
  std::vector<int> out;
  int previous = 0;
  const int censusCount = std::min<int>(invalidColumns.size(), cols - 4);
  for (int y = 2; y < rows - 2; ++y) {
    CensusRow censusA{&a[static_cast<size_t>(y) * cols + 2], cols, count, {}};
    CensusRow censusB{&b[static_cast<size_t>(y) * cols + 2], cols, censusCount, {}};
    CostRow costs{{}, {}, invalid.data(), absent.data(), count, lanes, cost.data()};
    for (int p = 0; p < kCensusPlanes; ++p) {
      censusA.planes[p] = planesA[p].data();
      censusB.planes[p] = planesB[p].data();
      costs.a[p] = planesA[p].data();
      costs.b[p] = planesB[p].data();
    }
    k.census(censusA);
    k.census(censusB);
    k.cost(costs);
    for (int x = 0; x < count; ++x)
      for (int l = d; l < lanes; ++l)
        EXPECT_EQ(cost[static_cast<size_t>(x) * lanes + l], kUnmatchable) << "padding lane " << l;
    const int current = 1 - previous;
    PathRow path;
    path.cost = cost.data();
    path.count = count;
    path.lanes = lanes;
    path.p1 = p1;
    path.p2 = p2;
    path.diagonals = diagonals;
    path.absent = absent.data();
    for (int r = 0; r < 3; ++r) {
      path.previous[r] = pathRows[previous][r].data();
      path.previousMin[r] = mins[previous][r].data();
      path.current[r] = pathRows[current][r].data();
      path.currentMin[r] = mins[current][r].data();
    }
    path.horizontal = horizontal.data();
    path.sum = sum.data();
    path.sumStride = stride;
    k.aggregate(path);
    previous = current;
    for (int x = 0; x < count; ++x)
      for (int l = 0; l < stride; ++l) {
        const uint16_t s = sum[static_cast<size_t>(x) * stride + l];
        if (l < d)
          out.push_back(s);
        else
          EXPECT_EQ(s, kUnmatchableSum) << "padding slot " << l;
      }
  }
  for (int r = 0; r < 3; ++r)
    for (int j = 1; j <= count; ++j) {
      out.insert(out.end(), pathRows[previous][r].begin() + static_cast<long>(j) * lanes,
                 pathRows[previous][r].begin() + static_cast<long>(j) * lanes + d);
      out.push_back(mins[previous][r][j]);
    }
  return out;
}

// Random bands of odd widths and disparity counts that are no multiple of
// any register, with unmatchable columns of B inside and at the end, and
// penalties up to the limit.
TEST(SemiGlobal, KernelsOfEveryLevelMatchTheScalarDefinition)
{
  const std::vector<const SemiGlobalKernels*> levels = vectorLevels();
  if (levels.empty())
    GTEST_SKIP() << "no SSE2";
  struct Case {
    int count, d, p1, p2;
    bool diagonals;  // five paths, or three
  };
  const Case cases[] = {{1, 1, 1, 1, true},       {37, 5, 3, 40, true},     {65, 33, 6, 48, false},
                        {130, 64, 10, 120, true}, {71, 97, 200, 200, true}, {19, 130, 1, 7, false},
                        {64, 64, 6, 48, false}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    const int rows = 9, cols = c.count + c.d + 8;
    const std::vector<unsigned char> a = randomImage(rows, cols, rng), b = randomImage(rows, cols, rng);
    // Columns of B from the first pixel's: matchable except a few, and none
    // past the image.
    std::vector<uint8_t> invalidColumns(cols - 4, 0);
    for (size_t i = 0; i < invalidColumns.size(); i += 7 + i % 5)
      invalidColumns[i] = kUnmatchable;
    const std::vector<int> reference =
        runBand(kSemiGlobalScalar, a, b, rows, cols, c.count, c.d, c.p1, c.p2, c.diagonals, invalidColumns);
    for (const SemiGlobalKernels* level : levels) {
      SCOPED_TRACE(testing::Message() << cpuExtensionName(level->level) << " count " << c.count << " D " << c.d);
      EXPECT_EQ(runBand(*level, a, b, rows, cols, c.count, c.d, c.p1, c.p2, c.diagonals, invalidColumns), reference);
    }
  }
}

// The path step's terms one by one on a two-pixel row: the first pixel has
// no predecessor (L = C), the second takes the smallest of staying, a step
// of one with p1 and a jump with p2.
TEST(SemiGlobal, PathStepOfTheDefinition)
{
  const int d = 4, lanes = semiGlobalLanes(kSemiGlobalScalar, d);
  // Costs of the right-to-left path's start (pixel 1) and of pixel 0.
  const uint8_t cost[2 * 4] = {9, 0, 7, 20, 3, 3, 3, kUnmatchable};
  std::vector<uint8_t> absent(lanes, 0), rows(6 * lanes, 0), mins(3, 0), horizontal(3 * lanes);
  std::vector<uint16_t> sum(2 * d);
  PathRow path{cost, 2, lanes, 2, 5, true, absent.data(), {}, {}, {}, {}, horizontal.data(), sum.data(), d};
  std::vector<uint8_t> previous(4 * lanes, 0), current(4 * lanes, 0), pmin(4, 0), cmin(4, 0);
  for (int r = 0; r < 3; ++r) {
    path.previous[r] = previous.data();
    path.previousMin[r] = pmin.data();
    path.current[r] = current.data();
    path.currentMin[r] = cmin.data();
  }
  kSemiGlobalScalar.aggregate(path);
  // Pixel 0: three vertical paths and left-to-right see no predecessor (4 x C);
  // right-to-left comes from pixel 1 (costs 3, 3, 3, 255; m = 3):
  // d0: min(0, 255, 0 + 2, 5) = 0; d3: min(252, 0 + 2, 255, 5) = 2.
  const int rightToLeft0[4] = {9 + 0, 0 + 0, 7 + 0, 20 + 2};
  for (int l = 0; l < d; ++l)
    EXPECT_EQ(sum[l], 4 * cost[l] + rightToLeft0[l]) << l;
  // Pixel 1: left-to-right from pixel 0 (9, 0, 7, 20; m = 0):
  // d0: min(9, 255, 0 + 2, 5) = 2; d1: 0; d2: min(7, 2, 22, 5) = 2; d3 unmatchable.
  const int leftToRight1[3] = {3 + 2, 3 + 0, 3 + 2};
  for (int l = 0; l < 3; ++l)
    EXPECT_EQ(sum[d + l], 3 * 3 + leftToRight1[l] + 3) << l;
  EXPECT_EQ(sum[d + 3], kUnmatchableSum);
}

struct Pair {
  Image<unsigned char> images[2];
};

// A textured pair: the second image is the first moved right by a disparity
// that steps across the image.
Pair makePair(int rows, int cols, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(40, 216), noise(-3, 3);
  Pair pair{{Image<unsigned char>(rows, cols), Image<unsigned char>(rows, cols)}};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      pair.images[1][r][c] = static_cast<unsigned char>(value(rng));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int shift = 6 + (c / 23) % 5 + (r / 31) % 3;
      const int v = pair.images[1][r][std::min(c + shift, cols - 1)] + noise(rng);
      pair.images[0][r][c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
    }
  return pair;
}

Stelox::StereoParameters semiGlobalSettings(int minimum, int maximum)
{
  Stelox::StereoParameters s = Stelox::correlationSettings(7, minimum, maximum);
  s.costAggregation = SteloxCostAggregationSemiGlobal;
  s.textureValidation = false;
  s.uniqueValidation = true;
  s.uniqueThreshold = 0.05;
  s.surfaceValidation = true;
  s.surfaceSize = 30;
  return s;
}

Image<unsigned short> run(StereoProcessMgr& engine, const Pair& pair, const SteloxROI& region,
                          const Stelox::PreprocessParameters& p, const Stelox::StereoParameters& s,
                          SteloxError expected = SteloxErrorOk)
{
  Image<unsigned short> disparity(pair.images[0].nRows(), pair.images[0].nCols());
  disparity.init(kFill);
  Image<unsigned int> surfaces;
  EXPECT_EQ(engine.process(pair.images, disparity, surfaces, region, p, s), expected);
  return disparity;
}

bool same(const Image<unsigned short>& a, const Image<unsigned short>& b)
{
  for (int r = 0; r < a.nRows(); ++r)
    if (!std::equal(a[r].data(), a[r].data() + a.nCols(), b[r].data()))
      return false;
  return true;
}

// Raises the hardware-thread limit and the level ceiling for the lifetime of
// the object.
struct EngineLimits {
  unsigned savedThreads = StereoProcessMgr::m_sMaxNumThreads;
  cpu_extension_t savedLevel = SimdDetector::levelCeiling();
  EngineLimits(unsigned threads, cpu_extension_t level)
  {
    StereoProcessMgr::m_sMaxNumThreads = std::max(savedThreads, threads);
    SimdDetector::setLevelCeiling(std::min(level, savedLevel));
  }
  ~EngineLimits()
  {
    StereoProcessMgr::m_sMaxNumThreads = savedThreads;
    SimdDetector::setLevelCeiling(savedLevel);
  }
};

// Whole frames with 1 and 3 workers and at every level give the same
// disparities (the bands are the image's, the kernels exact), with a first
// disparity above 0, a region that starts right of column 0 and both
// cross-checks on; edge images and rectified images alike.
TEST(SemiGlobal, FramesAreTheSameForEveryWorkerCountAndLevel)
{
  const Pair pair = makePair(150, 131, 3);
  const SteloxROI region = {0, 9, 150, 117};
  struct Setting {
    Stelox::PreprocessParameters preprocess;
    Stelox::StereoParameters stereo;
  };
  Setting settings[2] = {{Stelox::edgeCorrelationSettings(5), semiGlobalSettings(3, 26)},
                         {{}, semiGlobalSettings(0, 41)}};
  settings[1].preprocess.edgeCorrelation = false;
  settings[1].stereo.textureValidation = true;  // rectified images: flat windows only
  for (const Setting& setting : settings) {
    Image<unsigned short> reference;
    {
      const EngineLimits limits(3, CPU_EXTENSION_NONE);
      StereoProcessMgr engine;
      ASSERT_EQ(engine.setMaxNumThreads(1), SteloxErrorOk);
      reference = run(engine, pair, region, setting.preprocess, setting.stereo);
      EXPECT_EQ(engine.bandCount(), 2u);
    }
    long valid = 0;
    for (int r = 0; r < 150; ++r)
      for (int c = 0; c < 131; ++c)
        valid += reference[r][c] < 0xFF00;
    EXPECT_GT(valid, 150 * 100 / 2);
    for (cpu_extension_t level :
         {CPU_EXTENSION_NONE, CPU_EXTENSION_SSE2, CPU_EXTENSION_SSE4_1, CPU_EXTENSION_AVX2, CPU_EXTENSION_AVX512BW}) {
      if (level > SimdDetector::processLevel())
        continue;
      const EngineLimits limits(3, level);
      StereoProcessMgr engine;
      ASSERT_EQ(engine.setMaxNumThreads(3), SteloxErrorOk);
      EXPECT_TRUE(same(run(engine, pair, region, setting.preprocess, setting.stereo), reference))
          << cpuExtensionName(level);
    }
  }
}

// The output's border and the pixels of the region: nothing outside them is
// written; a band too large for the work memory is refused before any pixel
// is written.
TEST(SemiGlobal, MarginsAndRefusals)
{
  StereoProcessMgr engine;
  const Pair pair = makePair(40, 90, 5);
  Stelox::StereoParameters s = semiGlobalSettings(2, 20);
  s.surfaceValidation = false;
  const Stelox::PreprocessParameters p = Stelox::edgeCorrelationSettings(7);
  const Image<unsigned short> out = run(engine, pair, {0, 0, 40, 90}, p, s);
  // Census radius 2 plus half the edge mask; on the right also the minimum.
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 90; ++c) {
      const bool inside = r >= 5 && r < 35 && c >= 5 && c < 90 - 2 - 5;
      EXPECT_EQ(out[r][c] != kFill, inside) << r << " " << c;
    }

  Stelox::StereoParameters wide = semiGlobalSettings(0, 4000);
  const Pair broad = makePair(12, 5200, 6);
  const Image<unsigned short> refused =
      run(engine, broad, {0, 0, 12, 5200}, {}, wide, SteloxErrorInvalidNumberOfDisparities);
  for (int r = 0; r < 12; ++r)
    EXPECT_TRUE(std::all_of(refused[r].data(), refused[r].data() + 5200, [](unsigned short v) { return v == kFill; }));
  run(engine, pair, {0, 0, 9, 90}, p, s, SteloxErrorInvalidStereoRoi);
}

// A rendered scene: the window matcher on edge images gets few of the
// untextured (flat) pixels right; the semi-global matcher on the rectified
// images puts most of them within one pixel of the truth (about 80 % here:
// where the top-down path enters a board through a horizontal edge, which
// census cannot place, it brings the disparity of the surface above).
TEST(SemiGlobal, FillsTheUntexturedBoardOfARenderedScene)
{
  SteloxRig::RigCase rigCase;
  rigCase.rows = 240;
  rigCase.cols = 320;
  const SteloxRig::RigModel rig = SteloxRig::makeRig(rigCase);
  const SteloxRig::SyntheticScene scene = SteloxRig::SyntheticScene::forRig(rig, 7, 24.0);
  const SteloxRig::StereoRendering rendering = SteloxRig::StereoRenderer(rig, scene).render();
  Pair rectified{{rendering.rectifiedGrey[0], rendering.rectifiedGrey[1]}};
  Pair edges{{Image<unsigned char>(240, 320), Image<unsigned char>(240, 320)}};
  for (int lens = 0; lens < 2; ++lens) {
    edges.images[lens].init(128);
    Image<unsigned char> inner = edges.images[lens].region(3, 3, 240 - 6, 320 - 6);
    boxEdgeFilter(inner, rectified.images[lens], 7u, 1.0);
  }
  const SteloxROI region = {0, 0, 240, 320};
  StereoProcessMgr engine;
  const Image<unsigned short> window =
      run(engine, edges, region, Stelox::edgeCorrelationSettings(7), Stelox::correlationSettings(7, 0, 32));
  Stelox::PreprocessParameters plain;
  plain.edgeCorrelation = false;
  // Penalties for large flat areas: with the recommended 40 and 64, tuned on
  // the Middlebury pairs, about 53 % of these pixels come out right.
  Stelox::StereoParameters dense = semiGlobalSettings(0, 32);
  dense.semiGlobalP1 = 8;
  dense.semiGlobalP2 = 32;
  dense.uniqueThreshold = 0.075;
  dense.surfaceSize = 200;
  const Image<unsigned short> semiGlobal = run(engine, rectified, region, plain, dense);

  const Image<unsigned char> depthEdges = SteloxRig::StereoRenderer::depthEdges(rendering.disparity, 4);
  long flat = 0, windowRight = 0, filled = 0;
  for (int r = 8; r < 240 - 8; ++r)
    for (int c = 8; c < 320 - 40; ++c) {
      if (rendering.visible[r][c] != 255 || depthEdges[r][c] != 0 ||
          SteloxRig::localDeviation(rectified.images[0], r, c, 3) > 0.5)
        continue;
      ++flat;
      const int truth = rendering.disparity[r][c];
      windowRight += window[r][c] < 0xFF00 && std::abs(window[r][c] - truth) <= 16;
      filled += semiGlobal[r][c] < 0xFF00 && std::abs(semiGlobal[r][c] - truth) <= 16;
    }
  ASSERT_GT(flat, 1000);
  EXPECT_LT(windowRight, flat / 2) << windowRight << " of " << flat;
  EXPECT_GE(filled, flat * 75 / 100) << filled << " of " << flat;
}

}  // namespace
