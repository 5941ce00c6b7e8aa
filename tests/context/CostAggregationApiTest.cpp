// The cost-aggregation setting of a context through the C interface: its
// defaults and ranges, the calibration keys, the context file round trip,
// copies, camera configurations and the recommended dense setting.
#include "context/ContextFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using context_fixtures::configuration;
using context_fixtures::ContextHandle;

namespace {

// One reading of the aggregation mode and the two semi-global penalties.
struct Aggregation {
  SteloxCostAggregation mode;
  int p1, p2;
};

// Fields start at -1, so any field the getters leave unwritten fails the comparison. Getter
// failures are non-fatal, so the caller's checks still run.
Aggregation read(SteloxContext context)
{
  Aggregation a{static_cast<SteloxCostAggregation>(-1), -1, -1};
  EXPECT_EQ(steloxGetCostAggregation(context, &a.mode), SteloxErrorOk);
  EXPECT_EQ(steloxGetSemiGlobalPenalties(context, &a.p1, &a.p2), SteloxErrorOk);
  return a;
}

void expectAggregation(SteloxContext context, SteloxCostAggregation mode, int p1, int p2)
{
  const Aggregation a = read(context);
  EXPECT_EQ(a.mode, mode);
  EXPECT_EQ(a.p1, p1);
  EXPECT_EQ(a.p2, p2);
}

// Each setter call from the defaults (window, 40, 64): accepted values stick,
// refused ones leave the context as it was.
TEST(CostAggregationApi, SettersAcceptTheirRangeAndLeaveTheContextOnRefusal)
{
  // One setter call. The mode is used only when penalties is false, and p1 and p2 only when it is
  // true. The after field holds the state the context must be in afterwards.
  struct Case {
    const char* name;
    bool penalties;  // set the penalties p1, p2; otherwise the mode
    int mode, p1, p2;
    SteloxError expected;
    Aggregation after;
  };
  const Aggregation defaults{SteloxCostAggregationWindow, 40, 64};
  // The mode accepts only the window and semi-global values. Penalty pairs 1 1, 1 200 and 200 200
  // pass, while 0 10, 11 10, 10 201 and -5 -1 fail, which fits 1 <= p1 <= p2 <= 200. Accepted
  // penalties leave the mode at window.
  const Case cases[] = {
      {"semi-global",
       false,
       SteloxCostAggregationSemiGlobal,
       0,
       0,
       SteloxErrorOk,
       {SteloxCostAggregationSemiGlobal, 40, 64}},
      {"window", false, SteloxCostAggregationWindow, 0, 0, SteloxErrorOk, defaults},
      {"mode 2", false, 2, 0, 0, SteloxErrorInvalidSetting, defaults},
      {"mode -1", false, -1, 0, 0, SteloxErrorInvalidSetting, defaults},
      {"1 1", true, 0, 1, 1, SteloxErrorOk, {SteloxCostAggregationWindow, 1, 1}},
      {"1 200", true, 0, 1, 200, SteloxErrorOk, {SteloxCostAggregationWindow, 1, 200}},
      {"200 200", true, 0, 200, 200, SteloxErrorOk, {SteloxCostAggregationWindow, 200, 200}},
      {"0 10", true, 0, 0, 10, SteloxErrorInvalidSetting, defaults},
      {"11 10", true, 0, 11, 10, SteloxErrorInvalidSetting, defaults},
      {"10 201", true, 0, 10, 201, SteloxErrorInvalidSetting, defaults},
      {"-5 -1", true, 0, -5, -1, SteloxErrorInvalidSetting, defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh context per case, so each refusal is checked against the defaults and not against
    // the previous case's result.
    ContextHandle context(configuration());
    ASSERT_NE(context.get(), nullptr);
    const SteloxError result = c.penalties
                                   ? steloxSetSemiGlobalPenalties(context, c.p1, c.p2)
                                   : steloxSetCostAggregation(context, static_cast<SteloxCostAggregation>(c.mode));
    EXPECT_EQ(result, c.expected);
    expectAggregation(context, c.after.mode, c.after.p1, c.after.p2);
  }
}

TEST(CostAggregationApi, NullArguments)
{
  // A null context is reported as an invalid context even when the outputs are null too. With a
  // real context, each null output on its own is a null buffer.
  EXPECT_EQ(steloxSetCostAggregation(nullptr, SteloxCostAggregationSemiGlobal), SteloxErrorInvalidContext);
  EXPECT_EQ(steloxGetCostAggregation(nullptr, nullptr), SteloxErrorInvalidContext);
  EXPECT_EQ(steloxSetSemiGlobalPenalties(nullptr, 0, 0), SteloxErrorInvalidContext);
  EXPECT_EQ(steloxGetSemiGlobalPenalties(nullptr, nullptr, nullptr), SteloxErrorInvalidContext);
  EXPECT_EQ(steloxSetRecommendedDenseStereoSettings(nullptr), SteloxErrorInvalidContext);
  ContextHandle context(configuration());
  int p = 0;
  EXPECT_EQ(steloxGetCostAggregation(context, nullptr), SteloxErrorNullBuffer);
  EXPECT_EQ(steloxGetSemiGlobalPenalties(context, &p, nullptr), SteloxErrorNullBuffer);
  EXPECT_EQ(steloxGetSemiGlobalPenalties(context, nullptr, &p), SteloxErrorNullBuffer);
}

// Older files lack the keys and keep the window; values a setter refuses
// keep the defaults too.
TEST(CostAggregationApi, CalibrationKeysApply)
{
  // In the third file both keys apply. In the last, CostAggregation 4 is not a mode and penalties
  // 9 8 have p1 above p2, so it keeps the window and 40, 64.
  const std::pair<const char*, Aggregation> cases[] = {
      {"", {SteloxCostAggregationWindow, 40, 64}},
      {"CostAggregation 1\n", {SteloxCostAggregationSemiGlobal, 40, 64}},
      {"CostAggregation 0\nSemiGlobalPenalties 3 90\n", {SteloxCostAggregationWindow, 3, 90}},
      {"CostAggregation 4\nSemiGlobalPenalties 9 8\n", {SteloxCostAggregationWindow, 40, 64}},
  };
  for (const auto& [header, expected] : cases) {
    SCOPED_TRACE(header);
    ContextHandle context(configuration(header));
    ASSERT_NE(context.get(), nullptr);
    expectAggregation(context, expected.mode, expected.p1, expected.p2);
  }
}

TEST(CostAggregationApi, FileRoundTripCopiesAndConfigurations)
{
  const std::string wide = configuration("", "0.24");
  // Narrow followed by wide, so the switch to wide at the end has a configuration to go to.
  ContextHandle context(configuration() + wide);
  ASSERT_NE(context.get(), nullptr);
  ASSERT_EQ(steloxSetCostAggregation(context, SteloxCostAggregationSemiGlobal), SteloxErrorOk);
  ASSERT_EQ(steloxSetSemiGlobalPenalties(context, 5, 70), SteloxErrorOk);

  const std::string path = testing::TempDir() + "cost_aggregation_context.txt";
  ASSERT_EQ(steloxWriteCurrentContextToFile(context, path.c_str()), SteloxErrorOk);
  ContextHandle reloaded;
  ASSERT_EQ(steloxGetDefaultContextFromFile(reloaded.out(), path.c_str()), SteloxErrorOk);
  std::remove(path.c_str());
  // Semi-global with 5, 70 survives a write and reload through the file.
  expectAggregation(reloaded, SteloxCostAggregationSemiGlobal, 5, 70);

  ContextHandle copy;
  ASSERT_EQ(steloxCopyContext(context, copy.out()), SteloxErrorOk);
  expectAggregation(copy, SteloxCostAggregationSemiGlobal, 5, 70);
  // Changing the copy's mode leaves the source's setting in place.
  ASSERT_EQ(steloxSetCostAggregation(copy, SteloxCostAggregationWindow), SteloxErrorOk);
  expectAggregation(context, SteloxCostAggregationSemiGlobal, 5, 70);

  // The other camera configuration takes the stereo settings along.
  ASSERT_EQ(steloxSetCameraConfiguration(context, SteloxCameraConfigurationWide), SteloxErrorOk);
  expectAggregation(context, SteloxCostAggregationSemiGlobal, 5, 70);
}

// The dense setting switches the aggregation and what goes with it, and
// leaves the disparity range and the mappings.
TEST(CostAggregationApi, RecommendedDenseSetting)
{
  ContextHandle context(configuration());
  // The disparity is set as minimum 4 and count 40, so it reads back as 4 to 44. It and the
  // texture mapping 33 must survive the dense setting.
  ASSERT_EQ(steloxSetDisparity(context, 4, 40), SteloxErrorOk);
  ASSERT_EQ(steloxSetTextureValidationMapping(context, 33), SteloxErrorOk);
  // The dense setting turns on semi-global aggregation with back-and-forth, unique and surface
  // validation. It turns off edge correlation and texture validation.
  ASSERT_EQ(steloxSetRecommendedDenseStereoSettings(context), SteloxErrorOk);
  SteloxCostAggregation mode = SteloxCostAggregationWindow;
  steloxGetCostAggregation(context, &mode);
  EXPECT_EQ(mode, SteloxCostAggregationSemiGlobal);
  // The flags start at -1, so an unwritten getter output fails. The disparity starts at 0, which
  // differs from both 4 and 44.
  int edges = -1, texture = -1, backForth = -1, unique = -1, surface = -1, minimum = 0, maximum = 0;
  unsigned char mapping = 0;
  steloxGetEdgeCorrelation(context, &edges);
  steloxGetTextureValidation(context, &texture);
  steloxGetBackForthValidation(context, &backForth);
  steloxGetUniqueValidation(context, &unique);
  steloxGetSurfaceValidation(context, &surface);
  steloxGetDisparity(context, &minimum, &maximum);
  steloxGetTextureValidationMapping(context, &mapping);
  EXPECT_EQ(edges, 0);
  EXPECT_EQ(texture, 0);
  EXPECT_EQ(backForth, 1);
  EXPECT_EQ(unique, 1);
  EXPECT_EQ(surface, 1);
  EXPECT_EQ(minimum, 4);
  EXPECT_EQ(maximum, 44);
  EXPECT_EQ(mapping, 33);
}

}  // namespace
