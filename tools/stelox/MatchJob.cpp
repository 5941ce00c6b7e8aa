/*
 * Turns one stereo pair, as image files, into disparity, depth, point-cloud and summary files
 * through the stelox library and OpenCV. MatchJob's constructor checks that the options agree.
 * check() loads a probe context and applies every setting before any image is read. run() loads
 * the pair and scales it to 8 bits, then prepares the calibrated context or reuses it for that
 * input size, rectifies in grey or colour, and matches. When the built-in matcher must give a
 * left-reference map, the matching goes through a mirrored-pair context. run() then converts valid
 * disparities to depth and coloured points and passes the results to writeOutputs. The Contexts
 * record carries the library contexts and their read-back settings from one run call to the next.
 * Errors leave as MatchError of kind Usage, Failure or Interrupted.
 */
#include "MatchJob.h"

#include "MatchOutputs.h"

#include "CalibrationWriter.h"
#include "RigModel.h"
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

namespace SteloxCli {

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed wall time in milliseconds on the steady clock, used for each stage's entry in
// report.times.
double millisecondsSince(Clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Usage errors map to exit code 2 through exitCode, and failures (the next helper) map to 1.
[[noreturn]] void usageError(const std::string& message)
{
  throw MatchError(MatchError::Kind::Usage, message);
}
[[noreturn]] void failure(const std::string& message)
{
  throw MatchError(MatchError::Kind::Failure, message);
}

// A null cancel means the job cannot be interrupted. The flag is read only between stages, so an
// interrupt takes effect at the next stage boundary, not inside a library call.
void checkCancel(const std::atomic<bool>* cancel)
{
  if (cancel && cancel->load())
    throw MatchError(MatchError::Kind::Interrupted, "interrupted");
}

// A named input must exist and be a file; a missing one is an argument error.
void requireFile(const std::string& path, const std::string& what)
{
  // A path stat cannot reach is reported as a usage error, like any other missing named file.
  // Folders are refused, and other kinds of entry pass on to the reader.
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    usageError(path + ": no such " + what);
  if (S_ISDIR(info.st_mode))
    usageError(path + ": is a folder, not " + what);
}

// Owns one library context and destroys it on reset or at scope end. Copying is deleted so that a
// context is never destroyed twice.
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
  // A refused library call is a failure (exit 1), with the library's error text after the
  // description of what was being done.
  if (error != SteloxErrorOk)
    failure(what + ": " + steloxErrorToString(error));
}

// A setting from the command line that the library may refuse.
void setting(SteloxError error, const std::string& option)
{
  // A value the user gave that the library refuses is a usage error (exit 2), as kExitCodesHelp
  // states.
  if (error != SteloxErrorOk)
    usageError(option + ": refused (" + steloxErrorToString(error) + ")");
}

// Formats with %g, six significant digits: 0.1 gives "0.1" and 1234567 gives "1.23457e+06". It is
// used in messages and for the summary's setting values, ints included.
std::string number(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The identity lens warps are the same functions of normalised coordinates
// for every image size, so they are fitted once, on a small ideal rig, and
// written for every size.
const std::array<SteloxRig::LensWarps, SteloxRig::kRigLensCount>& identityWarps()
{
  // A function-local static is built once, on first use, and C++ makes that first initialisation
  // safe under concurrent calls. A 16 x 16 rig with focal length 16 keeps the fit cheap.
  static const auto warps = [] {
    SteloxRig::IdealRigParameters small;
    small.rows = 16;
    small.cols = 16;
    small.focalLength = 16.0;
    const SteloxRig::RigModel rig = SteloxRig::RigModel::ideal(small);
    std::array<SteloxRig::LensWarps, SteloxRig::kRigLensCount> fitted;
    // The loop fits one warp set per lens, indexed by the RigLens value from 0 to kRigLensCount -
    // 1.
    for (int lens = 0; lens < SteloxRig::kRigLensCount; ++lens)
      fitted[lens] = SteloxRig::LensWarpFit::fit(rig, static_cast<SteloxRig::RigLens>(lens));
    return fitted;
  }();
  return warps;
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
  // A later warning of a kind already present is dropped. Warnings pushed directly onto the vector
  // elsewhere in this file bypass this rule.
  if (std::none_of(warnings.begin(), warnings.end(), [&](const MatchWarning& w) { return w.kind == warning.kind; }))
    warnings.push_back(std::move(warning));
}

// Any depth OpenCV reads, as 8 bits per channel; 16-bit samples holding
// `bits` significant bits (their top bit is bit bits - 1) are scaled by
// 2^(8 - bits), rounded.
cv::Mat eightBits(const cv::Mat& image, int bits)
{
  // 8-bit input is returned as the same header, with no copy. For 16-bit input with bits 12, the
  // scale is 1/16, so 4095 gives 255.9, which rounds and saturates to 255. With bits 16 the scale
  // is 1/256. Any other depth converts at scale 1 and saturates to 0 to 255.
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
  // An unopenable file gives 0, the same as "no statement", so the caller falls back to the --bits
  // option.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return 0;
  // The file is closed on every return path.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  unsigned char bytes[8];
  if (std::fread(bytes, 1, 8, file) != 8 || std::memcmp(bytes, kSignature, 8) != 0)
    return 0;
  int colourType = -1;
  // Chunks: 4-byte big-endian length, 4-byte type, data, 4-byte checksum.
  while (std::fread(bytes, 1, 8, file) == 8) {
    // Each chunk header is read as a big-endian 32-bit length followed by the 4-byte type.
    const unsigned long length =
        (static_cast<unsigned long>(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    const std::string type(reinterpret_cast<const char*>(bytes + 4), 4);
    // The search stops at the first IDAT chunk, since sBIT must come before the image data. Chunks
    // over 1 MiB also end it, which bounds the allocation below.
    if (type == "IDAT" || length > 1u << 20)
      return 0;
    std::vector<unsigned char> data(length);
    // Each chunk's 4-byte checksum is skipped, not verified. A short read ends the search with 0.
    if (std::fread(data.data(), 1, length, file) != length || std::fseek(file, 4, SEEK_CUR) != 0)
      return 0;
    // In IHDR, byte 9 is the colour type, after the 4-byte width, the 4-byte height and the 1-byte
    // bit depth. The test needs `length >= 10` for that byte to exist.
    if (type == "IHDR" && length >= 10)
      colourType = data[9];
    if (type == "sBIT" && !data.empty()) {
      // Grey and alpha (4) or colour and alpha (6) end with the alpha bits.
      const std::size_t colours = colourType == 4 || colourType == 6 ? data.size() - 1 : data.size();
      // At least the first byte is always examined, even when excluding alpha leaves no colour
      // bytes.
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
  // Non-16-bit images report 8 bits, which eightBits does not use for them.
  if (image.depth() != CV_16U)
    return 8;
  double largest = 0.0;
  // reshape(1) lets minMaxLoc see every channel's samples as one plane, giving the largest sample
  // of any channel.
  cv::minMaxLoc(image.reshape(1), nullptr, &largest);
  // `used` is the bit length of the largest sample. 4095 gives floor(11.99) + 1 = 12, 4096 gives
  // 13, and 0 counts as 1.
  const int used = largest >= 1.0 ? static_cast<int>(std::floor(std::log2(largest))) + 1 : 1;
  const int stated = pngSignificantBits(path);
  // A statement from 1 to 16 is used unless the samples exceed it. sBIT 12 with a largest sample
  // of 65280 (16 bits used) is read as 16-bit data.
  if (stated >= 1 && stated <= 16)
    return used <= stated ? stated : 16;
  if (option)
    return *option;
  // The warning comes only when at least the top two bits are empty. A largest sample of 4095
  // gives "use 12 of 16 bits" and suggests --bits 12.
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
  // One-channel and three-channel images become BGRA. Any other channel count is copied unchanged.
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
  // requireFile runs first, so a missing image is a usage error rather than a decode failure.
  requireFile(path, "image file");
  cv::Mat image;
  // A decoder exception is treated like an empty result: the image is reported as unreadable.
  try {
    image = cv::imread(path, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    image.release();
  }
  // Only two-dimensional images are taken.
  if (image.empty() || image.dims != 2)
    failure(path + ": cannot read the image (not an image file OpenCV can decode, or damaged)");
  return image;
}

// Sizes are written as columns x rows, like the --size option: "640x480".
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
  // The calibrated region is rows x cols, with its top-left corner at (offsetRow, offsetCol) of
  // the sensor.
  int rows = 0, cols = 0;
  int offsetRow = 0, offsetCol = 0;
  int sensorRows = 0, sensorCols = 0;  // 0 x 0 when the file names no sensor size
};

std::optional<CalibratedPart> calibratedPart(const std::string& contextFile, SteloxCameraConfiguration configuration)
{
  // Configurations are matched to the requested one by baseline: a baseline above
  // kNarrowBaselineLimit counts as wide. The first matching configuration decides. If it names no
  // region, the result is nullopt and the input size goes unchecked.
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
    // The sensor size is optional in the file. Without it, checkCalibratedSize can never accept
    // whole-sensor images.
    if (header->exist("m_iSensorRows")) {
      part.sensorRows = header->getSensorRowsResolution();
      part.sensorCols = header->getSensorColsResolution();
    }
    return part;
  }
  return std::nullopt;
}

// An empty right path means one side-by-side file. Otherwise the two files are read and must be
// the same size.
LoadedPair loadPair(const PairFiles& files, const std::optional<int>& bitsOption, std::vector<MatchWarning>& warnings)
{
  LoadedPair pair;
  if (files.right.empty()) {
    const cv::Mat whole = readImage(files.left);
    const int bits = significantBits(files.left, whole, bitsOption, warnings);
    // For an odd width the last column is dropped: 1281 columns give two 640-column halves, and
    // column 1280 is unused. Widths under 4 leave a half narrower than 2 and are refused.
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
    // The left file's bits are worked out before the right file's, so the left file is the one
    // named when both draw the same kind of warning.
    const int leftBits = significantBits(files.left, left, bitsOption, warnings);
    pair.image[0] = eightBits(right, significantBits(files.right, right, bitsOption, warnings));
    pair.image[1] = eightBits(left, leftBits);
  }
  // A colour file makes the pair colour; a grey partner becomes grey colour
  // pixels, which the library's conversion gives back unchanged.
  pair.colour = pair.image[0].channels() > 1 || pair.image[1].channels() > 1;
  // Grey images are cloned when not continuous, because the halves of a side-by-side file are
  // views into the whole image and LoadedPair promises packed buffers.
  for (cv::Mat& image : pair.image) {
    if (pair.colour)
      image = toColourPixels(image);
    else if (!image.isContinuous())
      image = image.clone();
  }
  return pair;
}

// Wraps a Mat's pixels without copying them, so the Mat must outlive every library use of the
// record. The row increment is the Mat's step in bytes.
SteloxImage record(cv::Mat& grey)
{
  return SteloxImage{grey.rows, grey.cols, static_cast<int32_t>(grey.step[0]), grey.data};
}

// The clone owns its pixels, independent of the library's buffer, and is always continuous.
cv::Mat copyWindow(const SteloxImage& image)
{
  if (!image.data)
    failure("the library gave no rectified image");
  return cv::Mat(image.rows, image.cols, CV_8UC1, image.data, image.rowIncrement).clone();
}

// The stereo settings a context ends up with: reported in the summary and
// handed on to the context that matches the mirrored pair.
struct StereoSettings {
  int edgeCorrelation = 0;
  int edgeMask = 0;
  SteloxEdgePrefilter edgePrefilter = SteloxEdgePrefilterBandPass;
  int stereoMask = 0;
  int minDisparity = 0;
  int maxDisparity = 0;
  int textureValidation = 0;
  float textureThreshold = 0.0f;
  unsigned char textureMapping = 0;
  int backForthValidation = 0;
  unsigned char backForthMapping = 0;
  int uniqueValidation = 0;
  float uniqueThreshold = 0.0f;
  unsigned char uniqueMapping = 0;
  unsigned char subpixelMapping = 0;
  int surfaceValidation = 0;
  int surfaceSize = 0;
  float surfaceDifference = 0.0f;
  unsigned char surfaceMapping = 0;
};

StereoSettings readSettings(SteloxContext c)
{
  StereoSettings s;
  const std::string what = "reading the stereo settings";
  // Every getter must succeed, or the job fails while reading the settings.
  call(steloxGetEdgeCorrelation(c, &s.edgeCorrelation), what);
  call(steloxGetEdgeMask(c, &s.edgeMask), what);
  call(steloxGetEdgePrefilter(c, &s.edgePrefilter), what);
  call(steloxGetStereoMask(c, &s.stereoMask), what);
  call(steloxGetDisparity(c, &s.minDisparity, &s.maxDisparity), what);
  call(steloxGetTextureValidation(c, &s.textureValidation), what);
  call(steloxGetTextureValidationThreshold(c, &s.textureThreshold), what);
  call(steloxGetTextureValidationMapping(c, &s.textureMapping), what);
  call(steloxGetBackForthValidation(c, &s.backForthValidation), what);
  call(steloxGetBackForthValidationMapping(c, &s.backForthMapping), what);
  call(steloxGetUniqueValidation(c, &s.uniqueValidation), what);
  call(steloxGetUniqueValidationThreshold(c, &s.uniqueThreshold), what);
  call(steloxGetUniqueValidationMapping(c, &s.uniqueMapping), what);
  call(steloxGetSubpixelValidationMapping(c, &s.subpixelMapping), what);
  call(steloxGetSurfaceValidation(c, &s.surfaceValidation), what);
  call(steloxGetSurfaceValidationSize(c, &s.surfaceSize), what);
  call(steloxGetSurfaceValidationDifference(c, &s.surfaceDifference), what);
  call(steloxGetSurfaceValidationMapping(c, &s.surfaceMapping), what);
  return s;
}

void applySettings(SteloxContext c, const StereoSettings& s)
{
  const std::string what = "configuring the mirrored-pair matcher";
  call(steloxSetEdgeCorrelation(c, s.edgeCorrelation), what);
  call(steloxSetEdgeMask(c, s.edgeMask), what);
  call(steloxSetEdgePrefilter(c, s.edgePrefilter), what);
  call(steloxSetAnyStereoMask(c, s.stereoMask), what);
  // The getter returns MIN and MAX, but the setter takes MIN and a count: MIN 0 and MAX 64 become
  // a count of 64.
  call(steloxSetDisparity(c, s.minDisparity, s.maxDisparity - s.minDisparity), what);
  call(steloxSetTextureValidation(c, s.textureValidation), what);
  call(steloxSetTextureValidationThreshold(c, s.textureThreshold), what);
  call(steloxSetTextureValidationMapping(c, s.textureMapping), what);
  call(steloxSetBackForthValidation(c, s.backForthValidation), what);
  call(steloxSetBackForthValidationMapping(c, s.backForthMapping), what);
  call(steloxSetUniqueValidation(c, s.uniqueValidation), what);
  call(steloxSetUniqueValidationThreshold(c, s.uniqueThreshold), what);
  call(steloxSetUniqueValidationMapping(c, s.uniqueMapping), what);
  call(steloxSetSubpixelValidationMapping(c, s.subpixelMapping), what);
  call(steloxSetSurfaceValidation(c, s.surfaceValidation), what);
  call(steloxSetSurfaceValidationSize(c, s.surfaceSize), what);
  call(steloxSetSurfaceValidationDifference(c, s.surfaceDifference), what);
  call(steloxSetSurfaceValidationMapping(c, s.surfaceMapping), what);
}

// OpenCV's matchers search a positive multiple of 16 disparities.
int openCvCount(int count)
{
  // The count is rounded up to a multiple of 16, with at least 16. A count of 50 gives 64, 64
  // stays 64, and 0 gives 16.
  return std::max(16, (count + 15) / 16 * 16);
}

void loadContext(ContextHandle& handle, const std::string& text, const std::string& origin)
{
  // The old context is destroyed first. If loading fails, the handle is left empty and the job
  // fails naming `origin`.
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
  // Reached only for a value outside the enumerators.
  return "builtin";
}

const char* const kOutputNames = "rectified, disparity, valid, codes, colour, depth, cloud, all";

// The names are separated by commas, and each must match exactly. "depth,cloud" gives kOutputDepth
// | kOutputCloud. Returns 0 when any name is unknown.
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
  // `at <= size` also checks the segment after a final comma, so "depth," or an empty list meets
  // an empty name and gives 0.
  while (at <= list.size()) {
    // find returns npos when no comma is left, and min turns it into the end of the list.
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

// Colour rectification runs with the correlation algorithm selected, and the chosen algorithm is
// set back afterwards. A rectification error is returned in preference to an error from restoring
// the algorithm.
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

// Builds the calibration text of an ideal rig with identity lens warps, for images already
// rectified at rows x cols. The tests use `!(x > 0.0)`, so NaN is refused too. The errors are
// runtime_error, which callers report as failures.
std::string rectifiedCalibrationText(int rows, int cols, double focalLength, double baseline)
{
  if (rows < 2 || cols < 2)
    throw std::runtime_error("an image of " + std::to_string(cols) + "x" + std::to_string(rows) +
                             " pixels is too small for a stereo pair");
  if (!(focalLength > 0.0) || !(baseline > 0.0))
    throw std::runtime_error("the focal length and the baseline must be positive");
  SteloxRig::IdealRigParameters parameters;
  parameters.rows = rows;
  parameters.cols = cols;
  parameters.focalLength = focalLength;
  parameters.baseline = baseline;
  SteloxRig::CalibrationConfiguration configuration;
  configuration.rig = SteloxRig::RigModel::ideal(parameters);
  configuration.warps = identityWarps();
  SteloxRig::CalibrationIdentity identity;
  identity.partId = "rectified";
  SteloxRig::CalibrationWriter writer(identity);
  writer.addConfiguration(configuration);
  return writer.text();
}

// The job's contexts, made on the first pair of an input size and reused
// for the following pairs of that size.
struct MatchJob::Contexts {
  // Rectifies the raw pair, converts disparities to 3D and matches unless
  // the mirrored pair is matched.
  ContextHandle calibrated;
  // inputRows is -1 until a context is fully prepared. run resets it to -1 before preparing, so a
  // throw partway forces a fresh preparation for the next pair.
  int inputRows = -1;
  int inputCols = -1;
  bool rectifyOn = true;
  int outputRows = 0;
  int outputCols = 0;
  SteloxCameraConfiguration configuration = SteloxCameraConfigurationNarrow;
  // calibratedPart is set only with a context file. With --rectified it stays empty, and the size
  // check has nothing to compare.
  std::optional<CalibratedPart> calibratedPart;
  StereoSettings settings;
  // Valid only when hasTransform is set. In that case the calibrated context has this transform,
  // and cloud points are world coordinates.
  SteloxTransform transform{};
  bool hasTransform = false;
  // Matches the mirrored rectified pair for a left-reference map from the
  // built-in matcher: an ideal rig of the output size with rectification
  // off. Not needed when the calibrated context itself copies its input.
  ContextHandle mirrored;
  // mirroredRows and mirroredCols are the output size the mirrored context was made for. They
  // follow the same -1 rule as inputRows.
  int mirroredRows = -1;
  int mirroredCols = -1;
};

MatchJob::MatchJob(MatchOptions options) : m_options(std::move(options)), m_contexts(new Contexts)
{
  const MatchOptions& o = m_options;
  // Exactly one of --rectified and --context must be given. Both, or neither, is a usage error.
  if (o.rectified == !o.contextFile.empty())
    usageError(o.rectified ? "--rectified and --context exclude each other"
                           : "no calibration: give --context FILE or --rectified FOCAL BASELINE");
  if (o.rectified && !(o.focalLength > 0.0))
    usageError("--rectified: the focal length must be positive (pixels), got " + number(o.focalLength));
  if (o.rectified && !(o.baseline > 0.0))
    usageError("--rectified: the baseline must be positive (metres), got " + number(o.baseline));
  // Both sides of the output size must be positive, or both 0 to mean the default.
  if ((o.outputRows > 0) != (o.outputCols > 0) || o.outputRows < 0 || o.outputCols < 0)
    usageError("--size: both sides must be positive");
  if (o.minDisparity.has_value() != o.maxDisparity.has_value())
    usageError("--disparity: give both MIN and MAX");
  // By the test before, MAX is present whenever MIN is. MAX must be strictly above MIN, since the
  // library takes the count MAX - MIN.
  if (o.minDisparity && *o.maxDisparity <= *o.minDisparity)
    usageError("--disparity " + std::to_string(*o.minDisparity) + " " + std::to_string(*o.maxDisparity) +
               ": MAX must be above MIN");
  if (o.bits && (*o.bits < 1 || *o.bits > 16))
    usageError("--bits: expected 1 to 16, got " + std::to_string(*o.bits));
  if (o.minDisparity && *o.minDisparity < 0)
    usageError("--disparity: MIN must not be negative, got " + std::to_string(*o.minDisparity));
}

// Defined here, where Contexts is a complete type.
MatchJob::~MatchJob() = default;

namespace {

// Raw images of another size than the calibration's would be cut to its
// region from their top-left corner without a word (or refused as outside
// it when smaller): images of the region's size are taken as they are,
// images of the sensor's size around an offset region with a warning naming
// the part used, any other size is refused naming both sizes.
void checkCalibratedSize(const std::optional<CalibratedPart>& part, const std::string& contextFile,
                         const std::string& pairName, int rows, int cols, std::vector<MatchWarning>& warnings)
{
  // No region to check, or images exactly the region's size with the region at the sensor's
  // corner, needs no word.
  if (!part || (rows == part->rows && cols == part->cols && part->offsetRow == 0 && part->offsetCol == 0))
    return;
  // Whole-sensor images are accepted only when they match the stated sensor size and contain the
  // region. For a 1280x960 sensor with a 1024x768 region at column 128, row 96: 128 + 1024 <= 1280
  // and 96 + 768 <= 960, so the warning names that part.
  const bool wholeSensor = rows == part->sensorRows && cols == part->sensorCols &&
                           part->offsetRow + part->rows <= rows && part->offsetCol + part->cols <= cols;
  const std::string region = sizeText(part->rows, part->cols) + " at column " + std::to_string(part->offsetCol) +
                             ", row " + std::to_string(part->offsetRow);
  if (wholeSensor) {
    warnings.push_back({"sensor-part", pairName + ": using the part " + region + " of the " + sizeText(rows, cols) +
                                           " images that " + contextFile + " is calibrated for"});
    return;
  }
  // Images of the region's size with a nonzero offset, and any other size, end here as a failure.
  std::string calibrated = sizeText(part->rows, part->cols);
  // The region and sensor appear in parentheses only when the sensor size is known and differs
  // from the region.
  if (part->sensorRows > 0 && (part->sensorRows != part->rows || part->sensorCols != part->cols))
    calibrated += " (the part " + region + " of a " + sizeText(part->sensorRows, part->sensorCols) + " sensor)";
  failure(pairName + ": the images are " + sizeText(rows, cols) + " but " + contextFile + " is calibrated for " +
          calibrated);
}

// Why the library refuses a disparity range, as the MAX it takes with this
// MIN: found by asking it (the range is put back), since the narrow
// configuration keeps MAX within the output width less the stereo mask and
// the library has a ceiling of its own.
std::string allowedMaximum(SteloxContext c, int minimum, int outCols)
{
  // The range in force is saved here and restored after the search.
  int keptMinimum = 0, keptMaximum = 0;
  call(steloxGetDisparity(c, &keptMinimum, &keptMaximum), "reading the disparity range");
  // Binary search for the largest MAX the library accepts with this MIN. `taken` is the largest
  // known to pass (MIN itself standing for none), and `refused` starts 8192 above MIN. For MIN 0,
  // the first middle value tried is 4096.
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
  // The narrow explanation is added only when the limit found equals the output width less the
  // stereo mask. With 640 columns and a mask of 25, that limit is 615.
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
  // For --rectified the calibration is generated at the input size. Otherwise the file is loaded,
  // replacing any earlier context.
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
  // Choosing a configuration the calibration lacks is a usage error.
  if (o.configuration) {
    const SteloxError error = steloxSetCameraConfiguration(c, *o.configuration);
    if (error != SteloxErrorOk)
      usageError(std::string("--configuration ") +
                 (*o.configuration == SteloxCameraConfigurationWide ? "wide" : "narrow") +
                 ": the calibration has no such configuration");
  }
  // The output size comes from --size if given, then from the calibration's own resolution
  // (context files only), then from the input size. If the resolution getter fails or gives no
  // positive size, the input size is used.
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
  // A refused size is a usage error only when the user chose it with --size. A default size the
  // library refuses is a failure that suggests --size.
  if (resolution != SteloxErrorOk && o.outputRows > 0)
    usageError("--size " + size + ": refused (" + steloxErrorToString(resolution) + ")");
  if (resolution != SteloxErrorOk)
    failure("an output of " + size + " pixels is refused (" + steloxErrorToString(resolution) +
            "); choose one with --size");
  // Already rectified images at their own size are copied, not resampled.
  rectifyOn = !(o.rectified && outRows == rows && outCols == cols);
  call(steloxSetRectify(c, rectifyOn ? 1 : 0), "switching rectification");

  // The recommended setting is applied first, so each explicit option after it overrides its part.
  if (o.recommended)
    call(steloxSetRecommendedStereoSettings(c), "--recommended");
  if (o.stereoMask)
    setting(steloxSetStereoMask(c, *o.stereoMask), "--stereo-mask " + std::to_string(*o.stereoMask));
  if (o.edgeMask)
    setting(steloxSetEdgeMask(c, *o.edgeMask), "--edge-mask " + std::to_string(*o.edgeMask));
  if (o.edgePrefilter)
    call(steloxSetEdgePrefilter(c, *o.edgePrefilter), "--prefilter");
  if (o.edgeCorrelation)
    call(steloxSetEdgeCorrelation(c, *o.edgeCorrelation), "--edge-correlation");
  if (o.textureValidation)
    call(steloxSetTextureValidation(c, *o.textureValidation), "--texture-validation");
  if (o.textureThreshold)
    setting(steloxSetTextureValidationThreshold(c, static_cast<float>(*o.textureThreshold)),
            "--texture-threshold " + number(*o.textureThreshold));
  if (o.backForthValidation)
    call(steloxSetBackForthValidation(c, *o.backForthValidation), "--back-forth-validation");
  if (o.uniqueValidation)
    call(steloxSetUniqueValidation(c, *o.uniqueValidation), "--unique-validation");
  if (o.uniqueThreshold)
    setting(steloxSetUniqueValidationThreshold(c, static_cast<float>(*o.uniqueThreshold)),
            "--unique-threshold " + number(*o.uniqueThreshold));
  if (o.surfaceValidation)
    call(steloxSetSurfaceValidation(c, *o.surfaceValidation), "--surface-validation");
  if (o.surfaceSize)
    setting(steloxSetSurfaceValidationSize(c, *o.surfaceSize), "--surface-size " + std::to_string(*o.surfaceSize));
  if (o.surfaceDifference)
    setting(steloxSetSurfaceValidationDifference(c, static_cast<float>(*o.surfaceDifference)),
            "--surface-difference " + number(*o.surfaceDifference));
  // With real images, a MAX above the output width is refused before the library is asked. For
  // example, --disparity 0 700 with 640 columns fails here.
  if (o.minDisparity) {
    const std::string option = "--disparity " + std::to_string(*o.minDisparity) + " " + std::to_string(*o.maxDisparity);
    if (checkRange && *o.maxDisparity > outCols)
      usageError(option + ": the range is wider than the image (" + std::to_string(outCols) + " columns)");
    const SteloxError error = steloxSetDisparity(c, *o.minDisparity, *o.maxDisparity - *o.minDisparity);
    // When the library refuses the range, the message adds what it would take with this MIN, found
    // by probing.
    if (error != SteloxErrorOk)
      usageError(option + ": refused (" + steloxErrorToString(error) + "); " +
                 allowedMaximum(c, *o.minDisparity, outCols));
  }

  // The built-in matcher always runs as correlation. The reference image selects the plain or the
  // mirrored OpenCV variant.
  SteloxStereoAlgorithm algorithm = SteloxStereoAlgorithmCorrelation;
  const bool left = o.reference == Reference::Left;
  if (o.algorithm == Algorithm::BlockMatching)
    algorithm = left ? SteloxStereoAlgorithmBlockMatching : SteloxStereoAlgorithmBlockMatchingMirrored;
  if (o.algorithm == Algorithm::SemiGlobal)
    algorithm = left ? SteloxStereoAlgorithmSemiGlobal : SteloxStereoAlgorithmSemiGlobalMirrored;
  call(steloxSetStereoAlgorithm(c, algorithm), "selecting the stereo algorithm");
  // The OpenCV matchers take the library's range with the count rounded up. MIN 0 and MAX 100
  // become a count of 112.
  if (o.algorithm != Algorithm::Builtin) {
    int minimum = 0, maximum = 0;
    call(steloxGetDisparity(c, &minimum, &maximum), "reading the disparity range");
    setting(steloxSetOpenCVDisparityRange(c, minimum, openCvCount(maximum - minimum)), "--disparity");
    if (o.stereoMask)
      setting(steloxSetOpenCVStereoMaskSize(c, *o.stereoMask), "--stereo-mask " + std::to_string(*o.stereoMask));
  }
}

}  // namespace

// Checks everything that can be checked without images, so a bad option fails before any pair is
// read. The probe context is destroyed on return.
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
    // Only a positive calibrated resolution replaces the 640 x 480 default.
    if (steloxGetResolution(probe.context, &calibratedRows, &calibratedCols) == SteloxErrorOk && calibratedRows > 0) {
      rows = calibratedRows;
      cols = calibratedCols;
    }
  }
  bool rectifyOn = true;
  int outRows = 0, outCols = 0;
  // With checkRange false, the disparity range is not held against the output width, since the
  // probe's size stands in for unknown images.
  prepareCalibrated(m_options, probe, rows, cols, false, rectifyOn, outRows, outCols);
}

MatchReport MatchJob::run(const PairFiles& files, const std::string& outputDir, const std::atomic<bool>* cancel)
{
  try {
    const MatchOptions& o = m_options;
    Contexts& k = *m_contexts;
    MatchReport report;
    const Clock::time_point start = Clock::now();

    // Images.
    Clock::time_point stage = Clock::now();
    LoadedPair pair = loadPair(files, o.bits, report.warnings);
    // The baseline warning is added to every pair's report. The negated range test also catches a
    // NaN baseline.
    if (o.rectified && !(o.baseline >= SteloxRig::CalibrationWriter::kPlausibleBaselineMin &&
                         o.baseline <= SteloxRig::CalibrationWriter::kPlausibleBaselineMax))
      report.warnings.push_back(
          {"implausible-baseline", "--rectified: baseline " + number(o.baseline) + " m is outside " +
                                       number(SteloxRig::CalibrationWriter::kPlausibleBaselineMin) + " to " +
                                       number(SteloxRig::CalibrationWriter::kPlausibleBaselineMax) +
                                       " m; is it in metres (0.1 for 100 mm)?"});
    // The size comes from the first image. loadPair has made both images the same size.
    const int rows = pair.image[0].rows;
    const int cols = pair.image[0].cols;
    report.inputRows = rows;
    report.inputCols = cols;
    const bool colour = pair.colour;
    report.times.load = millisecondsSince(stage);
    checkCancel(cancel);

    // The calibrated context, for this input size.
    stage = Clock::now();
    // A context is prepared on the first pair and whenever the input size changes. Pairs of the
    // same size reuse it with all settings and the transform.
    if (!k.calibrated.context || k.inputRows != rows || k.inputCols != cols) {
      k.inputRows = -1;
      prepareCalibrated(o, k.calibrated, rows, cols, true, k.rectifyOn, k.outputRows, k.outputCols);
      SteloxContext c = k.calibrated.context;
      call(steloxGetCameraConfiguration(c, &k.configuration), "reading the camera configuration");
      if (!o.rectified)
        k.calibratedPart = calibratedPart(o.contextFile, k.configuration);
      k.settings = readSettings(c);
      // With OpenCV, the reported range is the one the OpenCV matcher searches, after rounding:
      // MIN 0 and MAX 100 are reported as 0 and 112.
      if (o.algorithm != Algorithm::Builtin) {
        int minimum = 0, count = 0;
        call(steloxGetOpenCVDisparityRange(c, &minimum, &count), "reading the OpenCV disparity range");
        k.settings.minDisparity = minimum;
        k.settings.maxDisparity = minimum + count;
      }
      k.hasTransform = false;
      if (!o.transformFile.empty()) {
        requireFile(o.transformFile, "transform file");
        // The transform file is read again each time a context is prepared, so a change to the
        // file is picked up at the next new input size.
        if (steloxGetTransformFromFile(o.transformFile.c_str(), &k.transform) != SteloxErrorOk)
          failure(o.transformFile + ": not a transform file (six lines Rx Ry Rz Tx Ty Tz)");
        call(steloxSetSteloxToWorldTransform(c, &k.transform), o.transformFile);
        k.hasTransform = true;
      }
      k.inputRows = rows;
      k.inputCols = cols;
    }
    const std::string pairName = files.right.empty() ? files.left : files.left + ", " + files.right;
    // The size check runs for every pair, not only when preparing, so each pair's report carries
    // its own warning.
    if (!o.rectified)
      checkCalibratedSize(k.calibratedPart, o.contextFile, pairName, rows, cols, report.warnings);
    SteloxContext calibrated = k.calibrated.context;
    report.outputRows = k.outputRows;
    report.outputCols = k.outputCols;

    // Rectified grey images (output windows) and, for colour files, their
    // colour twins; [0] right lens, [1] left lens. The library rectifies
    // colour pairs in colour and makes their grey images itself.
    cv::Mat rectified[2];
    cv::Mat rectifiedColour[2];
    const SteloxCamera cameras[2] = {SteloxCameraRight, SteloxCameraLeft};
    if (colour) {
      SteloxColorImage raw[2];
      for (int lens = 0; lens < 2; ++lens) {
        cv::Mat& image = pair.image[lens];
        // The colour buffers are wrapped without copying, so pair.image must live until
        // rectification is done.
        raw[lens] = SteloxColorImage{image.rows, image.cols, static_cast<int32_t>(image.step[0]),
                                     reinterpret_cast<SteloxColorPixel*>(image.data)};
      }
      SteloxColorStereoPair colourPair;
      call(steloxBuildColorStereoPairFromBuffers(&raw[0], &raw[1], &colourPair), pairName);
      call(colourRectifyForEveryMatcher(calibrated, colourPair), pairName + ": rectification");
      for (int lens = 0; lens < 2; ++lens) {
        SteloxColorImage window;
        call(steloxGetColorImage(calibrated, SteloxColorImageTypeRectified, cameras[lens], &window),
             "reading a rectified colour image");
        if (!window.data)
          failure("the library gave no rectified colour image");
        const cv::Mat view(window.rows, window.cols, CV_8UC4, window.data, window.rowIncrement);
        // The fourth byte is dropped. The copy is the colour twin used for the rectified outputs
        // and the point colours.
        cv::cvtColor(view, rectifiedColour[lens], cv::COLOR_BGRA2BGR);
      }
    } else {
      SteloxImage rawRight = record(pair.image[0]);
      SteloxImage rawLeft = record(pair.image[1]);
      SteloxMonoStereoPair monoPair;
      call(steloxBuildMonoStereoPairFromBuffers(&rawRight, &rawLeft, &monoPair), pairName);
      call(steloxRectify(calibrated, &monoPair), pairName + ": rectification");
    }
    // Both paths read the grey rectified images. The library made them itself in the colour path.
    for (int lens = 0; lens < 2; ++lens) {
      SteloxImage image;
      call(steloxGetImage(calibrated, SteloxImageTypeRectified, cameras[lens], &image), "reading a rectified image");
      rectified[lens] = copyWindow(image);
    }
    report.times.rectify = millisecondsSince(stage);
    checkCancel(cancel);

    // Matching. The built-in matcher's map belongs to its reference (right)
    // image; for a left-reference map it matches the mirrored pair, whose
    // reference is the mirrored left image, and the map is mirrored back.
    // The OpenCV algorithms give either map themselves.
    stage = Clock::now();
    const bool left = o.reference == Reference::Left;
    const bool mirror = left && o.algorithm == Algorithm::Builtin;
    SteloxContext matcher = calibrated;
    // With rectification off, the calibrated context copies its input, so it matches the mirrored
    // pair itself and no second context is made.
    if (mirror && k.rectifyOn) {
      if (!k.mirrored.context || k.mirroredRows != k.outputRows || k.mirroredCols != k.outputCols) {
        k.mirroredRows = -1;
        float focal = 0.0f;
        // The mirrored context takes the calibrated focal length, or 1 when that is not positive.
        // Depth and points are still computed from the calibrated context.
        call(steloxGetFocalLength(calibrated, &focal), "reading the focal length");
        const double baseline = k.configuration == SteloxCameraConfigurationWide ? 0.3 : 0.1;
        std::string text;
        try {
          text = rectifiedCalibrationText(k.outputRows, k.outputCols, focal > 0.0f ? focal : 1.0, baseline);
        } catch (const std::exception& error) {
          failure(std::string("mirrored-pair matcher: ") + error.what());
        }
        loadContext(k.mirrored, text, "mirrored-pair matcher");
        SteloxContext m = k.mirrored.context;
        call(steloxSetResolution(m, k.outputRows, k.outputCols), "mirrored-pair matcher resolution");
        call(steloxSetRectify(m, 0), "mirrored-pair matcher");
        // The mirrored context gets the settings read back from the calibrated one, so both apply
        // the same range, masks and validations.
        applySettings(m, k.settings);
        k.mirroredRows = k.outputRows;
        k.mirroredCols = k.outputCols;
      }
      matcher = k.mirrored.context;
    }
    cv::Mat mirrored[2];
    if (mirror) {
      // Flipping horizontally makes the mirrored left image the new right (reference) image and
      // the mirrored right image the new left.
      cv::flip(rectified[1], mirrored[0], 1);
      cv::flip(rectified[0], mirrored[1], 1);
      SteloxImage mirroredRight = record(mirrored[0]);
      SteloxImage mirroredLeft = record(mirrored[1]);
      SteloxMonoStereoPair mirroredPair;
      call(steloxBuildMonoStereoPairFromBuffers(&mirroredRight, &mirroredLeft, &mirroredPair), pairName);
      // The mirrored pair goes through the matcher's rectify step, which copies it because
      // rectification is off in that context.
      call(steloxRectify(matcher, &mirroredPair), pairName + ": mirrored pair");
    }
    call(steloxStereo(matcher), pairName + ": matching");
    SteloxImage16 map;
    call(steloxGetImage16(matcher, SteloxImage16TypeDisparity, SteloxCameraReference, &map), "reading the disparities");
    if (!map.data)
      failure("the library gave no disparity image");
    // The disparity codes are copied out of the library's buffer before any flip.
    cv::Mat codes = cv::Mat(map.rows, map.cols, CV_16UC1, map.data, map.rowIncrement).clone();
    // Flipping the map back makes column c refer to column c of the left image.
    if (mirror)
      cv::flip(codes, codes, 1);
    report.times.stereo = millisecondsSince(stage);
    checkCancel(cancel);

    // Depth and points: disparity d at output (row, col) of the reference
    // image is the right image's column col - d for a left-reference map;
    // the library converts right-image positions in the calibrated
    // context's camera frame (right lens at the origin, metres).
    stage = Clock::now();
    const cv::Mat& referenceColour = rectifiedColour[left ? 1 : 0];
    const cv::Mat& referenceGrey = rectified[left ? 1 : 0];
    PairImages images;
    images.codes = codes;
    // Depth starts as NaN everywhere. It stays NaN where there is no valid code or no usable
    // point, and for every pixel when neither depth nor cloud is wanted.
    images.depth = cv::Mat(codes.size(), CV_32FC1, cv::Scalar(std::numeric_limits<float>::quiet_NaN()));
    const bool wantPoints = (o.outputs & (kOutputDepth | kOutputCloud)) != 0;
    for (int r = 0; r < codes.rows && wantPoints; ++r) {
      const unsigned short* row = codes.ptr<unsigned short>(r);
      float* depthRow = images.depth.ptr<float>(r);
      for (int c = 0; c < codes.cols; ++c) {
        if (!isValidCode(row[c]))
          continue;
        // Codes count sixteenths of a pixel: code 800 is a disparity of 50.
        const float d = row[c] / 16.0f;
        // For a left-reference map, left column 300 with d 50 is right-image column 250.
        // Right-reference maps already use right-image columns.
        const float column = left ? c - d : static_cast<float>(c);
        float x, y, z;
        // Points the library cannot convert, or with non-positive or non-finite depth, are
        // skipped.
        if (steloxRCDFloatToXYZ(calibrated, static_cast<float>(r), column, d, &x, &y, &z) != SteloxErrorOk ||
            !(z > 0.0f) || !std::isfinite(z))
          continue;
        depthRow[c] = z;
        // With a transform, x, y and z are replaced by world coordinates for the cloud. Depth has
        // already been written from the camera-frame z. A failed world conversion drops only the
        // cloud point.
        if (k.hasTransform &&
            steloxRCDFloatToWorldXYZ(calibrated, static_cast<float>(r), column, d, &x, &y, &z) != SteloxErrorOk)
          continue;
        CloudPoint point;
        point.x = x;
        point.y = y;
        point.z = z;
        // Colour comes from the reference image at the same output pixel: the colour twin for
        // colour pairs, otherwise the grey value in all three channels.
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
    report.times.points = millisecondsSince(stage);
    checkCancel(cancel);

    // Files.
    stage = Clock::now();
    // The rectified outputs use colour when the pair was colour.
    images.rectifiedLeft = rectifiedColour[1].empty() ? rectified[1] : rectifiedColour[1];
    images.rectifiedRight = rectifiedColour[0].empty() ? rectified[0] : rectifiedColour[0];
    images.minDisparity = k.settings.minDisparity;
    images.maxDisparity = k.settings.maxDisparity;
    report.validPixels = cv::countNonZero(validMask(codes));
    // With 153600 valid pixels of 307200, the density is 0.5. An empty map gives 0.
    report.validDensity = codes.total() ? static_cast<double>(report.validPixels) / codes.total() : 0.0;
    report.cloudPoints = static_cast<long>(images.cloud.size());

    SummaryFacts facts;
    facts.pair = files;
    facts.calibration = o.rectified ? "rectified" : o.contextFile;
    facts.configuration = k.configuration == SteloxCameraConfigurationWide ? "wide" : "narrow";
    facts.reference = left ? "left" : "right";
    facts.algorithm = algorithmName(o.algorithm);
    facts.rectification = k.rectifyOn;
    float focal = 0.0f, baseline = 0.0f, centreRow = 0.0f, centreCol = 0.0f;
    // These getters' errors are ignored, and a failed value stays 0 in the summary.
    steloxGetFocalLength(calibrated, &focal);
    steloxGetBaseline(calibrated, &baseline);
    steloxGetImageCenter(calibrated, &centreRow, &centreCol);
    facts.focalLength = focal;
    facts.baseline = baseline;
    facts.centreRow = centreRow;
    facts.centreCol = centreCol;
    facts.transformFile = o.transformFile;
    const StereoSettings& s = k.settings;
    // The values are JSON text: numbers and booleans bare, and the prefilter as a quoted string.
    facts.settings = {
        {"min_disparity", number(s.minDisparity)},
        {"max_disparity", number(s.maxDisparity)},
        {"stereo_mask", number(s.stereoMask)},
        {"edge_mask", number(s.edgeMask)},
        {"edge_prefilter", s.edgePrefilter == SteloxEdgePrefilterGradient ? "\"gradient\"" : "\"band-pass\""},
        {"edge_correlation", s.edgeCorrelation ? "true" : "false"},
        {"texture_validation", s.textureValidation ? "true" : "false"},
        {"texture_threshold", number(s.textureThreshold)},
        {"back_forth_validation", s.backForthValidation ? "true" : "false"},
        {"unique_validation", s.uniqueValidation ? "true" : "false"},
        {"unique_threshold", number(s.uniqueThreshold)},
        {"surface_validation", s.surfaceValidation ? "true" : "false"},
        {"surface_size", number(s.surfaceSize)},
        {"surface_difference", number(s.surfaceDifference)},
    };
    if (o.algorithm == Algorithm::Builtin) {
      // Invalid codes are 0xFF00 + the rejecting validation's mapping; when
      // two mappings coincide the first validation here counts the pixels.
      const std::pair<const char*, unsigned char> validations[] = {
          {"texture", s.textureMapping},   {"uniqueness", s.uniqueMapping}, {"back_and_forth", s.backForthMapping},
          {"surface", s.surfaceMapping}, {"subpixel", s.subpixelMapping}};
      // Invalid codes of 0xFF00 and above are counted by their low byte, the rejecting
      // validation's mapping.
      long counts[256] = {};
      for (int r = 0; r < codes.rows; ++r)
        for (int c = 0; c < codes.cols; ++c) {
          const unsigned short code = codes.at<unsigned short>(r, c);
          if (code >= 0xFF00)
            ++counts[code & 0xFF];
        }
      for (const auto& [name, mapping] : validations) {
        facts.rejected.emplace_back(name, counts[mapping]);
        // The count is cleared after its first use, so a validation sharing an earlier one's
        // mapping reports 0.
        counts[mapping] = 0;
      }
    }
    // writeOutputs receives the start time and the cancel flag, for the report and for interrupts
    // while writing.
    writeOutputs(outputDir, o.outputs, images, facts, report, start, cancel);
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
