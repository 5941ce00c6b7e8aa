// Parameters of a context through the C interface: defaults, the limits of
// every checked setter, the disparity range rules and null contexts.
#include "context/ContextFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using context_fixtures::configuration;
using context_fixtures::ContextHandle;

namespace {

// The values checked here are the defaults that the other tests expect after a refused call: range
// 0 to 32, masks 7, texture threshold 0.5, surface size 200 and difference 1, and unique threshold
// 0.1. A change to a default must therefore also change the stored columns of those tables.
TEST(ParameterApi, FreshContextHasTheDefaults)
{
  // Without "Resolution" and "Disparity" lines nothing but the defaults show.
  ContextHandle context(context_fixtures::replaceLine(configuration(), "Resolution", ""));
  // The test stops here if creation fails, because every getter below would then get a null
  // context and return SteloxErrorInvalidContext instead of a value.
  ASSERT_NE(context.get(), nullptr);
  // Each output starts at a value that differs from the expected one, such as -1 against 0, or 0
  // against 7. A getter that returns Ok without writing its output therefore fails the check
  // instead of passing by chance.
  int minimum = -1, maximum = -1, stereoMask = 0, edgeMask = 0, surfaceSize = 0, flag = -1;
  float threshold = 0, difference = 0;
  unsigned char texture = 0, backForth = 0, surface = 0, subpixel = 0, unique = 0;
  // The maximum is reported as the minimum plus the number of disparities. With the default
  // minimum 0 this gives 32, and a later row that sets 10 and 64 reads back 10 and 74.
  EXPECT_EQ(steloxGetDisparity(context, &minimum, &maximum), SteloxErrorOk);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 32);
  EXPECT_EQ(steloxGetStereoMask(context, &stereoMask), SteloxErrorOk);
  EXPECT_EQ(stereoMask, 7);
  EXPECT_EQ(steloxGetEdgeMask(context, &edgeMask), SteloxErrorOk);
  EXPECT_EQ(edgeMask, 7);
  EXPECT_EQ(steloxGetTextureValidationThreshold(context, &threshold), SteloxErrorOk);
  EXPECT_FLOAT_EQ(threshold, 0.5f);
  EXPECT_EQ(steloxGetSurfaceValidationSize(context, &surfaceSize), SteloxErrorOk);
  EXPECT_EQ(surfaceSize, 200);
  EXPECT_EQ(steloxGetSurfaceValidationDifference(context, &difference), SteloxErrorOk);
  EXPECT_FLOAT_EQ(difference, 1.0f);
  // Only the written bytes of these five getters are compared. Their statuses are checked in the
  // round-trip test.
  steloxGetTextureValidationMapping(context, &texture);
  steloxGetBackForthValidationMapping(context, &backForth);
  steloxGetSurfaceValidationMapping(context, &surface);
  steloxGetSubpixelValidationMapping(context, &subpixel);
  steloxGetUniqueValidationMapping(context, &unique);
  // The five default mappings are all different, so a getter that reads the field of another
  // validation shows up as a wrong value.
  EXPECT_EQ(texture, 255);
  EXPECT_EQ(backForth, 251);
  EXPECT_EQ(surface, 252);
  EXPECT_EQ(subpixel, 253);
  EXPECT_EQ(unique, 254);
  EXPECT_EQ(steloxGetUniqueValidationThreshold(context, &threshold), SteloxErrorOk);
  EXPECT_FLOAT_EQ(threshold, 0.1f);
  // Gradient is the opposite of the expected band-pass value, so a getter that leaves its output
  // untouched fails the check below.
  SteloxEdgePrefilter prefilter = SteloxEdgePrefilterGradient;
  EXPECT_EQ(steloxGetEdgePrefilter(context, &prefilter), SteloxErrorOk);
  EXPECT_EQ(prefilter, SteloxEdgePrefilterBandPass);
  // Each int-flag getter is paired with its default, and one loop checks them all through the
  // shared flag variable.
  const std::pair<SteloxError (*)(SteloxContext, int*), int> flags[] = {{steloxGetEdgeCorrelation, 1},
                                                                        {steloxGetDoStereo, 1},
                                                                        {steloxGetRectify, 1},
                                                                        {steloxGetTextureValidation, 1},
                                                                        {steloxGetBackForthValidation, 0},
                                                                        {steloxGetSurfaceValidation, 1},
                                                                        {steloxGetUniqueValidation, 0},
                                                                        {steloxGetRoiOn, 0}};
  for (const auto& [getter, expected] : flags) {
    EXPECT_EQ(getter(context, &flag), SteloxErrorOk);
    EXPECT_EQ(flag, expected);
  }
  // A baseline of 0.12 matches the narrow configuration in the disparity test. The aspect 1.1 /
  // 0.8 is 1.375, the ratio that turns 640 source columns into 880 rectified ones.
  float baseline = 0, aspect = 0;
  int serial = 0;
  EXPECT_EQ(steloxGetBaseline(context, &baseline), SteloxErrorOk);
  EXPECT_FLOAT_EQ(baseline, 0.12f);
  EXPECT_EQ(steloxGetCalAspectRatio(context, &aspect), SteloxErrorOk);
  EXPECT_FLOAT_EQ(aspect, 1.1f / 0.8f);
  EXPECT_EQ(steloxGetSerialNumber(context, &serial), SteloxErrorOk);
  EXPECT_EQ(serial, 1234);
}

// A SetterCase is one row of the checked-setter table. The set call runs on a fresh context and
// must return expected, and then read must give stored. When a row is refused, stored is the
// default, which proves that the refused call changed nothing.
struct SetterCase {
  const char* name;
  std::function<SteloxError(SteloxContext)> set;
  SteloxError expected;
  std::function<double(SteloxContext)> read;  // the stored value afterwards
  // The stored value is compared as a float, so the double literals 0.1 and 0.5 match the float
  // defaults 0.1f and 0.5f within EXPECT_FLOAT_EQ's tolerance.
  double stored;
};

// The status is ignored and only the value matters. The sentinel -999 equals no stored value in
// the table, so an output the getter never writes makes the comparison fail.
double readInt(SteloxError (*getter)(SteloxContext, int*), SteloxContext context)
{
  int value = -999;
  getter(context, &value);
  return value;
}

// This is the float version of readInt. Widening the float to double is exact, so nothing is lost
// before the later cast back to float.
double readFloat(SteloxError (*getter)(SteloxContext, float*), SteloxContext context)
{
  float value = -999;
  getter(context, &value);
  return value;
}

// Every row builds its own context, so a refused row is compared with the defaults and not with a
// value stored by the row before it.
TEST(ParameterApi, CheckedSettersAcceptTheirRangeAndLeaveTheContextOnRefusal)
{
  // These adapters give each getter the double-returning shape that SetterCase::read needs, so
  // int, float and enum settings share one table.
  const auto edgeMask = [](SteloxContext c) { return readInt(steloxGetEdgeMask, c); };
  const auto stereoMask = [](SteloxContext c) { return readInt(steloxGetStereoMask, c); };
  const auto threshold = [](SteloxContext c) { return readFloat(steloxGetTextureValidationThreshold, c); };
  const auto difference = [](SteloxContext c) { return readFloat(steloxGetSurfaceValidationDifference, c); };
  const auto surfaceSize = [](SteloxContext c) { return readInt(steloxGetSurfaceValidationSize, c); };
  const auto unique = [](SteloxContext c) { return readFloat(steloxGetUniqueValidationThreshold, c); };
  // The enum is read back as a number. The table expects 1 for the gradient filter and 0 for
  // band-pass, so it also fixes the numeric values of those two enumerators.
  const auto prefilter = [](SteloxContext c) {
    SteloxEdgePrefilter value = static_cast<SteloxEdgePrefilter>(-999);
    steloxGetEdgePrefilter(c, &value);
    return static_cast<double>(value);
  };
  // The setter helper takes an int so that rows can pass 2 and -1, which the test names as no
  // enumerator, through a cast.
  const auto setPrefilter = [](int value) {
    return [value](SteloxContext c) { return steloxSetEdgePrefilter(c, static_cast<SteloxEdgePrefilter>(value)); };
  };
  // Every ordered comparison with NaN is false, so the NaN rows show that each float setter
  // refuses NaN, not just values outside its range.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The rows test each limit from both sides. The texture threshold accepts 0 and 128 but refuses
  // -0.1 and 128.5. The unique threshold accepts 0 and 1 but refuses -0.01 and 1.01. The
  // difference accepts 0 and refuses -1, and the surface size accepts 0 and refuses -1.
  // steloxSetStereoMask refuses 8, while steloxSetAnyStereoMask accepts 8 and refuses 0.
  const SetterCase cases[] = {
      {"prefilter gradient", setPrefilter(SteloxEdgePrefilterGradient), SteloxErrorOk, prefilter, 1},
      {"prefilter band-pass", setPrefilter(SteloxEdgePrefilterBandPass), SteloxErrorOk, prefilter, 0},
      {"prefilter 2", setPrefilter(2), SteloxErrorInvalidSetting, prefilter, 0},
      {"prefilter -1", setPrefilter(-1), SteloxErrorInvalidSetting, prefilter, 0},
      {"edge 3", [](SteloxContext c) { return steloxSetEdgeMask(c, 3); }, SteloxErrorOk, edgeMask, 3},
      {"edge 11", [](SteloxContext c) { return steloxSetEdgeMask(c, 11); }, SteloxErrorOk, edgeMask, 11},
      {"edge 13", [](SteloxContext c) { return steloxSetEdgeMask(c, 13); }, SteloxErrorInvalidSetting, edgeMask, 7},
      {"edge 4", [](SteloxContext c) { return steloxSetEdgeMask(c, 4); }, SteloxErrorInvalidSetting, edgeMask, 7},
      {"edge 1", [](SteloxContext c) { return steloxSetEdgeMask(c, 1); }, SteloxErrorInvalidSetting, edgeMask, 7},
      {"edge -7", [](SteloxContext c) { return steloxSetEdgeMask(c, -7); }, SteloxErrorInvalidSetting, edgeMask, 7},
      {"stereo 1", [](SteloxContext c) { return steloxSetStereoMask(c, 1); }, SteloxErrorOk, stereoMask, 1},
      {"stereo 23", [](SteloxContext c) { return steloxSetStereoMask(c, 23); }, SteloxErrorOk, stereoMask, 23},
      {"stereo 25", [](SteloxContext c) { return steloxSetStereoMask(c, 25); }, SteloxErrorInvalidSetting, stereoMask,
       7},
      {"stereo 8", [](SteloxContext c) { return steloxSetStereoMask(c, 8); }, SteloxErrorInvalidSetting, stereoMask, 7},
      {"any stereo 8", [](SteloxContext c) { return steloxSetAnyStereoMask(c, 8); }, SteloxErrorOk, stereoMask, 8},
      {"any stereo 0", [](SteloxContext c) { return steloxSetAnyStereoMask(c, 0); }, SteloxErrorInvalidSetting,
       stereoMask, 7},
      {"threshold 128", [](SteloxContext c) { return steloxSetTextureValidationThreshold(c, 128.0f); }, SteloxErrorOk,
       threshold, 128},
      {"threshold 0", [](SteloxContext c) { return steloxSetTextureValidationThreshold(c, 0.0f); }, SteloxErrorOk,
       threshold, 0},
      {"threshold 128.5", [](SteloxContext c) { return steloxSetTextureValidationThreshold(c, 128.5f); },
       SteloxErrorInvalidSetting, threshold, 0.5},
      {"threshold -0.1", [](SteloxContext c) { return steloxSetTextureValidationThreshold(c, -0.1f); },
       SteloxErrorInvalidSetting, threshold, 0.5},
      {"threshold NaN", [nan](SteloxContext c) { return steloxSetTextureValidationThreshold(c, nan); },
       SteloxErrorInvalidSetting, threshold, 0.5},
      {"difference 0", [](SteloxContext c) { return steloxSetSurfaceValidationDifference(c, 0.0f); }, SteloxErrorOk,
       difference, 0},
      {"difference -1", [](SteloxContext c) { return steloxSetSurfaceValidationDifference(c, -1.0f); },
       SteloxErrorInvalidSetting, difference, 1},
      {"difference NaN", [nan](SteloxContext c) { return steloxSetSurfaceValidationDifference(c, nan); },
       SteloxErrorInvalidSetting, difference, 1},
      {"unique 0", [](SteloxContext c) { return steloxSetUniqueValidationThreshold(c, 0.0f); }, SteloxErrorOk, unique,
       0},
      {"unique 1", [](SteloxContext c) { return steloxSetUniqueValidationThreshold(c, 1.0f); }, SteloxErrorOk, unique,
       1},
      {"unique 1.01", [](SteloxContext c) { return steloxSetUniqueValidationThreshold(c, 1.01f); },
       SteloxErrorInvalidSetting, unique, 0.1},
      {"unique -0.01", [](SteloxContext c) { return steloxSetUniqueValidationThreshold(c, -0.01f); },
       SteloxErrorInvalidSetting, unique, 0.1},
      {"unique NaN", [nan](SteloxContext c) { return steloxSetUniqueValidationThreshold(c, nan); },
       SteloxErrorInvalidSetting, unique, 0.1},
      {"surface 0", [](SteloxContext c) { return steloxSetSurfaceValidationSize(c, 0); }, SteloxErrorOk, surfaceSize,
       0},
      {"surface -1", [](SteloxContext c) { return steloxSetSurfaceValidationSize(c, -1); }, SteloxErrorInvalidSetting,
       surfaceSize, 200},
  };
  // SCOPED_TRACE adds the row's name to any failure inside this iteration. Without it, all rows
  // would report the same location.
  for (const SetterCase& test : cases) {
    SCOPED_TRACE(test.name);
    ContextHandle context(configuration());
    ASSERT_NE(context.get(), nullptr);
    EXPECT_EQ(test.set(context), test.expected);
    // Both sides are cast to float, so int values such as 200 and 23 compare exactly, and float
    // values get EXPECT_FLOAT_EQ's tolerance.
    EXPECT_FLOAT_EQ(static_cast<float>(test.read(context)), static_cast<float>(test.stored));
  }
}

// For the flags, any nonzero value reads back as 1: 7 and -1 both give 1. Each sequence ends with
// 0, so every flag is also shown to clear after it has been set. The mappings are set and read one
// at a time with the values 17 to 21.
TEST(ParameterApi, FlagsAndMappingsRoundTrip)
{
  ContextHandle context(configuration());
  // The setter and getter arrays are paired by index, so they must list the flags in the same
  // order. A reordered entry would compare one flag's getter against another flag's setter.
  SteloxError (*const setters[])(SteloxContext, int) = {
      steloxSetEdgeCorrelation,     steloxSetDoStereo,          steloxSetRectify,         steloxSetTextureValidation,
      steloxSetBackForthValidation, steloxSetSurfaceValidation, steloxSetUniqueValidation};
  SteloxError (*const getters[])(SteloxContext, int*) = {
      steloxGetEdgeCorrelation,     steloxGetDoStereo,          steloxGetRectify,         steloxGetTextureValidation,
      steloxGetBackForthValidation, steloxGetSurfaceValidation, steloxGetUniqueValidation};
  for (std::size_t i = 0; i < std::size(setters); ++i) {
    // The sequence 0, 7, -1, 0 expects the reads 0, 1, 1, 0. The last 0 follows a set flag, so it
    // catches a setter that can only turn a flag on.
    for (const int value : {0, 7, -1, 0}) {
      int read = -5;
      EXPECT_EQ(setters[i](context, value), SteloxErrorOk);
      EXPECT_EQ(getters[i](context, &read), SteloxErrorOk);
      EXPECT_EQ(read, value != 0 ? 1 : 0);
    }
  }
  // The mapping arrays are also paired by index. Their order differs from the defaults test, with
  // subpixel before surface, which is fine as long as both arrays match.
  SteloxError (*const mapSetters[])(SteloxContext, unsigned char) = {
      steloxSetTextureValidationMapping, steloxSetBackForthValidationMapping, steloxSetSubpixelValidationMapping,
      steloxSetSurfaceValidationMapping, steloxSetUniqueValidationMapping};
  SteloxError (*const mapGetters[])(SteloxContext, unsigned char*) = {
      steloxGetTextureValidationMapping, steloxGetBackForthValidationMapping, steloxGetSubpixelValidationMapping,
      steloxGetSurfaceValidationMapping, steloxGetUniqueValidationMapping};
  for (std::size_t i = 0; i < std::size(mapSetters); ++i) {
    unsigned char read = 0;
    // Since i runs from 0 to 4, the values are 17 to 21, which all fit in an unsigned char, so the
    // cast loses nothing and the later comparison with 17 + i holds.
    EXPECT_EQ(mapSetters[i](context, static_cast<unsigned char>(17 + i)), SteloxErrorOk);
    EXPECT_EQ(mapGetters[i](context, &read), SteloxErrorOk);
    EXPECT_EQ(read, 17 + i);
  }
}

// A DisparityCase gives the baseline that picks the fixture configuration, the minimum and count
// passed to steloxSetDisparity, the status that call must return, and the range read back
// afterwards.
struct DisparityCase {
  const char* baseline;  // narrow or wide configuration
  int minimum;
  int count;
  SteloxError expected;
  int storedMinimum;
  int storedMaximum;
};

// The test configuration asks for 480 x 640 with aspect 1.375, so the
// rectified image is 480 x 660 wide; with mask 7 the narrow limit is 653.
TEST(ParameterApi, DisparityRangeRules)
{
  // On the narrow configuration the minimum plus the count may reach 653 but not exceed it: 0 and
  // 653 give 653, while 1 and 653 give 654 and are refused. On the wide one the limit is 4862: 784
  // + 4078 is accepted and 785 + 4078 is refused. A count of 0 gives
  // SteloxErrorInvalidNumberOfDisparities even when the minimum is -1, so the count is judged
  // first. The rows with 2147483600 + 100 go past INT_MAX and must not wrap around into an
  // accepted value.
  const DisparityCase cases[] = {
      {"0.12", 10, 64, SteloxErrorOk, 10, 74},
      {"0.12", 0, 0, SteloxErrorInvalidNumberOfDisparities, 0, 32},
      {"0.12", -1, 0, SteloxErrorInvalidNumberOfDisparities, 0, 32},
      {"0.12", -1, 10, SteloxErrorInvalidSetting, 0, 32},
      {"0.12", 0, 4079, SteloxErrorInvalidSetting, 0, 32},
      {"0.12", 0, 653, SteloxErrorOk, 0, 653},
      {"0.12", 1, 653, SteloxErrorInvalidSetting, 0, 32},
      {"0.12", 2147483600, 100, SteloxErrorInvalidSetting, 0, 32},
      {"0.3", 4000, 900, SteloxErrorInvalidSetting, 0, 32},
      {"0.3", 784, 4078, SteloxErrorOk, 784, 4862},
      {"0.3", 785, 4078, SteloxErrorInvalidSetting, 0, 32},
      {"0.3", 2147483600, 100, SteloxErrorInvalidSetting, 0, 32},
  };
  for (const DisparityCase& test : cases) {
    SCOPED_TRACE(std::string(test.baseline) + " " + std::to_string(test.minimum) + " " + std::to_string(test.count));
    // The empty first argument leaves the header out, and the second argument picks the narrow or
    // wide configuration.
    ContextHandle context(configuration("", test.baseline));
    ASSERT_NE(context.get(), nullptr);
    EXPECT_EQ(steloxSetDisparity(context, test.minimum, test.count), test.expected);
    int minimum = -1, maximum = -1;
    // The range is read back even after a refusal. Every refused row expects 0 and 32, which shows
    // that a refused call keeps the default range.
    steloxGetDisparity(context, &minimum, &maximum);
    EXPECT_EQ(minimum, test.storedMinimum);
    EXPECT_EQ(maximum, test.storedMaximum);
  }
}

// Without a Resolution line, even the small range 0 to 16 is refused. The two resolution calls
// then show that the limit follows the latest resolution: after going back to 480 x 640, 653 is
// accepted and 654 is refused, even though a wider image was set before.
TEST(ParameterApi, NarrowConfigurationNeedsAResolutionForANewRange)
{
  ContextHandle context(context_fixtures::replaceLine(configuration(), "Resolution", ""));
  EXPECT_EQ(steloxSetDisparity(context, 0, 16), SteloxErrorInvalidSetting);
  ASSERT_EQ(steloxSetResolution(context, 640, 640), SteloxErrorOk);  // rectified 640 x 880 wide
  ASSERT_EQ(steloxSetResolution(context, 480, 640), SteloxErrorOk);  // 480 x 660
  EXPECT_EQ(steloxSetDisparity(context, 0, 653), SteloxErrorOk);
  EXPECT_EQ(steloxSetDisparity(context, 0, 654), SteloxErrorInvalidSetting);
}

// The calibration's uniqueness keys set the context's uniqueness settings; a
// threshold outside the setter's range keeps the default, as the setter would.
TEST(ParameterApi, UniquenessKeysOfTheCalibrationApply)
{
  // A KeyCase holds the header lines passed to configuration and the uniqueness flag, threshold
  // and mapping that the context must then report.
  struct KeyCase {
    const char* header;
    int on;
    float threshold;
    unsigned char mapping;
  };
  // The keys apply one by one. An empty header gives the defaults off, 0.1 and 254. A threshold of
  // 0.7 is stored even with the validation off. In the last row, 1.5 keeps 0.1 while "on" still
  // applies, and the missing mapping keeps 254.
  const KeyCase cases[] = {
      {"", 0, 0.1f, 254},
      {"UniqueValidation on\nUniqueValidationThreshold 0.25\nUniqueValidationMapping 200\n", 1, 0.25f, 200},
      {"UniqueValidation off\nUniqueValidationThreshold 0.7\nUniqueValidationMapping 254\n", 0, 0.7f, 254},
      {"UniqueValidation on\nUniqueValidationThreshold 1.5\n", 1, 0.1f, 254},
  };
  for (const KeyCase& test : cases) {
    SCOPED_TRACE(test.header);
    ContextHandle context(configuration(test.header));
    ASSERT_NE(context.get(), nullptr);
    int on = -1;
    float threshold = -1;
    unsigned char mapping = 0;
    EXPECT_EQ(steloxGetUniqueValidation(context, &on), SteloxErrorOk);
    EXPECT_EQ(steloxGetUniqueValidationThreshold(context, &threshold), SteloxErrorOk);
    EXPECT_EQ(steloxGetUniqueValidationMapping(context, &mapping), SteloxErrorOk);
    EXPECT_EQ(on, test.on);
    EXPECT_FLOAT_EQ(threshold, test.threshold);
    EXPECT_EQ(mapping, test.mapping);
  }
}

// The calibration's prefilter key chooses the edge images' filter; files from
// older writers lack it and keep the band-pass filter, and an unknown value is
// refused like the setter refuses it.
TEST(ParameterApi, PrefilterKeyOfTheCalibrationApplies)
{
  // The value 7 falls back to band-pass, and the context is still created, because the assertion
  // below requires a non-null context. An unknown value is therefore not an error that makes
  // creation fail.
  const std::pair<const char*, SteloxEdgePrefilter> cases[] = {
      {"", SteloxEdgePrefilterBandPass},
      {"EdgePrefilter 1\n", SteloxEdgePrefilterGradient},
      {"EdgePrefilter 0\n", SteloxEdgePrefilterBandPass},
      {"EdgePrefilter 7\n", SteloxEdgePrefilterBandPass},
  };
  for (const auto& [header, expected] : cases) {
    SCOPED_TRACE(header);
    ContextHandle context(configuration(header));
    ASSERT_NE(context.get(), nullptr);
    // -1 is neither of the two enumerators, so a getter that does not write its output fails the
    // comparison.
    SteloxEdgePrefilter prefilter = static_cast<SteloxEdgePrefilter>(-1);
    EXPECT_EQ(steloxGetEdgePrefilter(context, &prefilter), SteloxErrorOk);
    EXPECT_EQ(prefilter, expected);
  }
}

// The recommended setting changes the matching settings and leaves the
// disparity range and the mappings as they were.
TEST(ParameterApi, RecommendedSettingKeepsRangeAndMappings)
{
  // The range, the mapping and the back-forth flag are changed before the recommended call, so
  // their values afterwards show what that call keeps or overwrites. If they were set after it,
  // the test would prove nothing.
  ContextHandle context(configuration());
  ASSERT_EQ(steloxSetDisparity(context, 4, 40), SteloxErrorOk);
  ASSERT_EQ(steloxSetUniqueValidationMapping(context, 77), SteloxErrorOk);
  ASSERT_EQ(steloxSetBackForthValidation(context, 0), SteloxErrorOk);
  ASSERT_EQ(steloxSetRecommendedStereoSettings(context), SteloxErrorOk);
  // The statuses of these getters are not checked, so only the values below decide the outcome.
  int stereoMask = 0, edgeMask = 0, backForth = 0, unique = 0, surface = 0, size = 0, minimum = 0, maximum = 0;
  float uniqueThreshold = 0, difference = 0;
  unsigned char mapping = 0;
  steloxGetStereoMask(context, &stereoMask);
  steloxGetEdgeMask(context, &edgeMask);
  steloxGetBackForthValidation(context, &backForth);
  steloxGetUniqueValidation(context, &unique);
  steloxGetUniqueValidationThreshold(context, &uniqueThreshold);
  steloxGetSurfaceValidation(context, &surface);
  steloxGetSurfaceValidationSize(context, &size);
  steloxGetSurfaceValidationDifference(context, &difference);
  steloxGetDisparity(context, &minimum, &maximum);
  steloxGetUniqueValidationMapping(context, &mapping);
  SteloxEdgePrefilter prefilter = SteloxEdgePrefilterBandPass;
  steloxGetEdgePrefilter(context, &prefilter);
  // The prefilter is switched to gradient, the edge mask to 5 and the stereo mask to 11. The
  // back-forth flag returns to 1 even though it was cleared before, and the difference changes
  // from its default 1 to 0.5.
  EXPECT_EQ(prefilter, SteloxEdgePrefilterGradient);
  EXPECT_EQ(stereoMask, 11);
  EXPECT_EQ(edgeMask, 5);
  EXPECT_EQ(backForth, 1);
  EXPECT_EQ(unique, 1);
  EXPECT_FLOAT_EQ(uniqueThreshold, 0.075f);
  EXPECT_EQ(surface, 1);
  EXPECT_EQ(size, 200);
  EXPECT_FLOAT_EQ(difference, 0.5f);
  // The range 4 to 44, set as minimum 4 with count 40, and the mapping 77 survive the recommended
  // call unchanged.
  EXPECT_EQ(minimum, 4);
  EXPECT_EQ(maximum, 44);
  EXPECT_EQ(mapping, 77);
}

// Every context function: a null context gives SteloxErrorInvalidContext before anything else is
// looked at (all other arguments here are invalid too).
TEST(ParameterApi, NullContextComesFirst)
{
  // Each call pairs a null context with arguments that are wrong in other ways, such as the enum
  // value 9, negative numbers, zero sizes and null outputs. A function that checked any of those
  // first would return a different error and fail.
  const std::function<SteloxError()> calls[] = {
      [] { return steloxSetEdgeCorrelation(nullptr, 1); },
      [] { return steloxGetEdgeCorrelation(nullptr, nullptr); },
      [] { return steloxSetEdgeMask(nullptr, 4); },
      [] { return steloxGetEdgeMask(nullptr, nullptr); },
      [] { return steloxSetEdgePrefilter(nullptr, static_cast<SteloxEdgePrefilter>(9)); },
      [] { return steloxGetEdgePrefilter(nullptr, nullptr); },
      [] { return steloxSetDoStereo(nullptr, 1); },
      [] { return steloxGetDoStereo(nullptr, nullptr); },
      [] { return steloxSetDisparity(nullptr, -1, 0); },
      [] { return steloxGetDisparity(nullptr, nullptr, nullptr); },
      [] { return steloxSetStereoMask(nullptr, 0); },
      [] { return steloxSetAnyStereoMask(nullptr, 0); },
      [] { return steloxGetStereoMask(nullptr, nullptr); },
      [] { return steloxSetRectify(nullptr, 1); },
      [] { return steloxGetRectify(nullptr, nullptr); },
      [] { return steloxSetTextureValidation(nullptr, 1); },
      [] { return steloxGetTextureValidation(nullptr, nullptr); },
      [] { return steloxSetTextureValidationThreshold(nullptr, -1.0f); },
      [] { return steloxGetTextureValidationThreshold(nullptr, nullptr); },
      [] { return steloxSetTextureValidationMapping(nullptr, 1); },
      [] { return steloxGetTextureValidationMapping(nullptr, nullptr); },
      [] { return steloxSetBackForthValidation(nullptr, 1); },
      [] { return steloxGetBackForthValidation(nullptr, nullptr); },
      [] { return steloxSetBackForthValidationMapping(nullptr, 1); },
      [] { return steloxGetBackForthValidationMapping(nullptr, nullptr); },
      [] { return steloxSetSubpixelValidationMapping(nullptr, 1); },
      [] { return steloxGetSubpixelValidationMapping(nullptr, nullptr); },
      [] { return steloxSetRecommendedStereoSettings(nullptr); },
      [] { return steloxSetUniqueValidation(nullptr, 1); },
      [] { return steloxGetUniqueValidation(nullptr, nullptr); },
      [] { return steloxSetUniqueValidationThreshold(nullptr, -1.0f); },
      [] { return steloxGetUniqueValidationThreshold(nullptr, nullptr); },
      [] { return steloxSetUniqueValidationMapping(nullptr, 1); },
      [] { return steloxGetUniqueValidationMapping(nullptr, nullptr); },
      [] { return steloxSetSurfaceValidation(nullptr, 1); },
      [] { return steloxGetSurfaceValidation(nullptr, nullptr); },
      [] { return steloxSetSurfaceValidationSize(nullptr, -1); },
      [] { return steloxGetSurfaceValidationSize(nullptr, nullptr); },
      [] { return steloxSetSurfaceValidationDifference(nullptr, -1.0f); },
      [] { return steloxGetSurfaceValidationDifference(nullptr, nullptr); },
      [] { return steloxSetSurfaceValidationMapping(nullptr, 1); },
      [] { return steloxGetSurfaceValidationMapping(nullptr, nullptr); },
      [] { return steloxGetBaseline(nullptr, nullptr); },
      [] { return steloxGetFocalLength(nullptr, nullptr); },
      [] { return steloxGetCalAspectRatio(nullptr, nullptr); },
      [] { return steloxGetSerialNumber(nullptr, nullptr); },
      [] { return steloxCopyContext(nullptr, nullptr); },
      [] { return steloxDestroyContext(nullptr); },
      [] { return steloxSetCameraConfiguration(nullptr, static_cast<SteloxCameraConfiguration>(7)); },
      [] { return steloxGetCameraConfiguration(nullptr, nullptr); },
      [] { return steloxGetDeviceConfiguration(nullptr, nullptr); },
      [] { return steloxWriteCurrentContextToFile(nullptr, nullptr); },
      [] { return steloxWriteDefaultContextToFile(nullptr, nullptr); },
      [] { return steloxSetResolution(nullptr, 0, 0); },
      [] { return steloxGetResolution(nullptr, nullptr, nullptr); },
      [] { return steloxSetSourceResolution(nullptr, 0, 0); },
      [] { return steloxGetSourceResolution(nullptr, nullptr, nullptr); },
      [] {
        // Both the position values and the size values of this ROI are invalid, so only the order
        // of the checks decides the result.
        return steloxSetRoi(nullptr, SteloxROI{-1, -1, 0, 0});
      },
      [] { return steloxGetRoi(nullptr, nullptr); },
      [] { return steloxSetRoiOn(nullptr, 1); },
      [] { return steloxGetRoiOn(nullptr, nullptr); },
      [] { return steloxGetOptimalNumRows(nullptr, 0, nullptr); },
      [] { return steloxGetOptimalNumColumns(nullptr, 0, nullptr); },
      [] { return steloxPrepareRectificationData(nullptr, 0, 0, 0, 0); },
      [] { return steloxRectify(nullptr, nullptr); },
      [] { return steloxColorRectify(nullptr, nullptr); },
      [] { return steloxRectifyColorImage(nullptr, static_cast<SteloxCamera>(9), nullptr, nullptr); },
      [] { return steloxStereo(nullptr); },
      [] { return steloxGetImage(nullptr, static_cast<SteloxImageType>(9), static_cast<SteloxCamera>(9), nullptr); },
      [] {
        return steloxGetImage16(nullptr, static_cast<SteloxImage16Type>(9), static_cast<SteloxCamera>(9), nullptr);
      },
      [] {
        return steloxGetColorImage(nullptr, static_cast<SteloxColorImageType>(9), static_cast<SteloxCamera>(9),
                                   nullptr);
      },
      [] {
        return steloxSetImageBuffer(nullptr, nullptr, static_cast<SteloxImageType>(9), static_cast<SteloxCamera>(9));
      },
      [] { return steloxUnsetImageBuffer(nullptr, static_cast<SteloxImageType>(9), static_cast<SteloxCamera>(9)); },
      [] {
        return steloxSetImage16Buffer(nullptr, nullptr, static_cast<SteloxImage16Type>(9),
                                      static_cast<SteloxCamera>(9));
      },
      [] { return steloxUnsetImage16Buffer(nullptr, static_cast<SteloxImage16Type>(9), static_cast<SteloxCamera>(9)); },
      [] { return steloxSetColorImageBuffer(nullptr, nullptr, static_cast<SteloxCamera>(9)); },
      [] { return steloxUnsetColorImageBuffer(nullptr, static_cast<SteloxCamera>(9)); },
      [] { return steloxRectifyPixel(nullptr, static_cast<SteloxCamera>(9), 0, 0, nullptr, nullptr); },
      [] { return steloxUnrectifyPixel(nullptr, static_cast<SteloxCamera>(9), 0, 0, nullptr, nullptr); },
  };
  // The failing call is identified by its index in the array, so inserting an entry in the middle
  // shifts the indices of all entries after it.
  for (std::size_t i = 0; i < std::size(calls); ++i)
    EXPECT_EQ(calls[i](), SteloxErrorInvalidContext) << "call " << i;
}

// Null outputs are refused instead of written through.
TEST(ParameterApi, NullOutputsAreRefused)
{
  // Here the context is valid and only the outputs are null, so each call must return
  // SteloxErrorNullBuffer, an error distinct from SteloxErrorInvalidContext.
  ContextHandle context(configuration());
  EXPECT_EQ(steloxGetEdgeMask(context, nullptr), SteloxErrorNullBuffer);
  EXPECT_EQ(steloxGetEdgePrefilter(context, nullptr), SteloxErrorNullBuffer);
  EXPECT_EQ(steloxGetDisparity(context, nullptr, nullptr), SteloxErrorNullBuffer);
  EXPECT_EQ(steloxGetBaseline(context, nullptr), SteloxErrorNullBuffer);
  EXPECT_EQ(steloxGetResolution(context, nullptr, nullptr), SteloxErrorNullBuffer);
  // The image type and camera are valid enumerators here, so the null output buffer is the only
  // argument left to refuse.
  EXPECT_EQ(steloxGetImage(context, SteloxImageTypeRaw, SteloxCameraRight, nullptr), SteloxErrorNullBuffer);
  EXPECT_EQ(steloxCopyContext(context, nullptr), SteloxErrorNullBuffer);
}

}  // namespace
