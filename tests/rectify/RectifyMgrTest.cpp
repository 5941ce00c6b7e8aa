/*
 * Tests the calibration-driven rectification managers: the single-section Stelox manager, the
 * multi-section manager that picks sections by baseline, the six-lens Omnira manager, and the
 * helper that turns error codes into text. Most cases start from the fixture's good two-lens
 * camera, change one field, render it to calibration text and parse it into a ConfigSection or
 * ConfigFile. Each case then checks the creation result and which rectifiers exist. Lens lookups
 * are checked both by index and by position.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CalibrationFixtures.h"
#include "rectify/MultiSteloxRectifyMgr.h"
#include "rectify/OmniraRectifyMgr.h"
#include "rectify/RectifierImpl.h"
#include "rectify/RectifyHelper.h"

using namespace calibrationfixtures;

namespace {

// Built once through a function-local static and returned by reference, so every test shares one
// warp text without rebuilding or copying it.
const std::string& identityWarps()
{
  static const std::string warps = affineLensWarps(6, 1, 0, 1, 0);
  return warps;
}

// The baseline camera that each case changes; unchanged, every manager test expects it to create
// with RectifyErrorOk.
CameraSetup goodCamera()
{
  return twoLensCamera(identityWarps());
}

// Loads the text into a fresh ConfigFile; the c_str pointer only has to stay valid for the call,
// which the caller's string guarantees.
ConfigFile fileOf(const std::string& text)
{
  ConfigFile file;
  file.loadBuffer(text.c_str());
  return file;
}

}  // namespace

// Each case changes one field of the good camera and names the one error the manager must report.
// Lens 1's rectifier must exist exactly when creation succeeds.
TEST(SteloxRectifyMgr, ChecksSectionInOrder)
{
  struct Case {
    const char* name;
    std::function<void(CameraSetup&)> change;
    RectifyError expected;
  };
  // Basis count per axis for the last case; it matches the first argument given to affineLensWarps
  // in identityWarps.
  const int n = 6;
  // The product name is accepted in lower case. Two lenses at the same position, or one away from
  // the reference and left positions, count as a wrong number of lenses. Removing every lens is
  // reported as an invalid section instead.
  const Case cases[] = {
      {"good", [](CameraSetup&) {}, RectifyErrorOk},
      {"product in lower case", [](CameraSetup& c) { c.product = "gemlo"; }, RectifyErrorOk},
      {"other product", [](CameraSetup& c) { c.product = "GEMLOX"; }, RectifyErrorInvalidProductName},
      {"three lenses", [](CameraSetup& c) { c.lenses.push_back(c.lenses[0]); }, RectifyErrorInvalidNumberOfLens},
      {"one lens", [](CameraSetup& c) { c.lenses.pop_back(); }, RectifyErrorInvalidNumberOfLens},
      {"both at the reference position", [](CameraSetup& c) { c.lenses[1].position[0] = 0; },
       RectifyErrorInvalidNumberOfLens},
      {"a lens elsewhere", [](CameraSetup& c) { c.lenses[1].position[0] = 1; }, RectifyErrorInvalidNumberOfLens},
      {"no id", [](CameraSetup& c) { c.lenses[0].hasId = false; }, RectifyErrorLensDataId},
      {"no focal length", [](CameraSetup& c) { c.focalLength = false; }, RectifyErrorFocalLength},
      {"no image centre", [](CameraSetup& c) { c.imageCenter = false; }, RectifyErrorImageCentre},
      {"no gain", [](CameraSetup& c) { c.lenses[1].gain = false; }, RectifyErrorGain},
      {"no camera block", [](CameraSetup& c) { c.lenses.clear(); }, RectifyErrorInvalidSection},
      {"fewer knots than the coefficients need",
       [n](CameraSetup& c) {
         // Four warp blocks where only block 3 passes n + 3 as its extra argument; a clamped cubic
         // over n basis functions takes n + 4 knots (see clampedKnots), so the manager must reject
         // this as invalid warp data.
         c.warps = warpBlock(1, n, affineColCoefficients(n, 1, 0)) + warpBlock(2, n, affineRowCoefficients(n, 1, 0)) +
                   warpBlock(3, n, affineColCoefficients(n, 1, 0), n + 3) +
                   warpBlock(4, n, affineRowCoefficients(n, 1, 0));
       },
       RectifyErrorInvalidWarpData},
  };
  for (const Case& c : cases) {
    CameraSetup camera = goodCamera();
    c.change(camera);
    // parseSection returns a shared pointer; the assertion guards the dereference on the next
    // line.
    const std::shared_ptr<const ConfigSection> section = parseSection(calibrationText(camera));
    ASSERT_TRUE(section) << c.name;
    SteloxRectifyMgr manager(*section);
    EXPECT_EQ(manager.getCreationResult(), c.expected) << c.name;
    // No failing case may leave a rectifier for lens 1.
    EXPECT_EQ(manager.getRectifier(1) != nullptr, c.expected == RectifyErrorOk) << c.name;
  }
}

// Lens order in the file does not matter: index 0 is the lens at (0, 0, 0) and index 1 the lens at
// (-1, 0, 0). Any other position, and indices outside 0..1, give a null rectifier.
TEST(SteloxRectifyMgr, FindsLensesByPosition)
{
  CameraSetup camera = goodCamera();
  std::swap(camera.lenses[0], camera.lenses[1]);  // the left lens comes first
  camera.lenses[0].gain = true;
  const std::shared_ptr<const ConfigSection> section = parseSection(calibrationText(camera));
  SteloxRectifyMgr manager(*section);
  ASSERT_EQ(manager.getCreationResult(), RectifyErrorOk);
  EXPECT_EQ(manager.getNumberOfLens(), 2);
  const int reference[3] = {0, 0, 0}, left[3] = {-1, 0, 0}, other[3] = {0, 1, 0};
  EXPECT_EQ(manager.getRectifier(reference), manager.getRectifier(0));
  EXPECT_EQ(manager.getRectifier(left), manager.getRectifier(1));
  EXPECT_EQ(manager.getRectifier(other), nullptr);
  EXPECT_EQ(manager.getRectifier(2), nullptr);
  EXPECT_EQ(manager.getRectifier(-1), nullptr);

  // Copies share the rectifiers; buildWarpers reaches both lenses.
  const SteloxRectifyMgr copy = manager;
  // Copying the manager shares the rectifier objects, so the pointers compare equal.
  EXPECT_EQ(copy.getRectifier(0), manager.getRectifier(0));
  // A successful build gives each of the two rectifiers exactly one warper.
  EXPECT_EQ(manager.buildWarpers(24, 32, 48, 64, 64, 0, 0, 48, 64, 0, 0, KernelTypeBilinear, 5), RectifyErrorOk);
  EXPECT_EQ(manager.getRectifier(0)->impl().warpers().count(), 1);
  EXPECT_EQ(manager.getRectifier(1)->impl().warpers().count(), 1);
  // Only the tenth argument differs from the call above (100 instead of 0), and that alone makes
  // buildWarpers fail with RectifyErrorInvalidShift.
  EXPECT_EQ(manager.buildWarpers(24, 32, 48, 64, 64, 0, 0, 48, 64, 100, 0, KernelTypeBilinear, 5),
            RectifyErrorInvalidShift);

  // A failure at the second lens leaves the first one in place.
  CameraSetup noGain = goodCamera();
  noGain.lenses[1].gain = false;
  // Lens 1 lacks gain, so creation fails there; lens 0, created first, is kept rather than rolled
  // back.
  SteloxRectifyMgr partial(*parseSection(calibrationText(noGain)));
  EXPECT_EQ(partial.getCreationResult(), RectifyErrorGain);
  EXPECT_NE(partial.getRectifier(0), nullptr);
  EXPECT_EQ(partial.getRectifier(1), nullptr);
}

// With three lenses the two-lens constructor would fail, but asking for the left lens alone
// succeeds and creates only index 1.
TEST(SteloxRectifyMgr, CreatesOneLensAndReadsSensorSize)
{
  CameraSetup camera = goodCamera();
  camera.lenses.push_back(camera.lenses[1]);
  camera.lenses[2].id = 7;
  const std::shared_ptr<const ConfigSection> section = parseSection(calibrationText(camera));
  SteloxRectifyMgr left(*section, SteloxRectifyLensLeft);
  ASSERT_EQ(left.getCreationResult(), RectifyErrorOk);
  EXPECT_EQ(left.getRectifier(0), nullptr);
  ASSERT_NE(left.getRectifier(1), nullptr);

  RectifyLensData d;
  // The static reader fills a RectifyLensData from the header and one lens block; lens 2 is the
  // extra copy, so its id is 7.
  ASSERT_EQ(SteloxRectifyMgr::createRectifyLensData(*section->getHeader(), *section->getLensData(2), d),
            RectifyErrorOk);
  EXPECT_EQ(d.id, 7);
  EXPECT_EQ(d.focalLengthX, 0.75);
  // The camera gives no sensor size here, so both fields read as 0.
  EXPECT_EQ(d.sensorRows, 0);
  EXPECT_EQ(d.sensorCols, 0);

  // Once the camera sets a sensor size, the header carries it into every lens's data.
  camera.sensorRows = 960;
  camera.sensorCols = 1280;
  const std::shared_ptr<const ConfigSection> sized = parseSection(calibrationText(camera));
  ASSERT_EQ(SteloxRectifyMgr::createRectifyLensData(*sized->getHeader(), *sized->getLensData(0), d), RectifyErrorOk);
  EXPECT_EQ(d.sensorRows, 960);
  EXPECT_EQ(d.sensorCols, 1280);

  CameraSetup noLeft = goodCamera();
  // pop_back removes lens 1, the left lens, so asking for it fails the lens count.
  noLeft.lenses.pop_back();
  SteloxRectifyMgr missing(*parseSection(calibrationText(noLeft)), SteloxRectifyLensLeft);
  EXPECT_EQ(missing.getCreationResult(), RectifyErrorInvalidNumberOfLens);
}

// Sections are classed by baseline: below 0.195 is narrow and 0.195 or more is wide. At most one
// section of each class is allowed.
TEST(MultiSteloxRectifyMgr, LoadsOneSectionPerConfiguration)
{
  const auto camera = [](double baseline) {
    CameraSetup c = goodCamera();
    c.baseline = baseline;
    return calibrationText(c);
  };
  // A wide section that cannot load because lens 0 has no gain.
  CameraSetup broken = goodCamera();
  broken.baseline = 0.3;
  broken.lenses[0].gain = false;
  struct Case {
    const char* name;
    std::string text;
    RectifyError expected;
    bool narrow, wide;
  };
  // Two sections of the same class make the file invalid, a third section is too many, and no
  // section at all is reported as no configurations. A failing section leaves nothing loaded, even
  // when the other section is good.
  const Case cases[] = {
      {"narrow and wide", camera(0.12) + camera(0.3), RectifyErrorOk, true, true},
      {"threshold itself is wide", camera(0.195), RectifyErrorOk, false, true},
      {"just below the threshold", camera(0.1949999), RectifyErrorOk, true, false},
      {"two narrow", camera(0.12) + camera(0.1), RectifyErrorInvalidConfigFile, false, false},
      {"three sections", camera(0.12) + camera(0.3) + camera(0.4), RectifyErrorTooManyConfigurations, false, false},
      {"empty", "", RectifyErrorNoConfigurations, false, false},
      // A failing section fails the file even when another one loads.
      {"good narrow, broken wide", camera(0.12) + calibrationText(broken), RectifyErrorGain, false, false},
  };
  for (const Case& c : cases) {
    const MultiSteloxRectifyMgr manager(fileOf(c.text));
    EXPECT_EQ(manager.getCreationResult(), c.expected) << c.name;
    EXPECT_EQ(manager.isCameraConfigurationLoaded(SteloxRectifyCameraConfigurationNarrow), c.narrow) << c.name;
    EXPECT_EQ(manager.isCameraConfigurationLoaded(SteloxRectifyCameraConfigurationWide), c.wide) << c.name;
    // The manager count always equals the number of loaded configurations.
    EXPECT_EQ(manager.getNumberOfManagers(), int(c.narrow) + int(c.wide)) << c.name;
    EXPECT_EQ(manager.getRectifyManager(SteloxRectifyCameraConfigurationWide) != nullptr, c.wide) << c.name;
  }

  const ConfigFile both = fileOf(camera(0.12) + camera(0.3));
  // Asking for one configuration loads only that one, even when the file holds both.
  const MultiSteloxRectifyMgr wideOnly(both, SteloxRectifyCameraConfigurationWide);
  EXPECT_EQ(wideOnly.getCreationResult(), RectifyErrorOk);
  EXPECT_FALSE(wideOnly.isCameraConfigurationLoaded(SteloxRectifyCameraConfigurationNarrow));
  EXPECT_TRUE(wideOnly.isCameraConfigurationLoaded(SteloxRectifyCameraConfigurationWide));
  // Asking for a configuration the file lacks fails with no configurations and leaves zero
  // managers.
  const MultiSteloxRectifyMgr absent(fileOf(camera(0.3)), SteloxRectifyCameraConfigurationNarrow);
  EXPECT_EQ(absent.getCreationResult(), RectifyErrorNoConfigurations);
  EXPECT_EQ(absent.getNumberOfManagers(), 0);
}

TEST(OmniraRectifyMgr, BuildsSixLenses)
{
  // Builds a rig of the given lens count at positions (i, 0, 0). Each lens carries its own focal
  // length line and, when centre is set, an image centre line.
  const auto rig = [](int lenses, const char* product, bool centre) {
    CameraSetup c = goodCamera();
    c.product = product;
    c.lenses.clear();
    for (int i = 0; i < lenses; ++i) {
      LensSetup lens;
      lens.id = i;
      lens.position[0] = i;
      lens.extraLines = std::string("FocalLength 0.6 0.8\n") + (centre ? "Center 0 0 0 0.4 0.6\n" : "");
      c.lenses.push_back(lens);
    }
    return parseSection(calibrationText(c));
  };
  struct Case {
    int lenses;
    const char* product;
    bool centre;
    RectifyError expected;
  };
  // Exactly six lenses are required. The product name is compared without regard to case, and
  // every lens needs an image centre.
  const Case cases[] = {{6, "Omnira", true, RectifyErrorOk},
                        {5, "OMNIRA", true, RectifyErrorInvalidNumberOfLens},
                        {6, "GEMLO", true, RectifyErrorInvalidProductName},
                        {6, "OMNIRA", false, RectifyErrorImageCentre}};
  for (const Case& c : cases) {
    const OmniraRectifyMgr manager(*rig(c.lenses, c.product, c.centre));
    EXPECT_EQ(manager.getCreationResult(), c.expected) << c.lenses << c.product;
    // The lens count reads 6 whatever the result, so it reports the rig's fixed size rather than
    // how many rectifiers were built.
    EXPECT_EQ(manager.getNumberOfLens(), 6);
    EXPECT_EQ(manager.getRectifier(5) != nullptr, c.expected == RectifyErrorOk);
    EXPECT_EQ(manager.getRectifier(6), nullptr);
  }
  const OmniraRectifyMgr manager(*rig(6, "OMNIRA", true));
  // Lens 3's vertical focal length is the second value on its FocalLength line, 0.8.
  EXPECT_EQ(manager.getRectifier(3)->getFocalLengthY(), 0.8);
}

TEST(RectifyHelper, TextsAndParseResults)
{
  EXPECT_STREQ(RectifyHelper::errorToString(RectifyErrorOk), "The operation completed successfully.");
  EXPECT_STREQ(RectifyHelper::errorToString(RectifyErrorGain), "Gain doesn't exist");
  // RectifyErrorInvalidShift has no text of its own and falls through to the same string as the
  // out-of-range value 99.
  EXPECT_STREQ(RectifyHelper::errorToString(RectifyErrorInvalidShift), "Unknown error");
  EXPECT_STREQ(RectifyHelper::errorToString(static_cast<RectifyError>(99)), "Unknown error");
  // Expected result for each ParseError value 0 to 14, in order. Value 14 and the negative value
  // both map to RectifyErrorUnknownParse.
  const RectifyError expected[] = {RectifyErrorOk,
                                   RectifyErrorInvalidConfigFile,
                                   RectifyErrorInvalidConfigFile,
                                   RectifyErrorReservedParse,
                                   RectifyErrorReservedParse,
                                   RectifyErrorAllocate,
                                   RectifyErrorInvalidWarpData,
                                   RectifyErrorInvalidWarpData,
                                   RectifyErrorInvalidWarpData,
                                   RectifyErrorInvalidWarpData,
                                   RectifyErrorInvalidWarpData,
                                   RectifyErrorInvalidWarpData,
                                   RectifyErrorLensWarpIds,
                                   RectifyErrorInvalidSection,
                                   RectifyErrorUnknownParse};
  for (int value = 0; value < 15; ++value)
    EXPECT_EQ(RectifyHelper::parseToRectifyError(static_cast<ParseError>(value)), expected[value]) << value;
  EXPECT_EQ(RectifyHelper::parseToRectifyError(static_cast<ParseError>(-1)), RectifyErrorUnknownParse);
}
