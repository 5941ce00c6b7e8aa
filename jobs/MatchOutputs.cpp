/*
 * Turns one matched pair's images into its output files. Each chosen output is encoded on a thread
 * of its own, and the bytes are written one by one through a temporary file and a rename. The
 * kit's files not written this time are then removed, and summary.json, which lists every file, is
 * written last. writeOutputs is the entry point: it wraps writeFiles so that a folder it created
 * is removed again when it is left empty after an error. The JSON helpers build the summary by
 * hand, while validMask, colourDisparity and plyBytes turn the CV_16UC1 disparity codes and the
 * point list into images and bytes.
 */
#include "MatchOutputs.h"

#include "FileReplacement.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>

namespace SteloxCli {

namespace {

[[noreturn]] void failure(const std::string& message)
{
  // Used for encoding, writing, folder and removal errors; a cancellation is reported as
  // Interrupted instead.
  throw MatchError(MatchError::Kind::Failure, message);
}

std::vector<unsigned char> encode(const std::string& extension, const cv::Mat& image)
{
  std::vector<unsigned char> bytes;
  // The extension picks the encoder (".png", ".pgm", ".tiff"), and a false return becomes a
  // Failure naming that extension.
  if (!cv::imencode(extension, image, bytes))
    failure("cannot encode a " + extension + " image");
  return bytes;
}

std::string summaryJson(const SummaryFacts& f, const MatchReport& r, const std::vector<std::string>& files)
{
  // Built by concatenation in a fixed key order. Every text value goes through jsonString and
  // every double through jsonNumber, so file names holding quotes or control characters, and NaN
  // figures, still give valid JSON.
  std::string j = "{\n";
  j += "  \"left\": " + jsonString(f.pair.left) + ",\n";
  // A side-by-side pair has no right file, so right is null and side_by_side is true.
  j += "  \"right\": " + (f.pair.right.empty() ? std::string("null") : jsonString(f.pair.right)) + ",\n";
  j += "  \"side_by_side\": " + std::string(f.pair.right.empty() ? "true" : "false") + ",\n";
  j += "  \"input\": {\"rows\": " + std::to_string(r.inputRows) + ", \"cols\": " + std::to_string(r.inputCols) + "},\n";
  j += "  \"output\": {\"rows\": " + std::to_string(r.outputRows) + ", \"cols\": " + std::to_string(r.outputCols) +
       "},\n";
  j += "  \"calibration\": " + jsonString(f.calibration) + ",\n";
  j += "  \"configuration\": " + jsonString(f.configuration) + ",\n";
  j += "  \"reference\": " + jsonString(f.reference) + ",\n";
  j += "  \"algorithm\": " + jsonString(f.algorithm) + ",\n";
  j += "  \"rectification\": " + std::string(f.rectification ? "true" : "false") + ",\n";
  j += "  \"focal_length_px\": " + jsonNumber(f.focalLength) + ",\n";
  j += "  \"baseline\": " + jsonNumber(f.baseline) + ",\n";
  j += "  \"image_centre\": {\"row\": " + jsonNumber(f.centreRow) + ", \"col\": " + jsonNumber(f.centreCol) + "},\n";
  j += "  \"point_frame\": " +
       jsonString(f.transformFile.empty() ? "camera (right lens at the origin, metres)" : "world: " + f.transformFile) +
       ",\n";
  j += "  \"settings\": {";
  // The setting values are already JSON text, as SummaryFacts holds them, so they are inserted
  // unquoted; only their keys are escaped.
  for (std::size_t i = 0; i < f.settings.size(); ++i)
    j += (i ? ", " : "") + jsonString(f.settings[i].first) + ": " + f.settings[i].second;
  j += "},\n";
  // rejected_pixels is left out entirely, rather than written empty, when there are no
  // per-validation counts.
  if (!f.rejected.empty()) {
    j += "  \"rejected_pixels\": {";
    for (std::size_t i = 0; i < f.rejected.size(); ++i)
      j += (i ? ", " : "") + jsonString(f.rejected[i].first) + ": " + std::to_string(f.rejected[i].second);
    j += "},\n";
  }
  j += "  \"valid_pixels\": " + std::to_string(r.validPixels) + ",\n";
  j += "  \"valid_density\": " + jsonNumber(r.validDensity) + ",\n";
  j += "  \"cloud_points\": " + std::to_string(r.cloudPoints) + ",\n";
  j += "  \"warnings\": [";
  for (std::size_t i = 0; i < r.warnings.size(); ++i)
    j += (i ? ", " : "") + jsonString(r.warnings[i].text);
  j += "],\n";
  // writeFiles set the write and total times just before this call, so they cover everything but
  // writing summary.json itself.
  const MatchTimes& t = r.times;
  j += "  \"times_ms\": {\"load\": " + jsonNumber(t.load) + ", \"rectify\": " + jsonNumber(t.rectify) +
       ", \"stereo\": " + jsonNumber(t.stereo) + ", \"points\": " + jsonNumber(t.points) +
       ", \"write\": " + jsonNumber(t.write) + ", \"total\": " + jsonNumber(t.total) + "},\n";
  j += "  \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i)
    j += (i ? ", " : "") + jsonString(files[i]);
  j += "]\n}\n";
  return j;
}

}  // namespace

std::string jsonString(const std::string& text)
{
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string jsonNumber(double value)
{
  // JSON has no NaN or infinity, so any non-finite value is written as null.
  if (!std::isfinite(value))
    return "null";
  char text[32];
  // %.6g keeps six significant digits: 1234.5678 gives 1234.57, and 0.5 gives 0.5.
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

cv::Mat validMask(const cv::Mat& codes)
{
  // codes must be CV_16UC1, since each row is read as unsigned short; the mask has the same size.
  cv::Mat mask(codes.size(), CV_8UC1);
  for (int r = 0; r < codes.rows; ++r) {
    const unsigned short* in = codes.ptr<unsigned short>(r);
    unsigned char* out = mask.ptr<unsigned char>(r);
    for (int c = 0; c < codes.cols; ++c)
      out[c] = isValidCode(in[c]) ? 255 : 0;
  }
  return mask;
}

cv::Mat colourDisparity(const cv::Mat& codes, int minDisparity, int maxDisparity)
{
  // span is at least 1, so an empty range (maximum equal to minimum) does not divide by zero.
  const int span = std::max(1, maxDisparity - minDisparity);
  const auto level = [&](double disparity) {
    // Maps the range linearly onto 0..255 and saturates outside it. Example: for a range of 0..64,
    // code 256 is 16 px, and 16 × 255 / 64 = 63.75 gives level 64. Invalid codes (0xFF00 and up)
    // saturate to 255 but are blacked out below.
    return cv::saturate_cast<unsigned char>((disparity - minDisparity) * 255.0 / span);
  };
  cv::Mat levels(codes.size(), CV_8UC1);
  for (int r = 0; r < codes.rows; ++r) {
    const unsigned short* in = codes.ptr<unsigned short>(r);
    unsigned char* out = levels.ptr<unsigned char>(r);
    for (int c = 0; c < codes.cols; ++c)
      out[c] = level(in[c] / 16.0);
  }
  cv::Mat map;
  cv::applyColorMap(levels, map, cv::COLORMAP_TURBO);
  // Invalid pixels, code 0 included, are painted black after the colour map, so they do not show
  // as the lowest disparity's colour.
  map.setTo(cv::Scalar(0, 0, 0), validMask(codes) == 0);

  // Legend: the colour bar over the stated range, its ends labelled.
  const int legendRows = 36;
  // The map sits on top of a strip of 36 dark grey rows, which holds the bar and its labels.
  cv::Mat out(codes.rows + legendRows, codes.cols, CV_8UC3, cv::Scalar(48, 48, 48));
  map.copyTo(out(cv::Rect(0, 0, codes.cols, codes.rows)));
  // The margin is at most 8 pixels and shrinks on narrow maps. Example: 640 columns give a margin
  // of 8 and a bar 624 wide, while 40 columns give a margin of 5 and a bar 30 wide.
  const int margin = std::min(8, codes.cols / 8);
  const int barCols = std::max(1, codes.cols - 2 * margin);
  cv::Mat ramp(1, barCols, CV_8UC1);
  // A one-row ramp from 0 to 255 across the bar, coloured with the same map and stretched to 10
  // rows, so the bar shows the colours used above.
  for (int c = 0; c < barCols; ++c)
    ramp.at<unsigned char>(0, c) = cv::saturate_cast<unsigned char>(c * 255.0 / std::max(1, barCols - 1));
  cv::Mat rampColour;
  cv::applyColorMap(ramp, rampColour, cv::COLORMAP_TURBO);
  cv::Mat bar;
  cv::resize(rampColour, bar, cv::Size(barCols, 10), 0, 0, cv::INTER_NEAREST);
  bar.copyTo(out(cv::Rect(margin, codes.rows + 4, barCols, 10)));
  // Maps under 200 columns get smaller text.
  const double scale = codes.cols < 200 ? 0.3 : 0.4;
  const cv::Scalar white(255, 255, 255);
  const int baseline = codes.rows + 30;
  cv::putText(out, std::to_string(minDisparity) + " px", cv::Point(margin, baseline), cv::FONT_HERSHEY_SIMPLEX, scale,
              white, 1, cv::LINE_AA);
  const std::string maxText = std::to_string(maxDisparity) + " px";
  int textBase = 0;
  const cv::Size maxSize = cv::getTextSize(maxText, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &textBase);
  // The maximum label is measured so that its right edge ends at the bar's end.
  cv::putText(out, maxText, cv::Point(codes.cols - margin - maxSize.width, baseline), cv::FONT_HERSHEY_SIMPLEX, scale,
              white, 1, cv::LINE_AA);
  // The centre caption is drawn only on maps of 240 columns or more.
  if (codes.cols >= 240) {
    const std::string middle = "disparity; invalid black";
    const cv::Size middleSize = cv::getTextSize(middle, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &textBase);
    cv::putText(out, middle, cv::Point((codes.cols - middleSize.width) / 2, baseline), cv::FONT_HERSHEY_SIMPLEX, scale,
                white, 1, cv::LINE_AA);
  }
  return out;
}

std::vector<unsigned char> plyBytes(const std::vector<CloudPoint>& cloud)
{
  // The vertex count in the header and the number of records that follow both come from
  // cloud.size().
  const std::string header = "ply\nformat binary_little_endian 1.0\ncomment stelox match\nelement vertex " +
                             std::to_string(cloud.size()) +
                             "\nproperty float x\nproperty float y\nproperty float z\n"
                             "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  // Records are packed at 15 bytes, 12 for the three floats and 3 for the colour, with no padding.
  // Fields are therefore copied one by one rather than as a whole struct, whose size may include
  // padding. Example: 1000 points give the header plus 15000 bytes.
  constexpr std::size_t kRecord = 3 * sizeof(float) + 3;
  std::vector<unsigned char> bytes(header.begin(), header.end());
  bytes.resize(header.size() + cloud.size() * kRecord);
  unsigned char* out = bytes.data() + header.size();
  static_assert(sizeof(float) == 4, "PLY floats are 4 bytes");
  for (const CloudPoint& p : cloud) {
    // x86-64 stores floats little-endian, as the header says.
    std::memcpy(out, &p.x, 4);
    std::memcpy(out + 4, &p.y, 4);
    std::memcpy(out + 8, &p.z, 4);
    out[12] = p.red;
    out[13] = p.green;
    out[14] = p.blue;
    out += kRecord;
  }
  return bytes;
}

void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                         const std::atomic<bool>* cancel)
{
  // The callback returns false once the cancel flag is raised; a null flag never cancels.
  const int error = SteloxRig::replaceFileWithBytes(path, bytes.data(), bytes.size(),
                                                    [cancel] { return !(cancel && cancel->load()); });
  // ECANCELED marks a cancellation; any other nonzero result is treated as an errno value for the
  // message.
  if (error == ECANCELED)
    throw MatchError(MatchError::Kind::Interrupted, "interrupted");
  if (error != 0)
    failure(path + ": cannot write (" + std::strerror(error) + ")");
}

void makeFolders(const std::string& folder)
{
  // An empty folder means the current directory, so there is nothing to create.
  if (folder.empty())
    return;
  // Creates each prefix that ends before a slash, then the whole path. The search starts at index
  // 1, so the root of an absolute path is never a prefix. Example: out/a/b creates out, then
  // out/a, then out/a/b.
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? folder : folder.substr(0, at);
    // EEXIST is accepted for every prefix, so parents that already exist are fine. It is also
    // returned for an existing plain file, which the stat below catches.
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      failure(part + ": cannot create the output folder (" + std::strerror(errno) + ")");
    if (at == std::string::npos)
      break;
  }
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    failure(folder + ": not a folder");
}

namespace {

// The kit's own file names in a pair's folder. A run replaces them as a set:
// those it does not write this time are removed, so that an earlier run's
// other outputs do not stay beside the new ones; files of other names stay.
const char* const kOwnFileNames[] = {"rectified-left.png", "rectified-right.png", "disparity.png",
                                     "valid.png",          "disparity.pgm",       "disparity-colour.png",
                                     "depth.tiff",         "cloud.ply",           "summary.json"};

void writeFiles(const std::string& folder, unsigned outputs, const PairImages& images, const SummaryFacts& facts,
                MatchReport& report, std::chrono::steady_clock::time_point start, const std::atomic<bool>* cancel)
{
  const auto stage = std::chrono::steady_clock::now();
  makeFolders(folder);
  // An empty folder gives names relative to the current directory, and a folder that already ends
  // in a slash gets no second one.
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // Every file is encoded on a thread of its own, and the files are written
  // in the order of the list once their bytes are ready.
  std::vector<std::pair<std::string, std::future<std::vector<unsigned char>>>> encoded;
  // std::launch::async starts each encoder on a new thread at once, rather than deferring it until
  // get().
  const auto encodeAsync = [&](const char* name, auto make) {
    encoded.emplace_back(name, std::async(std::launch::async, make));
  };
  if (outputs & kOutputRectified) {
    encodeAsync("rectified-left.png", [&] { return encode(".png", images.rectifiedLeft); });
    encodeAsync("rectified-right.png", [&] { return encode(".png", images.rectifiedRight); });
  }
  if (outputs & kOutputDisparity)
    encodeAsync("disparity.png", [&] {
      // A copy, so that zeroing the invalid pixels for disparity.png leaves images.codes unchanged
      // for the other encoders running at the same time.
      cv::Mat sixteenths = images.codes.clone();
      sixteenths.setTo(0, validMask(images.codes) == 0);
      return encode(".png", sixteenths);
    });
  if (outputs & kOutputValid)
    encodeAsync("valid.png", [&] { return encode(".png", validMask(images.codes)); });
  if (outputs & kOutputRawDisparity)
    encodeAsync("disparity.pgm", [&] { return encode(".pgm", images.codes); });
  if (outputs & kOutputColourDisparity)
    encodeAsync("disparity-colour.png", [&] {
      return encode(".png", colourDisparity(images.codes, images.minDisparity, images.maxDisparity));
    });
  if (outputs & kOutputDepth)
    encodeAsync("depth.tiff", [&] { return encode(".tiff", images.depth); });
  if (outputs & kOutputCloud)
    encodeAsync("cloud.ply", [&] { return plyBytes(images.cloud); });
  // Waits for every encoder before the first error or cancellation leaves,
  // since they read the images.
  std::vector<std::vector<unsigned char>> bytes;
  std::exception_ptr error;
  for (auto& [name, future] : encoded) {
    try {
      bytes.push_back(future.get());
    } catch (...) {
      // An empty placeholder keeps bytes aligned with encoded index by index; only the first error
      // in list order is kept and rethrown.
      bytes.emplace_back();
      if (!error)
        error = std::current_exception();
    }
  }
  // No file is written unless every encoding succeeded.
  if (error)
    std::rethrow_exception(error);
  std::vector<std::string> files;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // Files are replaced one at a time. On a write error or an interrupt, the files already
    // written stay, and the earlier run's leftovers are not yet removed.
    writeFileAtomically(base + encoded[i].first, bytes[i], cancel);
    files.push_back(encoded[i].first);
  }
  // summary.json is skipped here because it is rewritten below, and a missing file (ENOENT) is not
  // an error. With outputs 0, every other kit file is removed and only the summary is written.
  for (const char* name : kOwnFileNames)
    if (std::find(files.begin(), files.end(), name) == files.end() && std::string(name) != "summary.json" &&
        unlink((base + name).c_str()) != 0 && errno != ENOENT)
      failure(base + name + ": cannot remove the earlier run's file (" + std::strerror(errno) + ")");
  const auto now = std::chrono::steady_clock::now();
  // The write time runs from the start of this function and covers encoding, writing and removal,
  // but not the summary.
  report.times.write = std::chrono::duration<double, std::milli>(now - stage).count();
  report.times.total = std::chrono::duration<double, std::milli>(now - start).count();
  // Appended before the summary is built, so the summary's file list ends with summary.json
  // itself.
  files.push_back("summary.json");
  const std::string json = summaryJson(facts, report, files);
  writeFileAtomically(base + "summary.json", std::vector<unsigned char>(json.begin(), json.end()), cancel);
  // report.files is assigned only once the summary is on disk.
  report.files = files;
}

}  // namespace

void writeOutputs(const std::string& folder, unsigned outputs, const PairImages& images, const SummaryFacts& facts,
                  MatchReport& report, std::chrono::steady_clock::time_point start, const std::atomic<bool>* cancel)
{
  // A folder made here and left empty by a failure or an interrupt goes
  // again (rmdir leaves a folder that holds a finished file).
  struct stat info;
  // existed is decided before writeFiles runs makeFolders; an empty folder name (the current
  // directory) is never removed.
  const bool existed = !folder.empty() && stat(folder.c_str(), &info) == 0;
  try {
    writeFiles(folder, outputs, images, facts, report, start, cancel);
  } catch (...) {
    // Only the final folder is tried; any parents that makeFolders created stay. The exception is
    // rethrown unchanged.
    if (!existed && !folder.empty())
      rmdir(folder.c_str());
    throw;
  }
}

}  // namespace SteloxCli
