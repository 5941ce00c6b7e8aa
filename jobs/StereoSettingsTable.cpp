/*
 * Holds the one static table that describes every stereo setting of the C interface and answers
 * lookups into it. Each row gives its matcher, kind, value count, bounds and step, its choices and
 * text, plus a getter and two setters built from the C functions through templates that move
 * values between the library's argument types and a Value of two doubles. stereoSettings builds
 * the table once and every other function reads it: appliedOrder orders its rows, the settingBy
 * functions find a row by one of its names, and the text helpers turn a row and a value into
 * strings. Pointers returned by these functions point into the static table and stay valid for the
 * whole run.
 */
#include "StereoSettingsTable.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace SteloxSettings {

namespace {

// The value type of a getter SteloxError (*)(SteloxContext, T*) or a setter
// SteloxError (*)(SteloxContext, T).
template <typename Function>
struct Argument;
// For a getter taking int*, both patterns match; this one is more specialized and is chosen, so
// type is int and not int*.
template <typename T>
struct Argument<SteloxError (*)(SteloxContext, T*)> {
  using type = T;
};
// Matches a setter, whose value is passed directly, or any other non-pointer second parameter.
template <typename T>
struct Argument<SteloxError (*)(SteloxContext, T)> {
  using type = T;
};

template <typename T>
T fromDouble(double value)
{
  if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(value);
  else
    return static_cast<T>(static_cast<long long>(value));
}

// One value through a getter and a setter of the C interface.
template <auto Get>
SteloxError getOne(SteloxContext context, Value& value)
{
  // read is zero-initialised, so if the getter fails without writing, value becomes (0, 0). The
  // error is still returned for the caller to check.
  typename Argument<decltype(Get)>::type read{};
  const SteloxError error = Get(context, &read);
  // One-valued settings always leave the second slot at 0.
  value = {static_cast<double>(read), 0.0};
  return error;
}

template <auto Set>
SteloxError setOne(SteloxContext context, const Value& value)
{
  // Only value[0] is used; a second slot, if any, is ignored.
  return Set(context, fromDouble<typename Argument<decltype(Set)>::type>(value[0]));
}

// Two ints read and set together.
template <SteloxError (*Get)(SteloxContext, int*, int*)>
SteloxError getTwo(SteloxContext context, Value& value)
{
  // Same pattern as getOne, for the C functions that take two int pointers; both values start at 0
  // if the call writes nothing.
  int first = 0, second = 0;
  const SteloxError error = Get(context, &first, &second);
  value = {static_cast<double>(first), static_cast<double>(second)};
  return error;
}

template <SteloxError (*Set)(SteloxContext, int, int)>
SteloxError setTwo(SteloxContext context, const Value& value)
{
  // Both doubles are truncated to int through fromDouble, so (16.9, 80.2) is set as (16, 80).
  return Set(context, fromDouble<int>(value[0]), fromDouble<int>(value[1]));
}

// The library sets a disparity range as a minimum and a count but reads it
// back as a minimum and a maximum; the setting is (minimum, maximum) both
// ways.
SteloxError setDisparityRange(SteloxContext context, int minimum, int maximum)
{
  // Example: the setting (16, 80) becomes minimum 16 and count 64, so disparities 16 to 79 are
  // searched. A maximum at or below the minimum gives a count of 0 or less, which the library is
  // left to reject.
  return steloxSetDisparity(context, minimum, maximum - minimum);
}

// Used as the upper bound of settings that have no fixed maximum, such as surface_size or the
// OpenCV speckle window.
constexpr double kNoUpperBound = std::numeric_limits<double>::infinity();
// Both summary names null: used by the rows that have no summary keys of their own.
constexpr std::array<const char*, 2> kNoSummary{nullptr, nullptr};

// Each row lists, in order, the key, the label, the matcher, the kind, the value count, the lower
// and upper bound, the step, the choices, then strings and summary keys, then a getter and two
// setters. The two setters are the same function in every row except stereo_mask, where the second
// one is steloxSetAnyStereoMask.
std::vector<Setting> makeTable()
{
  const std::vector<Choice> prefilters{{"band-pass", "Band-pass", SteloxEdgePrefilterBandPass},
                                       {"gradient", "Gradient", SteloxEdgePrefilterGradient}};
  // A Choice row's bounds follow its choices: two choices give the range 0 to 1. The C enumeration
  // values are stored with them so that summaryText can map a read value back to a name.
  const std::vector<Choice> aggregations{{"window", "Window", SteloxCostAggregationWindow},
                                         {"semi-global", "Semi-global", SteloxCostAggregationSemiGlobal}};
  // clang-format off
  return {
    {"disparity_range", "Disparity range", Matcher::Builtin, Kind::Whole, 2, 0, 4862, 1, {},
     "--disparity", "MIN MAX",
     "searched disparities MIN to MAX - 1 (MAX itself is not searched),\n"
     "in output pixels, MAX at most the output width (default: the\n"
     "calibration's; with --rectified 0 and a quarter of the output width\n"
     "rounded up to a multiple of 16); the OpenCV matchers round\n"
     "MAX - MIN up to a multiple of 16. A warning says when 1 % of the\n"
     "pixels or more match within 2 px of MAX",
     "disparity", {"min_disparity", "max_disparity"}, "Disparity",
     "(minimum, maximum) disparity searched, in pixels; maximum = minimum + count. Count below 1 "
     "raises 15; a count above 4078, a negative minimum, a maximum above 4862 or, in the narrow "
     "configuration, above the rectified columns less the stereo mask size raise 1.",
     getTwo<steloxGetDisparity>, setTwo<setDisparityRange>, setTwo<setDisparityRange>},
    {"stereo_mask", "Stereo mask", Matcher::Builtin, Kind::Whole, 1, 1, 23, 2, {},
     "--stereo-mask", "N", "matching window, odd: 1 to 23 (builtin), 5 to 255 (OpenCV)",
     "stereo_mask", {"stereo_mask", nullptr}, "StereoMaskSize",
     "Correlation window size: odd, 1 to 23 (set_any_stereo_mask takes any size from 1).",
     getOne<steloxGetStereoMask>, setOne<steloxSetStereoMask>, setOne<steloxSetAnyStereoMask>},
    {"edge_mask", "Edge mask", Matcher::Builtin, Kind::Whole, 1, 3, 11, 2, {},
     "--edge-mask", "N", "band-pass edge filter size, odd, 3 to 11",
     "edge_mask", {"edge_mask", nullptr}, "EdgeMaskSize",
     "Edge filter size: odd, 3 to 11 (else SteloxError 1, invalid setting).",
     getOne<steloxGetEdgeMask>, setOne<steloxSetEdgeMask>, setOne<steloxSetEdgeMask>},
    {"edge_prefilter", "Edge filter", Matcher::Builtin, Kind::Choice, 1, 0, 1, 1, prefilters,
     "--prefilter", "",
     "builtin: the edge images' filter, the band-pass filter with the\n"
     "edge mask or the clipped horizontal 3x3 gradient",
     "prefilter", {"edge_prefilter", nullptr}, "EdgePrefilter",
     "Filter of the edge images (see Prefilter): the band-pass filter with the edge mask or "
     "the clipped horizontal 3 x 3 gradient; another value raises 1.",
     getOne<steloxGetEdgePrefilter>, setOne<steloxSetEdgePrefilter>, setOne<steloxSetEdgePrefilter>},
    {"edge_correlation", "Edge correlation", Matcher::Builtin, Kind::OnOff, 1, 0, 1, 1, {},
     "--edge-correlation", "", "builtin: match the edge images rather than the rectified ones",
     "edge_correlation", {"edge_correlation", nullptr}, "EdgeCorrelation",
     "Match the band-pass edge images (True) or the rectified images (False).",
     getOne<steloxGetEdgeCorrelation>, setOne<steloxSetEdgeCorrelation>, setOne<steloxSetEdgeCorrelation>},
    {"cost_aggregation", "Cost aggregation", Matcher::Builtin, Kind::Choice, 1, 0, 1, 1, aggregations,
     "--aggregation", "",
     "builtin: the matching costs summed over the stereo mask, or census\n"
     "costs smoothed along image paths with the penalties below (dense\n"
     "depth on untextured surfaces)",
     "aggregation", {"cost_aggregation", nullptr}, "CostAggregation",
     "Cost aggregation of the built-in correlation (see Aggregation): the window's sum of absolute "
     "differences, or census costs smoothed along three image paths; another value raises 1.",
     getOne<steloxGetCostAggregation>, setOne<steloxSetCostAggregation>, setOne<steloxSetCostAggregation>},
    {"semi_global_penalties", "Semi-global penalties", Matcher::Builtin, Kind::Whole, 2, 1, 200, 1, {},
     "--penalties", "P1 P2",
     "builtin semi-global: the penalty of a one-disparity step between\n"
     "neighbours and of a larger one, 1 <= P1 <= P2 <= 200",
     "penalties", {"penalty_p1", "penalty_p2"}, "SemiGlobalPenalties",
     "Semi-global (p1, p2): the penalty of a one-disparity step between neighbours and of a larger one, "
     "1 <= p1 <= p2 <= 200 (else 1).",
     getTwo<steloxGetSemiGlobalPenalties>, setTwo<steloxSetSemiGlobalPenalties>,
     setTwo<steloxSetSemiGlobalPenalties>},
    {"texture_validation", "Texture validation", Matcher::Builtin, Kind::OnOff, 1, 0, 1, 1, {},
     "--texture-validation", "", "builtin: reject untextured windows",
     "texture_validation", {"texture_validation", nullptr}, "TextureValidation",
     "Reject pixels of too little texture.",
     getOne<steloxGetTextureValidation>, setOne<steloxSetTextureValidation>, setOne<steloxSetTextureValidation>},
    {"texture_threshold", "Texture threshold", Matcher::Builtin, Kind::Real, 1, 0, 128, 0.1, {},
     "--texture-threshold", "T", "texture threshold, 0 to 128",
     "texture_threshold", {"texture_threshold", nullptr}, "TextureValidationThreshold",
     "Texture threshold: 0.0 to 128.0 inclusive.",
     getOne<steloxGetTextureValidationThreshold>, setOne<steloxSetTextureValidationThreshold>,
     setOne<steloxSetTextureValidationThreshold>},
    {"texture_mapping", "Texture mapping", Matcher::Builtin, Kind::Mapping, 1, 0, 255, 1, {},
     nullptr, "", "", nullptr, kNoSummary, "TextureValidationMapping",
     "Low byte of the code of texture-rejected pixels, 0 to 255 (default 255).",
     getOne<steloxGetTextureValidationMapping>, setOne<steloxSetTextureValidationMapping>,
     setOne<steloxSetTextureValidationMapping>},
    {"back_forth_validation", "Back-and-forth validation", Matcher::Builtin, Kind::OnOff, 1, 0, 1, 1, {},
     "--back-forth-validation", "", "builtin: reject matches that fail the right-to-left check",
     "back_forth_validation", {"back_forth_validation", nullptr}, "BackForthValidation",
     "Reject pixels whose left-to-right match disagrees.",
     getOne<steloxGetBackForthValidation>, setOne<steloxSetBackForthValidation>,
     setOne<steloxSetBackForthValidation>},
    {"back_forth_mapping", "Back-and-forth mapping", Matcher::Builtin, Kind::Mapping, 1, 0, 255, 1, {},
     nullptr, "", "", nullptr, kNoSummary, "BackForthValidationMapping",
     "Low byte of the code of back-and-forth rejections, 0 to 255 (default 251).",
     getOne<steloxGetBackForthValidationMapping>, setOne<steloxSetBackForthValidationMapping>,
     setOne<steloxSetBackForthValidationMapping>},
    {"unique_validation", "Uniqueness validation", Matcher::Builtin, Kind::OnOff, 1, 0, 1, 1, {},
     "--unique-validation", "",
     "builtin: reject matches whose runner-up (outside the best\n"
     "disparity +-1) is nearly as good",
     "unique_validation", {"unique_validation", nullptr}, "UniqueValidation",
     "Reject pixels whose runner-up (outside the best disparity +-1) scores nearly as well.",
     getOne<steloxGetUniqueValidation>, setOne<steloxSetUniqueValidation>, setOne<steloxSetUniqueValidation>},
    {"unique_threshold", "Uniqueness threshold", Matcher::Builtin, Kind::Real, 1, 0, 1, 0.01, {},
     "--unique-threshold", "T", "how much worse the runner-up must be, relative: 0 to 1",
     "unique_threshold", {"unique_threshold", nullptr}, "UniqueValidationThreshold",
     "How much worse the runner-up must score, relative: 0.0 to 1.0 inclusive.",
     getOne<steloxGetUniqueValidationThreshold>, setOne<steloxSetUniqueValidationThreshold>,
     setOne<steloxSetUniqueValidationThreshold>},
    {"unique_mapping", "Uniqueness mapping", Matcher::Builtin, Kind::Mapping, 1, 0, 255, 1, {},
     nullptr, "", "", nullptr, kNoSummary, "UniqueValidationMapping",
     "Low byte of the code of uniqueness rejections, 0 to 255 (default 254).",
     getOne<steloxGetUniqueValidationMapping>, setOne<steloxSetUniqueValidationMapping>,
     setOne<steloxSetUniqueValidationMapping>},
    {"subpixel_mapping", "Sub-pixel mapping", Matcher::Builtin, Kind::Mapping, 1, 0, 255, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr,
     "Low byte of the code of sub-pixel rejections, 0 to 255 (default 253).",
     getOne<steloxGetSubpixelValidationMapping>, setOne<steloxSetSubpixelValidationMapping>,
     setOne<steloxSetSubpixelValidationMapping>},
    {"surface_validation", "Surface validation", Matcher::Builtin, Kind::OnOff, 1, 0, 1, 1, {},
     "--surface-validation", "",
     "builtin: reject small disparity patches (speckles; the OpenCV\n"
     "matchers keep the calibration's speckle settings)",
     "surface_validation", {"surface_validation", nullptr}, "SurfaceValidation",
     "Reject small isolated surfaces.",
     getOne<steloxGetSurfaceValidation>, setOne<steloxSetSurfaceValidation>, setOne<steloxSetSurfaceValidation>},
    {"surface_size", "Surface size", Matcher::Builtin, Kind::Whole, 1, 0, kNoUpperBound, 1, {},
     "--surface-size", "N", "smallest patch kept, pixels, 0 or more",
     "surface_size", {"surface_size", nullptr}, "SurfaceValidationSize",
     "Smallest surface kept, in pixels: 0 or more.",
     getOne<steloxGetSurfaceValidationSize>, setOne<steloxSetSurfaceValidationSize>,
     setOne<steloxSetSurfaceValidationSize>},
    {"surface_difference", "Surface difference", Matcher::Builtin, Kind::Real, 1, 0, kNoUpperBound, 0.1, {},
     "--surface-difference", "D", "largest step inside a patch, pixels, not negative",
     "surface_difference", {"surface_difference", nullptr}, "SurfaceValidationDifference",
     "Largest disparity step within one surface, in pixels: not negative.",
     getOne<steloxGetSurfaceValidationDifference>, setOne<steloxSetSurfaceValidationDifference>,
     setOne<steloxSetSurfaceValidationDifference>},
    {"surface_mapping", "Surface mapping", Matcher::Builtin, Kind::Mapping, 1, 0, 255, 1, {},
     nullptr, "", "", nullptr, kNoSummary, "SurfaceValidationMapping",
     "Low byte of the code of surface rejections, 0 to 255 (default 252).",
     getOne<steloxGetSurfaceValidationMapping>, setOne<steloxSetSurfaceValidationMapping>,
     setOne<steloxSetSurfaceValidationMapping>},

    {"opencv_mask_size", "Block size", Matcher::OpenCv, Kind::Whole, 1, 5, 255, 2, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr,
     "OpenCV block size: odd, 5 to 255 and smaller than the output (else 1).",
     getOne<steloxGetOpenCVStereoMaskSize>, setOne<steloxSetOpenCVStereoMaskSize>,
     setOne<steloxSetOpenCVStereoMaskSize>},
    {"opencv_min_disparity", "Minimum disparity", Matcher::OpenCv, Kind::Whole, 1, 0, kNoUpperBound, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "OpenCV minimum disparity.",
     getOne<steloxGetOpenCVMinDisparity>, setOne<steloxSetOpenCVMinDisparity>, setOne<steloxSetOpenCVMinDisparity>},
    {"opencv_num_disparities", "Disparities", Matcher::OpenCv, Kind::Whole, 1, 16, kNoUpperBound, 16, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "OpenCV disparity count: a positive multiple of 16.",
     getOne<steloxGetOpenCVNumDisparities>, setOne<steloxSetOpenCVNumDisparities>,
     setOne<steloxSetOpenCVNumDisparities>},
    {"opencv_max_disparity", "Maximum disparity", Matcher::OpenCv, Kind::Whole, 1, 16, kNoUpperBound, 16, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr,
     "OpenCV minimum + count; the count must stay a positive multiple of 16 (else 19 or 1).",
     getOne<steloxGetOpenCVMaxDisparity>, setOne<steloxSetOpenCVMaxDisparity>, setOne<steloxSetOpenCVMaxDisparity>},
    {"opencv_disparity_range", "Disparity range", Matcher::OpenCv, Kind::Whole, 2, 0, kNoUpperBound, 16, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "OpenCV (minimum, count), the count a positive multiple of 16.",
     getTwo<steloxGetOpenCVDisparityRange>, setTwo<steloxSetOpenCVDisparityRange>,
     setTwo<steloxSetOpenCVDisparityRange>},
    {"opencv_speckle_window_size", "Speckle window", Matcher::OpenCv, Kind::Whole, 1, 0, kNoUpperBound, 10, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "OpenCV speckle window size.",
     getOne<steloxGetOpenCVSpeckleWindowSize>, setOne<steloxSetOpenCVSpeckleWindowSize>,
     setOne<steloxSetOpenCVSpeckleWindowSize>},
    {"opencv_speckle_range", "Speckle range", Matcher::OpenCv, Kind::Whole, 1, 0, kNoUpperBound, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "OpenCV speckle range.",
     getOne<steloxGetOpenCVSpeckleRange>, setOne<steloxSetOpenCVSpeckleRange>, setOne<steloxSetOpenCVSpeckleRange>},
    {"opencv_disp12_max_diff", "Left-right difference", Matcher::OpenCv, Kind::Whole, 1, -1, kNoUpperBound, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "OpenCV left-right check difference.",
     getOne<steloxGetOpenCVDisp12MaxDiff>, setOne<steloxSetOpenCVDisp12MaxDiff>,
     setOne<steloxSetOpenCVDisp12MaxDiff>},
    {"opencv_bm_prefilter_type", "Pre-filter", Matcher::OpenCv, Kind::Whole, 1, 0, 1, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr,
     "Block matcher pre-filter: 0 x-Sobel, 1 normalised response (2 or more raises 19).",
     getOne<steloxGetOpenCVBMPreFilterType>, setOne<steloxSetOpenCVBMPreFilterType>,
     setOne<steloxSetOpenCVBMPreFilterType>},
    {"opencv_bm_prefilter_size", "Pre-filter size", Matcher::OpenCv, Kind::Whole, 1, 5, 255, 2, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "Block matcher pre-filter size (rule of the mask size).",
     getOne<steloxGetOpenCVBMPreFilterSize>, setOne<steloxSetOpenCVBMPreFilterSize>,
     setOne<steloxSetOpenCVBMPreFilterSize>},
    {"opencv_prefilter_cap", "Pre-filter cap", Matcher::OpenCv, Kind::Whole, 1, 1, 63, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "Pre-filter cap: 1 to 63.",
     getOne<steloxGetOpenCVPreFilterCap>, setOne<steloxSetOpenCVPreFilterCap>, setOne<steloxSetOpenCVPreFilterCap>},
    {"opencv_bm_texture_threshold", "Texture threshold", Matcher::OpenCv, Kind::Whole, 1, 0, kNoUpperBound, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "Block matcher texture threshold: not negative.",
     getOne<steloxGetOpenCVBMTextureThreshold>, setOne<steloxSetOpenCVBMTextureThreshold>,
     setOne<steloxSetOpenCVBMTextureThreshold>},
    {"opencv_uniqueness_ratio", "Uniqueness ratio", Matcher::OpenCv, Kind::Whole, 1, 0, kNoUpperBound, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "Uniqueness ratio: not negative.",
     getOne<steloxGetOpenCVUniquenessRatio>, setOne<steloxSetOpenCVUniquenessRatio>,
     setOne<steloxSetOpenCVUniquenessRatio>},
    {"opencv_sgbm_p1", "P1", Matcher::OpenCv, Kind::Whole, 1, 0, kNoUpperBound, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr,
     "Semi-global P1 (any value; P1 >= P2 makes the matcher use P2 = P1 + 1).",
     getOne<steloxGetOpenCVSGBMP1>, setOne<steloxSetOpenCVSGBMP1>, setOne<steloxSetOpenCVSGBMP1>},
    {"opencv_sgbm_p2", "P2", Matcher::OpenCv, Kind::Whole, 1, 0, kNoUpperBound, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr, "Semi-global P2.",
     getOne<steloxGetOpenCVSGBMP2>, setOne<steloxSetOpenCVSGBMP2>, setOne<steloxSetOpenCVSGBMP2>},
    {"opencv_sgbm_mode", "Mode", Matcher::OpenCv, Kind::Whole, 1, 0, 2, 1, {},
     nullptr, "", "", nullptr, kNoSummary, nullptr,
     "Semi-global mode: 0 standard, 1 double pass, 2 three-way (above 2 raises 19).",
     getOne<steloxGetOpenCVSGBMMode>, setOne<steloxSetOpenCVSGBMMode>, setOne<steloxSetOpenCVSGBMMode>},
  };
  // clang-format on
}

template <typename Match>
const Setting* find(Match&& match)
{
  // The table is a function-local static, so its first use builds it once; later calls only search
  // it.
  const std::vector<Setting>& table = stereoSettings();
  // The first matching row wins; the lookups below compare one name field each.
  const auto found = std::find_if(table.begin(), table.end(), match);
  // A null result means no row matched; otherwise the pointer is into the static table and never
  // dangles.
  return found == table.end() ? nullptr : &*found;
}

bool same(const char* name, const std::string& text)
{
  // A row whose field is null never matches, so rows without that name cannot be found through it.
  return name != nullptr && text == name;
}

}  // namespace

const std::vector<Setting>& stereoSettings()
{
  // Initialised once in a thread-safe way by the language's rule for function-local statics;
  // makeTable runs only on the first call.
  static const std::vector<Setting> table = makeTable();
  return table;
}

// Lists every setting with one value, in table order, then every setting with two. For example,
// opencv_disparity_range comes after opencv_min_disparity, opencv_num_disparities and
// opencv_max_disparity, which act on the same range. A row with another count would be left out.
std::vector<const Setting*> appliedOrder()
{
  std::vector<const Setting*> order;
  // The outer loop over the counts is what puts the two-valued rows last; the table order is kept
  // within each group.
  for (const int count : {1, 2})
    for (const Setting& setting : stereoSettings())
      if (setting.count == count)
        order.push_back(&setting);
  return order;
}

const Setting* settingByKey(const std::string& key)
{
  // Exact, case-sensitive match on the row's key; returns null when no row has it.
  return find([&](const Setting& setting) { return same(setting.key, key); });
}

const Setting* settingByOption(const std::string& option)
{
  // Looks up a row by its command-line option; the text must match exactly, including any leading
  // dashes.
  return find([&](const Setting& setting) { return same(setting.option, option); });
}

const Setting* settingByKeyword(const std::string& keyword)
{
  // Exact match on the keyword field; rows with a null keyword cannot be found this way.
  return find([&](const Setting& setting) { return same(setting.keyword, keyword); });
}

std::string optionValues(const Setting& setting)
{
  // A row's own value text wins when it is set and not empty, for example "MIN MAX" or "N".
  if (setting.optionValues != nullptr && *setting.optionValues != '\0')
    return setting.optionValues;
  // OnOff rows without their own text always show on|off.
  if (setting.kind == Kind::OnOff)
    return "on|off";
  std::string names;
  // Otherwise the choice names are joined with "|" in table order, so two choices named a and b
  // give "a|b". A row of another kind with no choices gets an empty string.
  for (const Choice& choice : setting.choices)
    names += (names.empty() ? "" : "|") + std::string(choice.name);
  return names;
}

std::string summaryText(const Setting& setting, double value)
{
  // Any value other than exactly 0 counts as on.
  if (setting.kind == Kind::OnOff)
    return value != 0.0 ? "true" : "false";
  // A Choice value that no choice matches exactly falls through to the number format below.
  if (setting.kind == Kind::Choice)
    for (const Choice& choice : setting.choices)
      if (choice.value == value)
        return "\"" + std::string(choice.name) + "\"";
  char text[32];
  // %g keeps six significant digits: 0.25 gives "0.25" and 1000000 gives "1e+06". Thirty-two bytes
  // are enough for any double in this format.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

const Choice* choiceByName(const Setting& setting, const std::string& name)
{
  // Exact, case-sensitive match on the choice's name; returns null when the row has no such
  // choice, including for rows of other kinds.
  const auto found = std::find_if(setting.choices.begin(), setting.choices.end(),
                                  [&](const Choice& choice) { return name == choice.name; });
  return found == setting.choices.end() ? nullptr : &*found;
}

// Joins the choice names, each wrapped in quote, with ", " and puts lastSeparator before the last
// one. With quote "'" and lastSeparator " or ", three choices a, b and c give 'a', 'b' or 'c'; two
// give 'a' or 'b'; one gives 'a'; none gives an empty string.
std::string choiceList(const Setting& setting, const char* quote, const char* lastSeparator)
{
  std::string list;
  const std::size_t count = setting.choices.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      list += i + 1 == count ? lastSeparator : ", ";
    list += quote + std::string(setting.choices[i].name) + quote;
  }
  return list;
}

}  // namespace SteloxSettings
