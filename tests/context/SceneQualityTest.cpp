// Matching quality on the Middlebury pairs of the shared data, per region
// class, through the C interface: for the default, the recommended and the
// recommended dense setting, the density and the share of valid pixels more
// than 1 and 2 px off must stay within a tolerance of the figures stored
// beside this test (scene_quality_figures.txt), so that a change that loses
// quality fails. The test prints the current figures in the file's own
// format: after a change that gains quality, paste them into the file.
#include "SceneQuality.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

// Percentage points a figure may move the wrong way: the matcher is
// deterministic, the margin only covers a different image decoder.
constexpr double kDensityTolerance = 0.5;
constexpr double kErrorTolerance = 0.3;

struct Figures {
  double density, off1, off2;
};

// "setting scene region density off1 off2" lines; '#' starts a comment.
std::map<std::string, Figures> readFigures(const std::string& path)
{
  std::map<std::string, Figures> figures;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    std::string setting, scene, region;
    Figures f{};
    if (fields >> setting >> scene >> region >> f.density >> f.off1 >> f.off2)
      figures[setting + " " + scene + " " + region] = f;
  }
  return figures;
}

TEST(SceneQuality, RegionFiguresDoNotDropBelowTheStoredOnes)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  const std::map<std::string, Figures> stored = readFigures(STELOX_QUALITY_FIGURES);
  EXPECT_FALSE(stored.empty()) << STELOX_QUALITY_FIGURES;
  const std::pair<const char*, std::function<void(SteloxContext)>> settings[] = {
      {"default", {}},
      {"recommended", [](SteloxContext c) { ASSERT_EQ(steloxSetRecommendedStereoSettings(c), SteloxErrorOk); }},
      {"dense", [](SteloxContext c) { ASSERT_EQ(steloxSetRecommendedDenseStereoSettings(c), SteloxErrorOk); }}};
  for (const SteloxCli::QualityScene& scene : SteloxCli::qualityScenes()) {
    const SteloxCli::SceneData data = SteloxCli::loadScene(STELOX_DATA_DIR, scene);
    for (const auto& [setting, configure] : settings) {
      const SteloxCli::SceneScore score = SteloxCli::scoreDisparities(SteloxCli::matchBuiltIn(data, configure), data);
      const std::pair<const char*, const SteloxCli::RegionScore*> regions[] = {{"nonoccluded", &score.nonOccluded},
                                                                               {"textured", &score.textured},
                                                                               {"untextured", &score.untextured},
                                                                               {"discontinuity", &score.discontinuity},
                                                                               {"occluded", &score.occluded}};
      for (const auto& [region, figures] : regions) {
        const std::string key = std::string(setting) + " " + scene.name + " " + region;
        std::printf("%-46s %6.2f %6.2f %6.2f\n", key.c_str(), figures->density(), figures->off1Share(),
                    figures->off2Share());
        SCOPED_TRACE(key);
        EXPECT_GT(figures->pixels, 0);
        const auto expected = stored.find(key);
        if (expected == stored.end()) {
          ADD_FAILURE() << "no stored figures";
          continue;
        }
        // Occluded pixels have no match: a larger share of them given a
        // disparity is the loss there.
        if (std::string(region) == "occluded")
          EXPECT_LE(figures->density(), expected->second.density + kDensityTolerance);
        else
          EXPECT_GE(figures->density(), expected->second.density - kDensityTolerance);
        EXPECT_LE(figures->off1Share(), expected->second.off1 + kErrorTolerance);
        EXPECT_LE(figures->off2Share(), expected->second.off2 + kErrorTolerance);
      }
    }
  }
}

}  // namespace
