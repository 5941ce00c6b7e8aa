#include "MatchJob.h"

#include "MatchOutputs.h"

#include "RectifiedCalibration.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace SteloxCli {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void usageError(const std::string& message)
{
  throw MatchError(MatchError::Kind::Usage, message);
}
[[noreturn]] void failure(const std::string& message)
{
  throw MatchError(MatchError::Kind::Failure, message);
}

void checkCancel(const std::atomic<bool>* cancel)
{
  if (cancel && cancel->load())
    throw MatchError(MatchError::Kind::Interrupted, "interrupted");
}

// A named input must exist and be a file; a missing one is an argument error.
void requireFile(const std::string& path, const std::string& what)
{
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    usageError(path + ": no such " + what);
  if (S_ISDIR(info.st_mode))
    usageError(path + ": is a folder, not " + what);
}

struct ContextHandle {
  SteloxContext context = nullptr;
  ContextHandle() = default;
  ContextHandle(const ContextHandle&) = delete;
  ContextHandle& operator=(const ContextHandle&) = delete;
  ~ContextHandle() { reset(); }
  void reset()
  {
    if (context)
      steloxDestroyContext(context);
    context = nullptr;
  }
};

// A library call that must succeed; the message names what was done.
void call(SteloxError error, const std::string& what)
{
  if (error != SteloxErrorOk)
    failure(what + ": " + steloxErrorToString(error));
}

// A setting from the command line that the library may refuse.
void setting(SteloxError error, const std::string& option)
{
  if (error != SteloxErrorOk)
    usageError(option + ": refused (" + steloxErrorToString(error) + ")");
}

std::string number(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

struct LoadedPair {
  cv::Mat grey[2];    // [0] right lens, [1] left lens; CV_8UC1
  cv::Mat colour[2];  // CV_8UC3 (BGR) when the files are colour, else empty
};

// Any depth and channel count OpenCV reads, as 8-bit grey and 8-bit BGR.
void splitChannels(const cv::Mat& image, cv::Mat& grey, cv::Mat& colour)
{
  cv::Mat eight = image;
  if (image.depth() == CV_16U)
    image.convertTo(eight, CV_8U, 1.0 / 256.0);
  else if (image.depth() != CV_8U)
    image.convertTo(eight, CV_8U);
  if (eight.channels() == 1) {
    grey = eight;
  } else {
    if (eight.channels() == 4)
      cv::cvtColor(eight, colour, cv::COLOR_BGRA2BGR);
    else
      colour = eight;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  }
}

cv::Mat readImage(const std::string& path)
{
  requireFile(path, "image file");
  cv::Mat image;
  try {
    image = cv::imread(path, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    image.release();
  }
  if (image.empty() || image.dims != 2)
    failure(path + ": cannot read the image (not an image file OpenCV can decode, or damaged)");
  return image;
}

std::string sizeText(const cv::Mat& image)
{
  return std::to_string(image.cols) + "x" + std::to_string(image.rows);
}

LoadedPair loadPair(const PairFiles& files)
{
  LoadedPair pair;
  if (files.right.empty()) {
    const cv::Mat whole = readImage(files.left);
    const int half = whole.cols / 2;
    if (half < 2)
      failure(files.left + ": too narrow for a side-by-side pair (" + sizeText(whole) + ")");
    // The left half is the right lens's image, as the camera packs them.
    for (int lens = 0; lens < 2; ++lens)
      splitChannels(whole(cv::Rect(lens * half, 0, half, whole.rows)).clone(), pair.grey[lens], pair.colour[lens]);
  } else {
    const cv::Mat left = readImage(files.left);
    const cv::Mat right = readImage(files.right);
    if (left.size() != right.size())
      failure(files.left + ", " + files.right + ": the images differ in size (" + sizeText(left) + " and " +
              sizeText(right) + ")");
    splitChannels(right, pair.grey[0], pair.colour[0]);
    splitChannels(left, pair.grey[1], pair.colour[1]);
    if (pair.colour[0].empty() != pair.colour[1].empty()) {
      // One colour and one grey file: colour is dropped for both.
      pair.colour[0].release();
      pair.colour[1].release();
    }
  }
  for (cv::Mat& grey : pair.grey)
    if (!grey.isContinuous())
      grey = grey.clone();
  return pair;
}

SteloxImage record(cv::Mat& grey)
{
  return SteloxImage{grey.rows, grey.cols, static_cast<int32_t>(grey.step[0]), grey.data};
}

cv::Mat copyWindow(const SteloxImage& image)
{
  if (!image.data)
    failure("the library gave no rectified image");
  return cv::Mat(image.rows, image.cols, CV_8UC1, image.data, image.rowIncrement).clone();
}

// The built-in matcher's settings a context ends up with, one value per row
// of the settings table (the OpenCV rows are left out): reported in the
// summary and handed on to the context that matches the mirrored pair. The
// rows live in one vector, so the map keeps the table's order.
using SettingValues = std::map<const SteloxSettings::Setting*, SteloxSettings::Value>;

SettingValues readSettings(SteloxContext c)
{
  SettingValues values;
  for (const SteloxSettings::Setting& row : SteloxSettings::stereoSettings())
    if (row.matcher == SteloxSettings::Matcher::Builtin)
      call(row.get(c, values[&row]), "reading the stereo settings");
  return values;
}

void applySettings(SteloxContext c, const SettingValues& values)
{
  for (const SteloxSettings::Setting* row : SteloxSettings::appliedOrder()) {
    const auto value = values.find(row);
    if (value != values.end())
      call(row->copy(c, value->second), "configuring the mirrored-pair matcher");
  }
}

// The value of a row the job reads by name.
const SteloxSettings::Value& valueOf(const SettingValues& values, const char* key)
{
  return values.at(SteloxSettings::settingByKey(key));
}

// An option with its values as a message names it: "--stereo-mask 9".
std::string optionText(const SteloxSettings::Setting& row, const SteloxSettings::Value& value)
{
  std::string text = row.option ? row.option : row.key;
  for (int i = 0; i < row.count; ++i)
    text += " " + (row.kind == SteloxSettings::Kind::Real ? number(value[i])
                                                          : std::to_string(static_cast<long long>(value[i])));
  return text;
}

// OpenCV's matchers search a positive multiple of 16 disparities.
int openCvCount(int count)
{
  return std::max(16, (count + 15) / 16 * 16);
}

void loadContext(ContextHandle& handle, const std::string& text, const std::string& origin)
{
  handle.reset();
  const SteloxError error = steloxGetDefaultContextFromMemory(&handle.context, text.c_str());
  if (error != SteloxErrorOk)
    failure(origin + ": cannot load the calibration (" + steloxErrorToString(error) + ")");
}

}  // namespace

const char* algorithmName(Algorithm algorithm)
{
  switch (algorithm) {
  case Algorithm::Builtin:
    return "builtin";
  case Algorithm::BlockMatching:
    return "bm";
  case Algorithm::SemiGlobal:
    return "sgbm";
  }
  return "builtin";
}

const char* const kOutputNames = "rectified, disparity, valid, codes, colour, depth, cloud, all";

unsigned outputsFromNames(const std::string& list)
{
  static const std::pair<const char*, unsigned> kBits[] = {{"rectified", kOutputRectified},
                                                           {"disparity", kOutputDisparity},
                                                           {"valid", kOutputValid},
                                                           {"codes", kOutputRawDisparity},
                                                           {"colour", kOutputColourDisparity},
                                                           {"depth", kOutputDepth},
                                                           {"cloud", kOutputCloud},
                                                           {"all", kOutputAll}};
  unsigned outputs = 0;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    const std::string name = list.substr(at, end - at);
    const auto known =
        std::find_if(std::begin(kBits), std::end(kBits), [&](const auto& entry) { return name == entry.first; });
    if (known == std::end(kBits))
      return 0;
    outputs |= known->second;
    at = end + 1;
  }
  return outputs;
}

namespace {

// Makes the calibrated context ready for raw pairs of rows x cols and applies
// every option; the disparity range is held against the output's width only
// when checkRange (a probe without images has no width yet). Throws
// MatchError.
void prepareCalibrated(const MatchOptions& o, ContextHandle& handle, int rows, int cols, bool checkRange,
                       bool& rectifyOn, int& outRows, int& outCols)
{
  if (o.rectified) {
    std::string text;
    try {
      text = rectifiedCalibrationText(rows, cols, o.focalLength, o.baseline);
    } catch (const std::exception& error) {
      failure(std::string("--rectified: ") + error.what());
    }
    loadContext(handle, text, "--rectified");
  } else {
    requireFile(o.contextFile, "calibration file");
    handle.reset();
    const SteloxError error = steloxGetDefaultContextFromFile(&handle.context, o.contextFile.c_str());
    if (error != SteloxErrorOk)
      failure(o.contextFile + ": cannot load the calibration (" + steloxErrorToString(error) + ")");
  }
  SteloxContext c = handle.context;
  if (o.configuration) {
    const SteloxError error = steloxSetCameraConfiguration(c, *o.configuration);
    if (error != SteloxErrorOk)
      usageError(std::string("--configuration ") +
                 (*o.configuration == SteloxCameraConfigurationWide ? "wide" : "narrow") +
                 ": the calibration has no such configuration");
  }
  outRows = o.outputRows;
  outCols = o.outputCols;
  if (outRows == 0 && !o.rectified)
    steloxGetResolution(c, &outRows, &outCols);
  if (outRows <= 0 || outCols <= 0) {
    outRows = rows;
    outCols = cols;
  }
  const SteloxError resolution = steloxSetResolution(c, outRows, outCols);
  const std::string size = std::to_string(outCols) + "x" + std::to_string(outRows);
  if (resolution != SteloxErrorOk && o.outputRows > 0)
    usageError("--size " + size + ": refused (" + steloxErrorToString(resolution) + ")");
  if (resolution != SteloxErrorOk)
    failure("an output of " + size + " pixels is refused (" + steloxErrorToString(resolution) +
            "); choose one with --size");
  // Already rectified images at their own size are copied, not resampled.
  rectifyOn = !(o.rectified && outRows == rows && outCols == cols);
  call(steloxSetRectify(c, rectifyOn ? 1 : 0), "switching rectification");

  if (o.recommended)
    call(steloxSetRecommendedStereoSettings(c), "--recommended");
  if (o.dense)
    call(steloxSetRecommendedDenseStereoSettings(c), "--dense");
  // The user's settings in the table's applied order (pairs such as the
  // disparity range after the single values: its bound depends on the
  // stereo mask). Switches and choices the parser has checked cannot be
  // refused; numbers out of range are usage errors.
  const SteloxSettings::Setting* const disparityRow = SteloxSettings::settingByKey("disparity_range");
  for (const SteloxSettings::Setting* row : SteloxSettings::appliedOrder()) {
    const auto given = o.settings.find(row->key);
    if (given == o.settings.end())
      continue;
    const SteloxSettings::Value& value = given->second;
    if (row == disparityRow && checkRange && value[1] > outCols)
      usageError(optionText(*row, value) + ": the range is wider than the image (" + std::to_string(outCols) +
                 " columns)");
    const SteloxError error = row->set(c, value);
    if (row->kind == SteloxSettings::Kind::OnOff || row->kind == SteloxSettings::Kind::Choice)
      call(error, row->option ? row->option : row->key);
    else
      setting(error, optionText(*row, value));
  }

  SteloxStereoAlgorithm algorithm = SteloxStereoAlgorithmCorrelation;
  const bool left = o.reference == Reference::Left;
  if (o.algorithm == Algorithm::BlockMatching)
    algorithm = left ? SteloxStereoAlgorithmBlockMatching : SteloxStereoAlgorithmBlockMatchingMirrored;
  if (o.algorithm == Algorithm::SemiGlobal)
    algorithm = left ? SteloxStereoAlgorithmSemiGlobal : SteloxStereoAlgorithmSemiGlobalMirrored;
  call(steloxSetStereoAlgorithm(c, algorithm), "selecting the stereo algorithm");
  if (o.algorithm != Algorithm::Builtin) {
    int minimum = 0, maximum = 0;
    call(steloxGetDisparity(c, &minimum, &maximum), "reading the disparity range");
    setting(steloxSetOpenCVDisparityRange(c, minimum, openCvCount(maximum - minimum)), "--disparity");
    // The stereo mask is the OpenCV matchers' block size too.
    const SteloxSettings::Setting* maskRow = SteloxSettings::settingByKey("stereo_mask");
    const auto mask = o.settings.find(maskRow->key);
    if (mask != o.settings.end())
      setting(steloxSetOpenCVStereoMaskSize(c, static_cast<int>(mask->second[0])), optionText(*maskRow, mask->second));
  }
}

// The rectified output windows of one pair; [0] right lens, [1] left lens.
// Colour twins only when the files are colour and an output shows colour.
struct RectifiedPair {
  cv::Mat grey[2];
  cv::Mat colour[2];
};

}  // namespace

// The job's contexts, made on the first pair of an input size and reused
// for the following pairs of that size. Each stage of a pair is one member.
struct MatchJob::Contexts {
  // Rectifies the raw pair, converts disparities to 3D and matches unless
  // the mirrored pair is matched.
  ContextHandle calibrated;
  int inputRows = -1;
  int inputCols = -1;
  bool rectifyOn = true;
  int outputRows = 0;
  int outputCols = 0;
  SteloxCameraConfiguration configuration = SteloxCameraConfigurationNarrow;
  SettingValues settings;
  SteloxTransform transform{};
  bool hasTransform = false;
  // Matches the mirrored rectified pair for a left-reference map from the
  // built-in matcher: an ideal rig of the output size with rectification
  // off. Not needed when the calibrated context itself copies its input.
  ContextHandle mirrored;
  int mirroredRows = -1;
  int mirroredCols = -1;

  // The calibrated context for raw pairs of rows x cols, made when the size
  // changes, with the settings it ends up with and the world transform.
  void setUp(const MatchOptions& o, int rows, int cols);
  RectifiedPair rectify(const MatchOptions& o, LoadedPair& pair, const std::string& pairName);
  // The map's library codes for the chosen reference (CV_16UC1).
  cv::Mat match(const MatchOptions& o, const RectifiedPair& rectified, const std::string& pairName);
  // The context that matches the mirrored pair, made for the output size.
  SteloxContext mirroredMatcher();
  // Depth and cloud of the valid codes (left empty unless an output wants
  // them).
  void points(const MatchOptions& o, const RectifiedPair& rectified, PairImages& images) const;
  SummaryFacts summarise(const MatchOptions& o, const PairFiles& files, const cv::Mat& codes) const;
};

MatchJob::MatchJob(MatchOptions options) : m_options(std::move(options)), m_contexts(new Contexts)
{
  const MatchOptions& o = m_options;
  if (o.rectified == !o.contextFile.empty())
    usageError(o.rectified ? "--rectified and --context exclude each other"
                           : "no calibration: give --context FILE or --rectified FOCAL BASELINE");
  if (o.rectified && !(o.focalLength > 0.0))
    usageError("--rectified: the focal length must be positive (pixels), got " + number(o.focalLength));
  if (o.rectified && !(o.baseline > 0.0))
    usageError("--rectified: the baseline must be positive (metres), got " + number(o.baseline));
  if ((o.outputRows > 0) != (o.outputCols > 0) || o.outputRows < 0 || o.outputCols < 0)
    usageError("--size: both sides must be positive");
  const auto range = o.settings.find("disparity_range");
  if (range != o.settings.end()) {
    const int minimum = static_cast<int>(range->second[0]), maximum = static_cast<int>(range->second[1]);
    if (maximum <= minimum)
      usageError("--disparity " + std::to_string(minimum) + " " + std::to_string(maximum) + ": MAX must be above MIN");
    if (minimum < 0)
      usageError("--disparity: MIN must not be negative, got " + std::to_string(minimum));
  }
}

MatchJob::~MatchJob() = default;

void MatchJob::Contexts::setUp(const MatchOptions& o, int rows, int cols)
{
  if (calibrated.context && inputRows == rows && inputCols == cols)
    return;
  inputRows = -1;
  prepareCalibrated(o, calibrated, rows, cols, true, rectifyOn, outputRows, outputCols);
  SteloxContext c = calibrated.context;
  call(steloxGetCameraConfiguration(c, &configuration), "reading the camera configuration");
  settings = readSettings(c);
  if (o.algorithm != Algorithm::Builtin) {
    int minimum = 0, count = 0;
    call(steloxGetOpenCVDisparityRange(c, &minimum, &count), "reading the OpenCV disparity range");
    settings[SteloxSettings::settingByKey("disparity_range")] = {static_cast<double>(minimum),
                                                                 static_cast<double>(minimum + count)};
  }
  hasTransform = false;
  if (!o.transformFile.empty()) {
    requireFile(o.transformFile, "transform file");
    if (steloxGetTransformFromFile(o.transformFile.c_str(), &transform) != SteloxErrorOk)
      failure(o.transformFile + ": not a transform file (six lines Rx Ry Rz Tx Ty Tz)");
    call(steloxSetSteloxToWorldTransform(c, &transform), o.transformFile);
    hasTransform = true;
  }
  inputRows = rows;
  inputCols = cols;
}

RectifiedPair MatchJob::Contexts::rectify(const MatchOptions& o, LoadedPair& pair, const std::string& pairName)
{
  SteloxContext c = calibrated.context;
  RectifiedPair out;
  SteloxImage rawRight = record(pair.grey[0]);
  SteloxImage rawLeft = record(pair.grey[1]);
  SteloxMonoStereoPair monoPair;
  call(steloxBuildMonoStereoPairFromBuffers(&rawRight, &rawLeft, &monoPair), pairName);
  call(steloxRectify(c, &monoPair), pairName + ": rectification");
  const SteloxCamera cameras[2] = {SteloxCameraRight, SteloxCameraLeft};
  for (int lens = 0; lens < 2; ++lens) {
    SteloxImage image;
    call(steloxGetImage(c, SteloxImageTypeRectified, cameras[lens], &image), "reading a rectified image");
    out.grey[lens] = copyWindow(image);
  }
  const bool colour = !pair.colour[0].empty();
  const bool colourWanted = colour && (o.outputs & (kOutputRectified | kOutputCloud));
  if (colourWanted && !rectifyOn) {
    out.colour[0] = pair.colour[0];
    out.colour[1] = pair.colour[1];
  } else if (colourWanted) {
    cv::Mat bgra[2];
    SteloxColorImage raw[2];
    for (int lens = 0; lens < 2; ++lens) {
      cv::cvtColor(pair.colour[lens], bgra[lens], cv::COLOR_BGR2BGRA);
      raw[lens] = SteloxColorImage{bgra[lens].rows, bgra[lens].cols, static_cast<int32_t>(bgra[lens].step[0]),
                                   reinterpret_cast<SteloxColorPixel*>(bgra[lens].data)};
    }
    SteloxColorStereoPair colourPair;
    call(steloxBuildColorStereoPairFromBuffers(&raw[0], &raw[1], &colourPair), pairName);
    for (int lens = 0; lens < 2; ++lens) {
      SteloxColorImage whole, window;
      call(steloxRectifyColorImage(c, cameras[lens], &colourPair, &whole), pairName + ": colour rectification");
      call(steloxGetColorImage(c, SteloxColorImageTypeRectified, cameras[lens], &window),
           "reading a rectified colour image");
      if (!window.data)
        failure("the library gave no rectified colour image");
      const cv::Mat view(window.rows, window.cols, CV_8UC4, window.data, window.rowIncrement);
      cv::cvtColor(view, out.colour[lens], cv::COLOR_BGRA2BGR);
    }
  }
  return out;
}

SteloxContext MatchJob::Contexts::mirroredMatcher()
{
  if (mirrored.context && mirroredRows == outputRows && mirroredCols == outputCols)
    return mirrored.context;
  mirroredRows = -1;
  float focal = 0.0f;
  call(steloxGetFocalLength(calibrated.context, &focal), "reading the focal length");
  const double baseline = configuration == SteloxCameraConfigurationWide ? 0.3 : 0.1;
  std::string text;
  try {
    text = rectifiedCalibrationText(outputRows, outputCols, focal > 0.0f ? focal : 1.0, baseline);
  } catch (const std::exception& error) {
    failure(std::string("mirrored-pair matcher: ") + error.what());
  }
  loadContext(mirrored, text, "mirrored-pair matcher");
  SteloxContext m = mirrored.context;
  call(steloxSetResolution(m, outputRows, outputCols), "mirrored-pair matcher resolution");
  call(steloxSetRectify(m, 0), "mirrored-pair matcher");
  applySettings(m, settings);
  mirroredRows = outputRows;
  mirroredCols = outputCols;
  return m;
}

// The built-in matcher's map belongs to its reference (right) image; for a
// left-reference map it matches the mirrored pair, whose reference is the
// mirrored left image, and the map is mirrored back. The OpenCV algorithms
// give either map themselves.
cv::Mat MatchJob::Contexts::match(const MatchOptions& o, const RectifiedPair& rectified, const std::string& pairName)
{
  const bool mirror = o.reference == Reference::Left && o.algorithm == Algorithm::Builtin;
  SteloxContext matcher = mirror && rectifyOn ? mirroredMatcher() : calibrated.context;
  cv::Mat mirroredImages[2];
  if (mirror) {
    cv::flip(rectified.grey[1], mirroredImages[0], 1);
    cv::flip(rectified.grey[0], mirroredImages[1], 1);
    SteloxImage mirroredRight = record(mirroredImages[0]);
    SteloxImage mirroredLeft = record(mirroredImages[1]);
    SteloxMonoStereoPair mirroredPair;
    call(steloxBuildMonoStereoPairFromBuffers(&mirroredRight, &mirroredLeft, &mirroredPair), pairName);
    call(steloxRectify(matcher, &mirroredPair), pairName + ": mirrored pair");
  }
  call(steloxStereo(matcher), pairName + ": matching");
  SteloxImage16 map;
  call(steloxGetImage16(matcher, SteloxImage16TypeDisparity, SteloxCameraReference, &map), "reading the disparities");
  if (!map.data)
    failure("the library gave no disparity image");
  cv::Mat codes = cv::Mat(map.rows, map.cols, CV_16UC1, map.data, map.rowIncrement).clone();
  if (mirror)
    cv::flip(codes, codes, 1);
  return codes;
}

// Disparity d at output (row, col) of the reference image is the right
// image's column col - d for a left-reference map; the library converts
// right-image positions in the calibrated context's camera frame (right lens
// at the origin, metres).
void MatchJob::Contexts::points(const MatchOptions& o, const RectifiedPair& rectified, PairImages& images) const
{
  const bool left = o.reference == Reference::Left;
  const cv::Mat& referenceColour = rectified.colour[left ? 1 : 0];
  const cv::Mat& referenceGrey = rectified.grey[left ? 1 : 0];
  const cv::Mat& codes = images.codes;
  images.depth = cv::Mat(codes.size(), CV_32FC1, cv::Scalar(std::numeric_limits<float>::quiet_NaN()));
  const bool wantPoints = (o.outputs & (kOutputDepth | kOutputCloud)) != 0;
  for (int r = 0; r < codes.rows && wantPoints; ++r) {
    const unsigned short* row = codes.ptr<unsigned short>(r);
    float* depthRow = images.depth.ptr<float>(r);
    for (int c = 0; c < codes.cols; ++c) {
      if (!isValidCode(row[c]))
        continue;
      const float d = row[c] / 16.0f;
      const float column = left ? c - d : static_cast<float>(c);
      float x, y, z;
      if (steloxRCDFloatToXYZ(calibrated.context, static_cast<float>(r), column, d, &x, &y, &z) != SteloxErrorOk ||
          !(z > 0.0f) || !std::isfinite(z))
        continue;
      depthRow[c] = z;
      if (hasTransform &&
          steloxRCDFloatToWorldXYZ(calibrated.context, static_cast<float>(r), column, d, &x, &y, &z) != SteloxErrorOk)
        continue;
      CloudPoint point;
      point.x = x;
      point.y = y;
      point.z = z;
      if (!referenceColour.empty()) {
        const cv::Vec3b bgr = referenceColour.at<cv::Vec3b>(r, c);
        point.red = bgr[2];
        point.green = bgr[1];
        point.blue = bgr[0];
      } else {
        point.red = point.green = point.blue = referenceGrey.at<unsigned char>(r, c);
      }
      images.cloud.push_back(point);
    }
  }
}

SummaryFacts MatchJob::Contexts::summarise(const MatchOptions& o, const PairFiles& files, const cv::Mat& codes) const
{
  SummaryFacts facts;
  facts.pair = files;
  facts.calibration = o.rectified ? "rectified" : o.contextFile;
  facts.configuration = configuration == SteloxCameraConfigurationWide ? "wide" : "narrow";
  facts.reference = o.reference == Reference::Left ? "left" : "right";
  facts.algorithm = algorithmName(o.algorithm);
  facts.rectification = rectifyOn;
  float focal = 0.0f, baseline = 0.0f, centreRow = 0.0f, centreCol = 0.0f;
  steloxGetFocalLength(calibrated.context, &focal);
  steloxGetBaseline(calibrated.context, &baseline);
  steloxGetImageCenter(calibrated.context, &centreRow, &centreCol);
  facts.focalLength = focal;
  facts.baseline = baseline;
  facts.centreRow = centreRow;
  facts.centreCol = centreCol;
  facts.transformFile = o.transformFile;
  for (const auto& [row, value] : settings)
    for (int i = 0; i < row->count; ++i)
      if (row->summaryKeys[i])
        facts.settings.emplace_back(row->summaryKeys[i], SteloxSettings::summaryText(*row, value[i]));
  if (o.algorithm == Algorithm::Builtin) {
    // Invalid codes are 0xFF00 + the rejecting validation's mapping; when
    // two mappings coincide the first validation here counts the pixels.
    const std::pair<const char*, const char*> validations[] = {{"texture", "texture_mapping"},
                                                               {"uniqueness", "unique_mapping"},
                                                               {"back_and_forth", "back_forth_mapping"},
                                                               {"surface", "surface_mapping"},
                                                               {"subpixel", "subpixel_mapping"}};
    long counts[256] = {};
    for (int r = 0; r < codes.rows; ++r)
      for (int c = 0; c < codes.cols; ++c) {
        const unsigned short code = codes.at<unsigned short>(r, c);
        if (code >= 0xFF00)
          ++counts[code & 0xFF];
      }
    for (const auto& [name, key] : validations) {
      const auto mapping = static_cast<unsigned char>(valueOf(settings, key)[0]);
      facts.rejected.emplace_back(name, counts[mapping]);
      counts[mapping] = 0;
    }
  }
  return facts;
}

void MatchJob::check()
{
  if (!m_options.contextFile.empty())
    requireFile(m_options.contextFile, "calibration file");
  if (!m_options.transformFile.empty()) {
    requireFile(m_options.transformFile, "transform file");
    SteloxTransform transform;
    if (steloxGetTransformFromFile(m_options.transformFile.c_str(), &transform) != SteloxErrorOk)
      failure(m_options.transformFile + ": not a transform file (six lines Rx Ry Rz Tx Ty Tz)");
  }
  // A probe context of the calibration's size (480 x 640 for rectified
  // images) takes every setting.
  int rows = 480, cols = 640;
  ContextHandle probe;
  if (!m_options.rectified) {
    const SteloxError error = steloxGetDefaultContextFromFile(&probe.context, m_options.contextFile.c_str());
    if (error != SteloxErrorOk)
      failure(m_options.contextFile + ": cannot load the calibration (" + steloxErrorToString(error) + ")");
    int calibratedRows = 0, calibratedCols = 0;
    if (steloxGetResolution(probe.context, &calibratedRows, &calibratedCols) == SteloxErrorOk && calibratedRows > 0) {
      rows = calibratedRows;
      cols = calibratedCols;
    }
  }
  bool rectifyOn = true;
  int outRows = 0, outCols = 0;
  prepareCalibrated(m_options, probe, rows, cols, false, rectifyOn, outRows, outCols);
}

MatchReport MatchJob::run(const PairFiles& files, const std::string& outputDir, const std::atomic<bool>* cancel)
{
  try {
    const MatchOptions& o = m_options;
    Contexts& k = *m_contexts;
    MatchReport report;
    const Clock::time_point start = Clock::now();

    Clock::time_point stage = Clock::now();
    LoadedPair pair = loadPair(files);
    report.inputRows = pair.grey[0].rows;
    report.inputCols = pair.grey[0].cols;
    report.times.load = millisecondsSince(stage);
    checkCancel(cancel);

    stage = Clock::now();
    k.setUp(o, report.inputRows, report.inputCols);
    report.outputRows = k.outputRows;
    report.outputCols = k.outputCols;
    const std::string pairName = files.right.empty() ? files.left : files.left + ", " + files.right;
    const RectifiedPair rectified = k.rectify(o, pair, pairName);
    report.times.rectify = millisecondsSince(stage);
    checkCancel(cancel);

    stage = Clock::now();
    PairImages images;
    images.codes = k.match(o, rectified, pairName);
    report.times.stereo = millisecondsSince(stage);
    checkCancel(cancel);

    stage = Clock::now();
    k.points(o, rectified, images);
    report.times.points = millisecondsSince(stage);
    checkCancel(cancel);

    images.rectifiedLeft = rectified.colour[1].empty() ? rectified.grey[1] : rectified.colour[1];
    images.rectifiedRight = rectified.colour[0].empty() ? rectified.grey[0] : rectified.colour[0];
    const SteloxSettings::Value& range = valueOf(k.settings, "disparity_range");
    images.minDisparity = static_cast<int>(range[0]);
    images.maxDisparity = static_cast<int>(range[1]);
    report.validPixels = cv::countNonZero(validMask(images.codes));
    report.validDensity = images.codes.total() ? static_cast<double>(report.validPixels) / images.codes.total() : 0.0;
    report.cloudPoints = static_cast<long>(images.cloud.size());
    writeOutputs(outputDir, o.outputs, images, k.summarise(o, files, images.codes), report, start, cancel);
    return report;
  } catch (const MatchError&) {
    throw;
  } catch (const std::bad_alloc&) {
    failure(files.left + ": out of memory");
  } catch (const std::exception& error) {
    failure(files.left + ": " + error.what());
  }
}

}  // namespace SteloxCli
