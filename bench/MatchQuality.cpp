// Matching quality on the Middlebury pairs of the shared data.
//
//   stelox_match_quality           the comparison table: for each pair the
//                                  density and the shares of valid pixels
//                                  more than 1 and 2 px off (non-occluded) of
//                                  our default and recommended settings,
//                                  cv::StereoBM and cv::StereoSGBM, then our
//                                  figures per region class
//   stelox_match_quality --sweep   every combination of a grid of our
//                                  settings with either edge prefilter
//                                  (band-pass or clipped gradient), ranked
//                                  against StereoBM
//   stelox_match_quality --dense-sweep
//                                  the semi-global mode over a grid of
//                                  penalties and validations, ranked against
//                                  StereoSGBM 3-way (block 5)
//
// Times: the best of three runs of steloxStereo (the context's workers) and
// of StereoBM::compute (OpenCV's threads), after one run that warms up.
//
// Our matcher runs through the C interface on the mirrored pair (the ground
// truth belongs to the left view, our reference is the right lens).
// StereoBM: block 7, uniqueness ratio 10, texture threshold 10, speckle
// window 100 and range 16. StereoSGBM: 3-way, block 5 (and block 3 beside
// our dense mode), P1 = 8 x 25, P2 = 32 x 25, uniqueness ratio 10, left-right
// difference 1, speckle window 100 and range 2 (in sixteenths: 2 x 16).
#include "SceneQuality.h"
#include "stelox.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using SteloxCli::RegionScore;
using SteloxCli::SceneData;
using SteloxCli::SceneScore;

// milliseconds, when set, receives the best time of three runs of compute.
RegionScore stereoBM(const SceneData& data, double* milliseconds = nullptr)
{
  cv::Ptr<cv::StereoBM> bm = cv::StereoBM::create(data.scene.disparities, 7);
  bm->setUniquenessRatio(10);
  bm->setTextureThreshold(10);
  bm->setSpeckleWindowSize(100);
  bm->setSpeckleRange(16);
  cv::Mat disparity;
  bm->compute(data.left, data.right, disparity);
  for (int run = 0; milliseconds && run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    bm->compute(data.left, data.right, disparity);
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    *milliseconds = run == 0 ? elapsed : std::min(*milliseconds, elapsed);
  }
  return SteloxCli::scoreDisparities(SteloxCli::fromOpenCvDisparity(disparity), data).nonOccluded;
}

// milliseconds, when set, receives the best time of three runs of compute.
SceneScore stereoSGBM(const SceneData& data, int block, double* milliseconds = nullptr)
{
  cv::Ptr<cv::StereoSGBM> sgbm = cv::StereoSGBM::create(0, data.scene.disparities, block, 8 * 25, 32 * 25, 1, 0, 10,
                                                        100, 2, cv::StereoSGBM::MODE_SGBM_3WAY);
  cv::Mat disparity;
  sgbm->compute(data.left, data.right, disparity);
  for (int run = 0; milliseconds && run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    sgbm->compute(data.left, data.right, disparity);
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    *milliseconds = run == 0 ? elapsed : std::min(*milliseconds, elapsed);
  }
  return SteloxCli::scoreDisparities(SteloxCli::fromOpenCvDisparity(disparity), data);
}

void dense(SteloxContext context)
{
  steloxSetRecommendedDenseStereoSettings(context);
}

void recommended(SteloxContext context)
{
  steloxSetRecommendedStereoSettings(context);
}

std::vector<SceneData> loadScenes()
{
  std::vector<SceneData> scenes;
  for (const SteloxCli::QualityScene& scene : SteloxCli::qualityScenes())
    scenes.push_back(SteloxCli::loadScene(STELOX_DATA_DIR, scene));
  return scenes;
}

void printCell(const RegionScore& s)
{
  std::printf(" | %5.1f %5.1f %5.1f", s.density(), s.off1Share(), s.off2Share());
}

// Our dense mode beside StereoSGBM 3-way with block 5 and block 3, per
// region class, with the times of steloxStereo and of compute.
void denseTable(const std::vector<SceneData>& scenes)
{
  std::printf("\nDense: %-12s | %-11s | %-17s | %-17s | %-17s | %-17s\n", "pair", "matcher", "non-occluded", "textured",
              "untextured", "discontinuity");
  for (const SceneData& data : scenes) {
    double denseMs = 0.0, block5Ms = 0.0, block3Ms = 0.0;
    const SceneScore ours = SteloxCli::scoreDisparities(SteloxCli::matchBuiltIn(data, dense, &denseMs), data);
    const SceneScore block5 = stereoSGBM(data, 5, &block5Ms);
    const SceneScore block3 = stereoSGBM(data, 3, &block3Ms);
    const std::pair<const char*, const SceneScore*> rows[] = {
        {"stelox dense", &ours}, {"SGBM 3-way 5", &block5}, {"SGBM 3-way 3", &block3}};
    for (const auto& [name, score] : rows) {
      std::printf("       %-12s | %-11s", data.scene.name, name);
      for (const RegionScore* region :
           {&score->nonOccluded, &score->textured, &score->untextured, &score->discontinuity})
        printCell(*region);
      std::printf("\n");
    }
    std::printf("       %-12s | ms: stelox dense %.2f, SGBM 3-way block 5 %.2f, block 3 %.2f\n", data.scene.name,
                denseMs, block5Ms, block3Ms);
  }
}

int table(const std::vector<SceneData>& scenes)
{
  std::printf("Non-occluded pixels: density %%, valid pixels > 1 px off %%, > 2 px off %%\n");
  std::printf("%-19s | %-17s | %-17s | %-17s | %-17s | ms: default, recommended (steloxStereo), StereoBM\n", "pair",
              "stelox default", "stelox recommended", "StereoBM", "StereoSGBM 3-way");
  std::vector<std::pair<SceneScore, SceneScore>> ours;
  for (const SceneData& data : scenes) {
    double defaultMs = 0.0, recommendedMs = 0.0;
    const SceneScore byDefault = SteloxCli::scoreDisparities(SteloxCli::matchBuiltIn(data, {}, &defaultMs), data);
    const SceneScore byRecommended =
        SteloxCli::scoreDisparities(SteloxCli::matchBuiltIn(data, recommended, &recommendedMs), data);
    ours.emplace_back(byDefault, byRecommended);
    std::printf("%-19s", data.scene.name);
    printCell(byDefault.nonOccluded);
    printCell(byRecommended.nonOccluded);
    double bmMs = 0.0;
    printCell(stereoBM(data, &bmMs));
    printCell(stereoSGBM(data, 5).nonOccluded);
    std::printf(" | %.2f, %.2f, %.2f\n", defaultMs, recommendedMs, bmMs);
  }
  denseTable(scenes);
  std::printf(
      "\nOur figures per region class (density %%, > 1 px %%, > 2 px %%); occluded: how many of the\n"
      "pixels only the left view sees still get a disparity\n");
  std::printf("%-19s %-11s | %-17s | %-17s | %-17s | %-17s\n", "pair", "setting", "textured", "untextured",
              "discontinuity", "occluded");
  for (std::size_t i = 0; i < scenes.size(); ++i)
    for (const bool isDefault : {true, false}) {
      const SceneScore& s = isDefault ? ours[i].first : ours[i].second;
      std::printf("%-19s %-11s", scenes[i].scene.name, isDefault ? "default" : "recommended");
      for (const RegionScore* region : {&s.textured, &s.untextured, &s.discontinuity, &s.occluded})
        printCell(*region);
      std::printf("\n");
    }
  return 0;
}

// One point of the settings grid.
struct Setting {
  SteloxEdgePrefilter prefilter;
  int stereoMask, edgeMask;  // the edge mask only for the band-pass filter
  float texture;
  int backForth;
  int surfaceSize;
  float surfaceDifference;
  float uniqueness;  // 0: off

  void apply(SteloxContext c) const
  {
    steloxSetEdgePrefilter(c, prefilter);
    steloxSetStereoMask(c, stereoMask);
    steloxSetEdgeMask(c, edgeMask);
    steloxSetTextureValidationThreshold(c, texture);
    steloxSetBackForthValidation(c, backForth);
    steloxSetSurfaceValidation(c, surfaceSize > 0);
    if (surfaceSize > 0)
      steloxSetSurfaceValidationSize(c, surfaceSize);
    steloxSetSurfaceValidationDifference(c, surfaceDifference);
    steloxSetUniqueValidation(c, uniqueness > 0.0f);
    if (uniqueness > 0.0f)
      steloxSetUniqueValidationThreshold(c, uniqueness);
  }
};

struct SweepResult {
  Setting setting;
  double density = 0, off1 = 0, off2 = 0, ms = 0;  // means over the pairs
  std::vector<RegionScore> pairs;
  int pairsBeatingBM = 0;      // error at or below StereoBM's at a density at or above
  double worstErrorRatio = 0;  // largest off1 / StereoBM's off1
};

int sweep(const std::vector<SceneData>& scenes)
{
  std::vector<RegionScore> bm;
  for (const SceneData& data : scenes)
    bm.push_back(stereoBM(data));
  std::vector<Setting> grid;
  for (int stereoMask : {5, 7, 9, 11})
    for (int edgeMask : {3, 5, 7})
      for (float texture : {0.5f, 1.0f, 2.0f})
        for (int backForth : {0, 1})
          for (auto [size, difference] : {std::pair{0, 1.0f}, {100, 0.5f}, {200, 0.5f}, {400, 0.5f}, {200, 1.0f}})
            for (float uniqueness : {0.0f, 0.1f, 0.2f, 0.3f, 0.5f})
              grid.push_back({SteloxEdgePrefilterBandPass, stereoMask, edgeMask, texture, backForth, size, difference,
                              uniqueness});
  // The gradient needs larger masks and a looser uniqueness than the band-pass
  // filter; its grid centres on mask 11 and uniqueness 0.05.
  for (int stereoMask : {9, 11, 13})
    for (float texture : {0.5f, 1.0f})
      for (int backForth : {0, 1})
        for (auto [size, difference] : {std::pair{0, 1.0f}, {100, 0.5f}, {200, 0.5f}, {400, 0.5f}, {200, 1.0f}})
          for (float uniqueness : {0.0f, 0.05f, 0.075f, 0.1f})
            grid.push_back(
                {SteloxEdgePrefilterGradient, stereoMask, 7, texture, backForth, size, difference, uniqueness});
  std::vector<SweepResult> results;
  for (const Setting& setting : grid) {
    SweepResult result;
    result.setting = setting;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      const RegionScore s =
          SteloxCli::scoreDisparities(SteloxCli::matchBuiltIn(scenes[i], [&](SteloxContext c) { setting.apply(c); }),
                                      scenes[i])
              .nonOccluded;
      result.pairs.push_back(s);
      result.density += s.density() / scenes.size();
      result.off1 += s.off1Share() / scenes.size();
      result.off2 += s.off2Share() / scenes.size();
      result.pairsBeatingBM += s.off1Share() <= bm[i].off1Share() && s.density() >= bm[i].density();
      result.worstErrorRatio = std::max(result.worstErrorRatio, s.off1Share() / std::max(bm[i].off1Share(), 1e-9));
    }
    results.push_back(result);
  }
  // First the settings whose mean density is within 3 points of StereoBM's,
  // then the most pairs beating StereoBM, then the smaller error: the error
  // alone would favour settings that reject half the image.
  double bmDensity = 0.0;
  for (const RegionScore& s : bm)
    bmDensity += s.density() / bm.size();
  const auto dense = [bmDensity](const SweepResult& r) { return r.density >= bmDensity - 3.0; };
  std::sort(results.begin(), results.end(), [&](const SweepResult& a, const SweepResult& b) {
    if (dense(a) != dense(b))
      return dense(a);
    if (a.pairsBeatingBM != b.pairsBeatingBM)
      return a.pairsBeatingBM > b.pairsBeatingBM;
    return a.off1 < b.off1;
  });
  // Matching time of the leading settings only: timing every point would
  // take four times as long.
  constexpr std::size_t kTimed = 40;
  for (std::size_t k = 0; k < std::min(kTimed, results.size()); ++k)
    for (const SceneData& data : scenes) {
      double ms = 0;
      SteloxCli::matchBuiltIn(
          data, [&](SteloxContext c) { results[k].setting.apply(c); }, &ms);
      results[k].ms += ms / scenes.size();
    }
  std::printf("StereoBM per pair (density, > 1 px):");
  for (const RegionScore& s : bm)
    std::printf(" %5.1f %5.2f", s.density(), s.off1Share());
  std::printf("\n%4s %4s %5s %2s %5s %5s %5s | %7s %6s %6s %5s %4s %7s | per pair: density, > 1 px\n", "mask", "edge",
              "tex", "bf", "surf", "diff", "uniq", "density", ">1px", ">2px", "ms", ">=BM", "worst/BM");
  // The edge column: the band-pass filter's mask, or "grad" for the gradient.
  for (const SweepResult& r : results) {
    const Setting& s = r.setting;
    const std::string ms = r.ms > 0.0 ? std::to_string(r.ms).substr(0, 5) : "-";
    const std::string edge = s.prefilter == SteloxEdgePrefilterGradient ? "grad" : std::to_string(s.edgeMask);
    std::printf("%4d %4s %5.2f %2d %5d %5.1f %5.3f | %7.1f %6.2f %6.2f %5s %4d %7.2f |", s.stereoMask, edge.c_str(),
                s.texture, s.backForth, s.surfaceSize, s.surfaceDifference, s.uniqueness, r.density, r.off1, r.off2,
                ms.c_str(), r.pairsBeatingBM, r.worstErrorRatio);
    for (const RegionScore& pair : r.pairs)
      std::printf(" %5.1f %5.2f", pair.density(), pair.off1Share());
    std::printf("\n");
  }
  return 0;
}

// The semi-global mode over penalties and the validations after it, mean
// density and > 1 px share over the pairs, and the pairs on which it meets
// the goal against StereoSGBM 3-way block 5 (density at least SGBM's less 1
// point, > 1 px share at most SGBM's).
int denseSweep(const std::vector<SceneData>& scenes)
{
  std::vector<RegionScore> sgbm;
  for (const SceneData& data : scenes)
    sgbm.push_back(stereoSGBM(data, 5).nonOccluded);
  std::printf("SGBM 3-way block 5 per pair (density, > 1 px):");
  for (const RegionScore& s : sgbm)
    std::printf(" %5.1f %5.2f", s.density(), s.off1Share());
  std::printf("\n%3s %3s %5s %2s %5s | %7s %6s %5s | per pair: density, > 1 px\n", "p1", "p2", "uniq", "bf", "surf",
              "density", ">1px", "goal");
  for (int p1 : {4, 8, 12, 16, 24, 32, 40})
    for (int p2 : {24, 32, 48, 64, 96, 128, 160})
      for (float uniqueness : {0.0f, 0.03f, 0.05f, 0.075f})
        for (int backForth : {0, 1})
          for (int surface : {0, 200}) {
            if (p2 < p1)
              continue;
            const auto configure = [&](SteloxContext c) {
              dense(c);
              steloxSetSemiGlobalPenalties(c, p1, p2);
              steloxSetUniqueValidation(c, uniqueness > 0.0f);
              if (uniqueness > 0.0f)
                steloxSetUniqueValidationThreshold(c, uniqueness);
              steloxSetBackForthValidation(c, backForth);
              steloxSetSurfaceValidation(c, surface > 0);
            };
            double density = 0.0, off1 = 0.0;
            int goal = 0;
            std::vector<RegionScore> pairs;
            for (std::size_t i = 0; i < scenes.size(); ++i) {
              const RegionScore s =
                  SteloxCli::scoreDisparities(SteloxCli::matchBuiltIn(scenes[i], configure), scenes[i]).nonOccluded;
              pairs.push_back(s);
              density += s.density() / scenes.size();
              off1 += s.off1Share() / scenes.size();
              goal += s.density() >= sgbm[i].density() - 1.0 && s.off1Share() <= sgbm[i].off1Share();
            }
            std::printf("%3d %3d %5.3f %2d %5d | %7.1f %6.2f %5d |", p1, p2, uniqueness, backForth, surface, density,
                        off1, goal);
            for (const RegionScore& s : pairs)
              std::printf(" %5.1f %5.2f", s.density(), s.off1Share());
            std::printf("\n");
          }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    const std::vector<SceneData> scenes = loadScenes();
    if (argc == 2 && std::strcmp(argv[1], "--sweep") == 0)
      return sweep(scenes);
    if (argc == 2 && std::strcmp(argv[1], "--dense-sweep") == 0)
      return denseSweep(scenes);
    if (argc != 1) {
      std::fprintf(stderr, "usage: stelox_match_quality [--sweep | --dense-sweep]\n");
      return 2;
    }
    return table(scenes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stelox_match_quality: %s\n", error.what());
    return 1;
  }
}
