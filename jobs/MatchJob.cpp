#include "MatchJob.h"

#include "MatchOutputs.h"

#include "CalibrationWriter.h"
#include "RectifiedCalibration.h"
#include "calibration/ConfigFile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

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

// A setting from the command line that the library may refuse; `allowed`
// (when given) says what the setting takes.
void setting(SteloxError error, const std::string& option, const std::string& allowed = {})
{
  if (error != SteloxErrorOk)
    usageError(option + ": refused (" + steloxErrorToString(error) + ")" + (allowed.empty() ? "" : "; " + allowed));
}

// A row's help on one line: what its values may be.
std::string allowedValues(const SteloxSettings::Setting& row)
{
  std::string help = row.help ? row.help : "";
  std::replace(help.begin(), help.end(), '\n', ' ');
  return help;
}

std::string number(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The raw pair as the library takes it: [0] right lens, [1] left lens; both
// 8-bit grey (CV_8UC1) or both blue-green-red-fourth-byte colour (CV_8UC4),
// packed. Colour reaches the library as colour, so that its own conversion
// makes the grey images it matches, as it does for the Python module.
struct LoadedPair {
  cv::Mat image[2];
  bool colour = false;
};

// A run names each kind of warning once, for the first file that meets it.
void addWarning(std::vector<MatchWarning>& warnings, MatchWarning warning)
{
  if (std::none_of(warnings.begin(), warnings.end(), [&](const MatchWarning& w) { return w.kind == warning.kind; }))
    warnings.push_back(std::move(warning));
}

// Any depth OpenCV reads, as 8 bits per channel; 16-bit samples holding
// `bits` significant bits (their top bit is bit bits - 1) are scaled by
// 2^(8 - bits), rounded.
cv::Mat eightBits(const cv::Mat& image, int bits)
{
  cv::Mat eight = image;
  if (image.depth() == CV_16U)
    image.convertTo(eight, CV_8U, std::ldexp(1.0, 8 - bits));
  else if (image.depth() != CV_8U)
    image.convertTo(eight, CV_8U);
  return eight;
}

// The significant bits of a PNG file's colour samples (alpha aside) from its
// sBIT chunk, or 0: not a PNG file, or no such chunk before the image data.
int pngSignificantBits(const std::string& path)
{
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  unsigned char bytes[8];
  if (std::fread(bytes, 1, 8, file) != 8 || std::memcmp(bytes, kSignature, 8) != 0)
    return 0;
  int colourType = -1;
  // Chunks: 4-byte big-endian length, 4-byte type, data, 4-byte checksum.
  while (std::fread(bytes, 1, 8, file) == 8) {
    const unsigned long length =
        (static_cast<unsigned long>(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    const std::string type(reinterpret_cast<const char*>(bytes + 4), 4);
    if (type == "IDAT" || length > 1u << 20)
      return 0;
    std::vector<unsigned char> data(length);
    if (std::fread(data.data(), 1, length, file) != length || std::fseek(file, 4, SEEK_CUR) != 0)
      return 0;
    if (type == "IHDR" && length >= 10)
      colourType = data[9];
    if (type == "sBIT" && !data.empty()) {
      // Grey and alpha (4) or colour and alpha (6) end with the alpha bits.
      const std::size_t colours = colourType == 4 || colourType == 6 ? data.size() - 1 : data.size();
      return *std::max_element(data.begin(), data.begin() + std::max<std::size_t>(1, colours));
    }
  }
  return 0;
}

// The significant bits of a decoded 16-bit image: the file's own statement
// (sBIT) unless the samples exceed it (PNG writers scale samples to the
// container and keep the camera's bits there), else the --bits option, else
// 16, with a warning when the samples leave the top two bits unused.
int significantBits(const std::string& path, const cv::Mat& image, const std::optional<int>& option,
                    std::vector<MatchWarning>& warnings)
{
  if (image.depth() != CV_16U)
    return 8;
  double largest = 0.0;
  cv::minMaxLoc(image.reshape(1), nullptr, &largest);
  const int used = largest >= 1.0 ? static_cast<int>(std::floor(std::log2(largest))) + 1 : 1;
  const int stated = pngSignificantBits(path);
  if (stated >= 1 && stated <= 16)
    return used <= stated ? stated : 16;
  if (option)
    return *option;
  if (used <= 14)
    addWarning(warnings, {"unused-bits", path + ": 16-bit samples up to " + std::to_string(static_cast<long>(largest)) +
                                             " use " + std::to_string(used) +
                                             " of 16 bits; read as 16-bit data (give "
                                             "--bits " +
                                             std::to_string(used) + " for " + std::to_string(used) + "-bit data)"});
  return 16;
}

// 8-bit grey or colour as the library's 4-byte colour pixels.
cv::Mat toColourPixels(const cv::Mat& image)
{
  cv::Mat colour;
  if (image.channels() == 1)
    cv::cvtColor(image, colour, cv::COLOR_GRAY2BGRA);
  else if (image.channels() == 3)
    cv::cvtColor(image, colour, cv::COLOR_BGR2BGRA);
  else
    colour = image.clone();
  return colour;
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

std::string sizeText(int rows, int cols)
{
  return std::to_string(cols) + "x" + std::to_string(rows);
}

std::string sizeText(const cv::Mat& image)
{
  return sizeText(image.rows, image.cols);
}

// The raw images a calibration file is for: its calibrated sensor region
// (rows x cols at an offset) inside a sensor of its own size. Without a
// region the library warps the whole image, whatever its size.
struct CalibratedPart {
  int rows = 0, cols = 0;
  int offsetRow = 0, offsetCol = 0;
  int sensorRows = 0, sensorCols = 0;  // 0 x 0 when the file names no sensor size
};

std::optional<CalibratedPart> readCalibratedPart(const std::string& contextFile,
                                                 SteloxCameraConfiguration configuration)
{
  ConfigFile file;
  file.load(contextFile);
  const bool wide = configuration == SteloxCameraConfigurationWide;
  for (int c = 0; c < file.getNumberOfConfigurations(); ++c) {
    const auto header = file.getConfigSection(c)->getHeader();
    if ((header->getBaseline() > SteloxRig::CalibrationWriter::kNarrowBaselineLimit) != wide)
      continue;
    if (!header->exist("m_iCalibratedSensorRoiRows"))
      return std::nullopt;
    CalibratedPart part;
    part.rows = header->getCalibratedSensorRoiRows();
    part.cols = header->getCalibratedSensorRoiCols();
    part.offsetRow = header->getCalibratedSensorRoiOffsetRow();
    part.offsetCol = header->getCalibratedSensorRoiOffsetCol();
    if (header->exist("m_iSensorRows")) {
      part.sensorRows = header->getSensorRowsResolution();
      part.sensorCols = header->getSensorColsResolution();
    }
    return part;
  }
  return std::nullopt;
}

LoadedPair loadPair(const PairFiles& files, const std::optional<int>& bitsOption, std::vector<MatchWarning>& warnings)
{
  LoadedPair pair;
  if (files.right.empty()) {
    const cv::Mat whole = readImage(files.left);
    const int bits = significantBits(files.left, whole, bitsOption, warnings);
    const int half = whole.cols / 2;
    if (half < 2)
      failure(files.left + ": too narrow for a side-by-side pair (" + sizeText(whole) + ")");
    if (whole.cols % 2 != 0)
      warnings.push_back({"odd-side-by-side", files.left + ": a side-by-side file of odd width (" + sizeText(whole) +
                                                  "): its last column is dropped, each image is " +
                                                  std::to_string(half) + " columns wide"});
    // The left half is the right lens's image, as the camera packs them.
    for (int lens = 0; lens < 2; ++lens)
      pair.image[lens] = eightBits(whole(cv::Rect(lens * half, 0, half, whole.rows)), bits);
  } else {
    const cv::Mat left = readImage(files.left);
    const cv::Mat right = readImage(files.right);
    if (left.size() != right.size())
      failure(files.left + ", " + files.right + ": the images differ in size (" + sizeText(left) + " and " +
              sizeText(right) + ")");
    const int leftBits = significantBits(files.left, left, bitsOption, warnings);
    pair.image[0] = eightBits(right, significantBits(files.right, right, bitsOption, warnings));
    pair.image[1] = eightBits(left, leftBits);
  }
  // A colour file makes the pair colour; a grey partner becomes grey colour
  // pixels, which the library's conversion gives back unchanged.
  pair.colour = pair.image[0].channels() > 1 || pair.image[1].channels() > 1;
  for (cv::Mat& image : pair.image) {
    if (pair.colour)
      image = toColourPixels(image);
    else if (!image.isContinuous())
      image = image.clone();
  }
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

SteloxError colourRectifyForEveryMatcher(SteloxContext context, SteloxColorStereoPair& pair)
{
  SteloxStereoAlgorithm algorithm = SteloxStereoAlgorithmCorrelation;
  if (const SteloxError error = steloxGetStereoAlgorithm(context, &algorithm))
    return error;
  if (algorithm == SteloxStereoAlgorithmCorrelation)
    return steloxColorRectify(context, &pair);
  if (const SteloxError error = steloxSetStereoAlgorithm(context, SteloxStereoAlgorithmCorrelation))
    return error;
  const SteloxError result = steloxColorRectify(context, &pair);
  const SteloxError restored = steloxSetStereoAlgorithm(context, algorithm);
  return result != SteloxErrorOk ? result : restored;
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

// Raw images of another size than the calibration's would be cut to its
// region from their top-left corner without a word (or refused as outside
// it when smaller): images of the region's size are taken as they are,
// images of the sensor's size around an offset region with a warning naming
// the part used, any other size is refused naming both sizes.
void checkCalibratedSize(const std::optional<CalibratedPart>& part, const std::string& contextFile,
                         const std::string& pairName, int rows, int cols, std::vector<MatchWarning>& warnings)
{
  if (!part || (rows == part->rows && cols == part->cols && part->offsetRow == 0 && part->offsetCol == 0))
    return;
  const bool wholeSensor = rows == part->sensorRows && cols == part->sensorCols &&
                           part->offsetRow + part->rows <= rows && part->offsetCol + part->cols <= cols;
  const std::string region = sizeText(part->rows, part->cols) + " at column " + std::to_string(part->offsetCol) +
                             ", row " + std::to_string(part->offsetRow);
  if (wholeSensor) {
    warnings.push_back({"sensor-part", pairName + ": using the part " + region + " of the " + sizeText(rows, cols) +
                                           " images that " + contextFile + " is calibrated for"});
    return;
  }
  std::string calibrated = sizeText(part->rows, part->cols);
  if (part->sensorRows > 0 && (part->sensorRows != part->rows || part->sensorCols != part->cols))
    calibrated += " (the part " + region + " of a " + sizeText(part->sensorRows, part->sensorCols) + " sensor)";
  failure(pairName + ": the images are " + sizeText(rows, cols) + " but " + contextFile + " is calibrated for " +
          calibrated);
}

// MAX of the range --rectified pairs get without --disparity: a quarter of
// the output width, rounded up to a multiple of 16.
int rectifiedDisparityCount(int outCols)
{
  return std::max(16, (outCols / 4 + 15) / 16 * 16);
}

// Pixels matched within 2 px of the top of the searched range (MAX is not
// searched): a share of 1 % or more means nearer surfaces than the range
// reaches (the built-in matcher rejects most of them at its sub-pixel step,
// the OpenCV matchers pile them up at the top).
void warnAtTopOfRange(const cv::Mat& codes, int minimum, int maximum, std::vector<MatchWarning>& warnings)
{
  const int top = (maximum - 2) * 16;
  long near = 0;
  for (int r = 0; r < codes.rows; ++r) {
    const unsigned short* row = codes.ptr<unsigned short>(r);
    for (int c = 0; c < codes.cols; ++c)
      near += isValidCode(row[c]) && row[c] >= top ? 1 : 0;
  }
  const double share = codes.total() ? static_cast<double>(near) / codes.total() : 0.0;
  if (share < 0.01)
    return;
  char text[240];
  std::snprintf(text, sizeof text,
                "%.1f %% of the pixels matched within 2 px of the top of the searched range %d..%d (MAX is not "
                "searched): nearer surfaces are cut off; give a larger MAX with --disparity",
                100.0 * share, minimum, maximum);
  addWarning(warnings, {"top-of-range", text});
}

// Why the library refuses a disparity range, as the MAX it takes with this
// MIN: found by asking it (the range is put back), since the narrow
// configuration keeps MAX within the output width less the stereo mask and
// the library has a ceiling of its own.
std::string allowedMaximum(SteloxContext c, int minimum, int outCols)
{
  int keptMinimum = 0, keptMaximum = 0;
  call(steloxGetDisparity(c, &keptMinimum, &keptMaximum), "reading the disparity range");
  long long taken = minimum, refused = static_cast<long long>(minimum) + 8192;
  while (refused - taken > 1) {
    const long long middle = (taken + refused) / 2;
    if (steloxSetDisparity(c, minimum, static_cast<int>(middle - minimum)) == SteloxErrorOk)
      taken = middle;
    else
      refused = middle;
  }
  call(steloxSetDisparity(c, keptMinimum, keptMaximum - keptMinimum), "restoring the disparity range");
  if (taken == minimum)
    return "no MAX is taken with MIN " + std::to_string(minimum);
  std::string text = "with MIN " + std::to_string(minimum) + " MAX can be " + std::to_string(minimum + 1) + " to " +
                     std::to_string(taken);
  SteloxCameraConfiguration configuration = SteloxCameraConfigurationNarrow;
  int mask = 0;
  if (steloxGetCameraConfiguration(c, &configuration) == SteloxErrorOk &&
      configuration == SteloxCameraConfigurationNarrow && steloxGetStereoMask(c, &mask) == SteloxErrorOk &&
      taken == outCols - mask)
    text += " (the narrow configuration keeps MAX within the output width " + std::to_string(outCols) +
            " less the stereo mask " + std::to_string(mask) + ")";
  return text;
}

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

  // Rectified images bring no calibration to take settings from: they get
  // the recommended setting, and a range from MIN 0 to a quarter of the
  // output width; single options override both.
  if (o.recommended || o.rectified)
    call(steloxSetRecommendedStereoSettings(c), "--recommended");
  if (o.dense)
    call(steloxSetRecommendedDenseStereoSettings(c), "--dense");
  if (o.rectified && o.settings.find("disparity_range") == o.settings.end())
    call(steloxSetDisparity(c, 0, rectifiedDisparityCount(outCols)), "setting the disparity range");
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
    else if (row == disparityRow && error != SteloxErrorOk)
      usageError(optionText(*row, value) + ": refused (" + steloxErrorToString(error) + "); " +
                 allowedMaximum(c, static_cast<int>(value[0]), outCols));
    else
      setting(error, optionText(*row, value), allowedValues(*row));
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
  std::optional<CalibratedPart> calibratedPart;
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
  if (o.bits && (*o.bits < 1 || *o.bits > 16))
    usageError("--bits: expected 1 to 16, got " + std::to_string(*o.bits));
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
  if (!o.rectified)
    calibratedPart = readCalibratedPart(o.contextFile, configuration);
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

// The library rectifies colour pairs in colour and makes their grey images
// itself, as it does for Python's Context.
RectifiedPair MatchJob::Contexts::rectify(const MatchOptions& o, LoadedPair& pair, const std::string& pairName)
{
  SteloxContext c = calibrated.context;
  RectifiedPair out;
  const SteloxCamera cameras[2] = {SteloxCameraRight, SteloxCameraLeft};
  if (pair.colour) {
    SteloxColorImage raw[2];
    for (int lens = 0; lens < 2; ++lens) {
      cv::Mat& image = pair.image[lens];
      raw[lens] = SteloxColorImage{image.rows, image.cols, static_cast<int32_t>(image.step[0]),
                                   reinterpret_cast<SteloxColorPixel*>(image.data)};
    }
    SteloxColorStereoPair colourPair;
    call(steloxBuildColorStereoPairFromBuffers(&raw[0], &raw[1], &colourPair), pairName);
    call(colourRectifyForEveryMatcher(c, colourPair), pairName + ": rectification");
    if (o.outputs & (kOutputRectified | kOutputCloud))
      for (int lens = 0; lens < 2; ++lens) {
        SteloxColorImage window;
        call(steloxGetColorImage(c, SteloxColorImageTypeRectified, cameras[lens], &window),
             "reading a rectified colour image");
        if (!window.data)
          failure("the library gave no rectified colour image");
        const cv::Mat view(window.rows, window.cols, CV_8UC4, window.data, window.rowIncrement);
        cv::cvtColor(view, out.colour[lens], cv::COLOR_BGRA2BGR);
      }
  } else {
    SteloxImage rawRight = record(pair.image[0]);
    SteloxImage rawLeft = record(pair.image[1]);
    SteloxMonoStereoPair monoPair;
    call(steloxBuildMonoStereoPairFromBuffers(&rawRight, &rawLeft, &monoPair), pairName);
    call(steloxRectify(c, &monoPair), pairName + ": rectification");
  }
  for (int lens = 0; lens < 2; ++lens) {
    SteloxImage image;
    call(steloxGetImage(c, SteloxImageTypeRectified, cameras[lens], &image), "reading a rectified image");
    out.grey[lens] = copyWindow(image);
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
  if (wantPoints)
    images.cloud.reserve(static_cast<std::size_t>(cv::countNonZero(validMask(codes))));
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
    LoadedPair pair = loadPair(files, o.bits, report.warnings);
    report.inputRows = pair.image[0].rows;
    report.inputCols = pair.image[0].cols;
    if (o.rectified && !(o.baseline >= SteloxRig::CalibrationWriter::kPlausibleBaselineMin &&
                         o.baseline <= SteloxRig::CalibrationWriter::kPlausibleBaselineMax))
      report.warnings.push_back(
          {"implausible-baseline", "--rectified: baseline " + number(o.baseline) + " m is outside " +
                                       number(SteloxRig::CalibrationWriter::kPlausibleBaselineMin) + " to " +
                                       number(SteloxRig::CalibrationWriter::kPlausibleBaselineMax) +
                                       " m; is it in metres (0.1 for 100 mm)?"});
    report.times.load = millisecondsSince(stage);
    checkCancel(cancel);

    stage = Clock::now();
    k.setUp(o, report.inputRows, report.inputCols);
    report.outputRows = k.outputRows;
    report.outputCols = k.outputCols;
    const std::string pairName = files.right.empty() ? files.left : files.left + ", " + files.right;
    if (!o.rectified)
      checkCalibratedSize(k.calibratedPart, o.contextFile, pairName, report.inputRows, report.inputCols,
                          report.warnings);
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
    warnAtTopOfRange(images.codes, images.minDisparity, images.maxDisparity, report.warnings);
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
