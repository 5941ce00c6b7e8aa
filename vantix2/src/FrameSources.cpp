// Frame sources of the virtual cameras: the rendered scene through the rig's
// lens models, and replayed recordings.

#include "FrameSource.h"
#include "VirtualDevice.h"
#include "VirtualScene.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "CalibrationWriter.h"
#include "CollinearRig.h"
#include "FileReplacement.h"

namespace Vantix2Virtual {

namespace {

using SteloxRig::CollinearLens;
using SteloxRig::CollinearRig;
using SteloxRig::CollinearRigParameters;
using SteloxRig::RigLens;
using SteloxRig::RigModel;

// Baselines of the rendered cameras, metres. The two-lens camera's pair is a
// narrow one; the three-lens camera has one of each kind.
constexpr double kGm2Baseline = 0.12;
constexpr double kGmq3Narrow = 0.10;
constexpr double kGmq3Wide = 0.20;

// The rendered cameras' lenses: mildly barrel-distorted, each slightly
// rotated, so that rectification has real work to do.
CollinearRigParameters rigParameters(CameraKind kind, unsigned cols, unsigned rows)
{
  CollinearRigParameters p;
  p.cols = int(cols);
  p.rows = int(rows);
  p.focalLength = 0.78125 * cols;  // 500 pixels at 640 columns
  p.narrowBaseline = kind == CameraKind::GM2 ? kGm2Baseline : kGmq3Narrow;
  p.wideBaseline = kind == CameraKind::GM2 ? 2 * kGm2Baseline : kGmq3Wide;
  p.distortion = {SteloxRig::Distortion{-0.060, 0.012, 0.0004, -0.0003, 0.0},
                  SteloxRig::Distortion{-0.055, 0.010, -0.0002, 0.0003, 0.0},
                  SteloxRig::Distortion{-0.050, 0.009, -0.0003, 0.0002, 0.0}};
  p.rotation = {cv::Vec3d(0.002, -0.003, 0.001), cv::Vec3d(-0.001, 0.002, -0.001), cv::Vec3d(-0.002, 0.002, -0.0015)};
  return p;
}

// The lenses a camera streams, right first; a two-lens camera is the narrow
// pair of its rig (its "centre" lens is its left lens).
std::vector<CollinearLens> streamedLenses(CameraKind kind)
{
  if (kind == CameraKind::GM2)
    return {CollinearLens::Right, CollinearLens::Centre};
  return {CollinearLens::Right, CollinearLens::Centre, CollinearLens::Left};
}

// The pair whose disparities the scene is laid out for.
SteloxRig::CollinearPair referencePair(CameraKind kind)
{
  return kind == CameraKind::GM2 ? SteloxRig::CollinearPair::Narrow : SteloxRig::CollinearPair::Wide;
}

class SceneSource : public FrameSource {
public:
  SceneSource(const CameraSetup& setup, unsigned cols, unsigned rows)
      : m_scene(setup.maxCols, setup.maxRows, setup.serial), m_rows(rows), m_cols(cols)
  {
    const CollinearRig rig = CollinearRig::ideal(rigParameters(setup.kind, cols, rows));
    const double reference = rig.pair(referencePair(setup.kind)).baseline();
    const double scaleCol = double(setup.maxCols) / cols, scaleRow = double(setup.maxRows) / rows;
    for (CollinearLens lens : streamedLenses(setup.kind)) {
      const RigModel& model = rig.rigOf(lens);
      const RigLens inPair = CollinearRig::lensInPair(lens);
      LensMap map;
      map.rows = rows;
      map.cols = cols;
      map.rectRow.resize(std::size_t(rows) * cols);
      map.rectCol.resize(map.rectRow.size());
      for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < cols; ++c) {
          double rr = 0.0, rc = 0.0;
          const std::size_t i = std::size_t(r) * cols + c;
          if (model.rawToRectified(inPair, r, c, rr, rc)) {
            // Stream pixels to sensor pixels: pixel centres (x + 0.5) scale.
            map.rectRow[i] = float((rr + 0.5) * scaleRow - 0.5);
            map.rectCol[i] = float((rc + 0.5) * scaleCol - 0.5);
          } else {
            map.rectRow[i] = map.rectCol[i] = std::numeric_limits<float>::quiet_NaN();
          }
        }
      }
      map.findRowRanges();
      m_maps.push_back(std::move(map));
      m_ratios.push_back(rig.offset(lens) / reference);
    }
  }

  unsigned lensCount() const override { return unsigned(m_maps.size()); }
  unsigned rows() const override { return m_rows; }
  unsigned cols() const override { return m_cols; }

  void render(std::uint64_t, double time, bool bayer, int brightness,
              std::vector<std::vector<unsigned char>>& lenses) override
  {
    lenses.resize(m_maps.size());
    for (auto& lens : lenses)
      lens.resize(std::size_t(m_rows) * m_cols);
    auto renderLens = [&](std::size_t k) {
      m_scene.render(time, m_ratios[k], m_maps[k], bayer, brightness, lenses[k].data());
    };
    // Above VGA a frame takes tens of milliseconds on one core: the lenses
    // are then rendered side by side, the calling thread taking the first.
    std::vector<std::thread> helpers;
    const bool parallel = std::size_t(m_rows) * m_cols > std::size_t(640) * 480;
    for (std::size_t k = 1; k < m_maps.size(); ++k) {
      if (parallel)
        helpers.emplace_back(renderLens, k);
      else
        renderLens(k);
    }
    renderLens(0);
    for (std::thread& helper : helpers)
      helper.join();
  }

private:
  VirtualScene m_scene;
  unsigned m_rows, m_cols;
  std::vector<LensMap> m_maps;
  std::vector<double> m_ratios;
};

// ------------------------------------------------------------------ replay

bool isImageFile(const std::string& name)
{
  const auto dot = name.rfind('.');
  if (dot == std::string::npos)
    return false;
  std::string ext = name.substr(dot + 1);
  for (char& ch : ext)
    ch = char(std::tolower(static_cast<unsigned char>(ch)));
  static const char* const kExtensions[] = {"png", "ppm", "pgm", "pnm", "jpg", "jpeg", "tif", "tiff", "bmp"};
  return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

bool startsWith(const std::string& name, const char* prefix)
{
  const std::size_t n = std::char_traits<char>::length(prefix);
  if (name.size() < n)
    return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i])
      return false;
  return true;
}

// A recording: either side-by-side files (two or three 4:3 lens images, right
// lens first) or pairs of files named right* and left* with the same rest.
struct Recording {
  std::vector<std::vector<std::string>> frames;  // per frame, its file(s)
  bool sideBySide = true;
  unsigned lenses = 2;
  unsigned lensCols = 0, lensRows = 0;
};

Recording scanRecording(const CameraSetup& setup)
{
  DIR* dir = opendir(setup.folder.c_str());
  if (!dir)
    throw std::runtime_error("replay folder " + setup.folder + " cannot be read");
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isImageFile(name))
      continue;
    struct stat info;
    if (stat((setup.folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  Recording rec;
  for (const std::string& name : names) {
    if (!startsWith(name, "right"))
      continue;
    const std::string left = "left" + name.substr(5);
    for (const std::string& other : names) {
      if (other.size() == left.size() && startsWith(other, "left") && other.substr(4) == name.substr(5)) {
        rec.frames.push_back({setup.folder + "/" + name, setup.folder + "/" + other});
        break;
      }
    }
  }
  if (!rec.frames.empty()) {
    rec.sideBySide = false;
  } else {
    // A folder of the demo's saved pipelines holds other images beside its
    // side-by-side files; those are then the recording.
    auto isSideBySide = [](std::string name) {
      for (char& ch : name)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
      return name.find("sidebyside") != std::string::npos;
    };
    const bool named = std::any_of(names.begin(), names.end(), isSideBySide);
    for (const std::string& name : names)
      if (!named || isSideBySide(name))
        rec.frames.push_back({setup.folder + "/" + name});
  }
  if (rec.frames.empty())
    throw std::runtime_error("replay folder " + setup.folder + " holds no images");
  const cv::Mat first = cv::imread(rec.frames[0][0], cv::IMREAD_GRAYSCALE);
  if (first.empty())
    throw std::runtime_error("cannot decode " + rec.frames[0][0]);
  if (rec.sideBySide) {
    // Lens images are 4:3; the file holds two or three of them in a row.
    const int lensCols = first.rows * 4 / 3;
    const int lenses = lensCols > 0 && first.cols % lensCols == 0 ? first.cols / lensCols : 0;
    if (first.rows * 4 % 3 != 0 || (lenses != 2 && lenses != 3))
      throw std::runtime_error(rec.frames[0][0] + " is not two or three 4:3 images side by side");
    rec.lenses = unsigned(lenses);
    rec.lensCols = unsigned(lensCols);
  } else {
    rec.lensCols = unsigned(first.cols);
  }
  rec.lensRows = unsigned(first.rows);
  return rec;
}

class ReplaySource : public FrameSource {
public:
  ReplaySource(const CameraSetup& setup, unsigned cols, unsigned rows)
      : m_recording(scanRecording(setup)), m_rows(rows), m_cols(cols), m_hold(1)
  {
    m_cache.resize(m_recording.frames.size());
  }
  unsigned lensCount() const override { return m_recording.lenses; }
  unsigned rows() const override { return m_rows; }
  unsigned cols() const override { return m_cols; }

  void render(std::uint64_t frameIndex, double, bool, int brightness,
              std::vector<std::vector<unsigned char>>& lenses) override
  {
    const std::size_t index = std::size_t((frameIndex / m_hold) % m_recording.frames.size());
    if (m_cache[index].empty())
      load(index);
    lenses = m_cache[index];
    if (brightness != 0)
      for (auto& lens : lenses)
        for (unsigned char& v : lens)
          v = static_cast<unsigned char>(std::min(255, std::max(0, v + brightness)));
  }

  void setHold(unsigned hold) { m_hold = std::max(1u, hold); }

private:
  // Decodes one recorded frame and scales its lenses to the stream size. A
  // file that no longer decodes, or has another size, gives black lenses.
  void load(std::size_t index)
  {
    std::vector<cv::Mat> parts;
    const auto& files = m_recording.frames[index];
    for (const std::string& file : files)
      parts.push_back(cv::imread(file, cv::IMREAD_GRAYSCALE));
    std::vector<std::vector<unsigned char>> lenses(m_recording.lenses,
                                                   std::vector<unsigned char>(std::size_t(m_rows) * m_cols, 0));
    for (unsigned k = 0; k < m_recording.lenses; ++k) {
      cv::Mat lens;
      if (m_recording.sideBySide) {
        const cv::Mat& all = parts[0];
        if (unsigned(all.rows) == m_recording.lensRows &&
            unsigned(all.cols) == m_recording.lensCols * m_recording.lenses)
          lens = all(cv::Rect(int(k * m_recording.lensCols), 0, int(m_recording.lensCols), int(m_recording.lensRows)));
      } else if (unsigned(parts[k].rows) == m_recording.lensRows && unsigned(parts[k].cols) == m_recording.lensCols) {
        lens = parts[k];
      }
      if (lens.empty())
        continue;
      cv::Mat out(int(m_rows), int(m_cols), CV_8UC1, lenses[k].data());
      if (lens.size() == out.size())
        lens.copyTo(out);
      else
        cv::resize(lens, out, out.size(), 0, 0, cv::INTER_AREA);
    }
    // Frames stay decoded while they fit in 512 MiB; beyond, only the latest.
    const std::size_t frameBytes = std::size_t(m_rows) * m_cols * m_recording.lenses;
    if (frameBytes * m_cache.size() > (std::size_t(512) << 20))
      for (auto& cached : m_cache)
        cached.clear();
    m_cache[index] = std::move(lenses);
  }

  Recording m_recording;
  unsigned m_rows, m_cols;
  unsigned m_hold;
  std::vector<std::vector<std::vector<unsigned char>>> m_cache;
};

// Fitted calibrations of the rendered cameras by kind and size: fitting
// takes a fraction of a second per configuration, so each is made once per
// process.
std::vector<SteloxRig::CalibrationConfiguration> fittedConfigurations(CameraKind kind, unsigned cols, unsigned rows)
{
  static std::mutex mutex;
  static std::map<std::tuple<int, unsigned, unsigned>, std::vector<SteloxRig::CalibrationConfiguration>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto& entry = cache[std::make_tuple(int(kind), cols, rows)];
  if (entry.empty()) {
    const CollinearRig rig = CollinearRig::ideal(rigParameters(kind, cols, rows));
    const VirtualScene scene(cols, rows, 1);
    SteloxRig::CalibrationWriter writer;
    const int pairs = kind == CameraKind::GM2 ? 1 : 2;
    // Room for the nearest board in the camera's widest pair plus a margin,
    // in whole sixteens, in every configuration: switching configurations
    // keeps the settings of the one before, so a narrow range would follow a
    // user into the wide pair and cut off the nearest board there.
    SteloxRig::StereoDefaults defaults;
    defaults.disparityCount = int(std::ceil((scene.maxDisparity() + 8.0) / 16.0)) * 16;
    for (int pair = 0; pair < pairs; ++pair)
      entry.push_back(writer.addConfiguration(rig.pair(SteloxRig::CollinearPair(pair)), defaults));
  }
  return entry;
}

std::string readTextFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::runtime_error("calibration " + path + " cannot be read");
  std::string text;
  char block[65536];
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    text.append(block, std::size_t(file.gcount()));
    // Far beyond any calibration; camera memory is not a place for more.
    if (text.size() > (std::size_t(4) << 20))
      throw std::runtime_error("calibration " + path + " is larger than 4 MiB");
  }
  return text;
}

// Calibrations of the rendered cameras are kept on disk, in
// $XDG_CACHE_HOME/vantix2 (else ~/.cache/vantix2), so that only the first
// connection of a camera kind, size and serial number waits for the fit
// (about a second at 640 x 480, several at 1280 x 960). The file name carries
// the version of the rig parameters above; change it with them.
constexpr const char* kCalibrationCacheVersion = "v2";

std::string cacheFolder()
{
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg)
    return std::string(xdg) + "/vantix2";
  const char* home = std::getenv("HOME");
  if (home && *home)
    return std::string(home) + "/.cache/vantix2";
  return std::string();
}

std::string cachePath(const CameraSetup& setup)
{
  const std::string folder = cacheFolder();
  if (folder.empty())
    return folder;
  return folder + "/" + (setup.kind == CameraKind::GM2 ? "gm2-" : "gmq3-") + std::to_string(setup.maxCols) + "x" +
         std::to_string(setup.maxRows) + "-" + std::to_string(setup.serial) + "-" + kCalibrationCacheVersion + ".calib";
}

// Writes through a temporary file so that a reader never sees half a text;
// a cache that cannot be written is simply not used.
void storeInCache(const std::string& path, const std::string& text)
{
  const std::string folder = path.substr(0, path.rfind('/'));
  mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0755);
  mkdir(folder.c_str(), 0755);
  SteloxRig::replaceFileWithBytes(path, text.data(), text.size());
}

}  // namespace

std::string calibrationText(const CameraSetup& setup)
{
  if (setup.kind == CameraKind::Replay)
    return readTextFile(setup.calibrationPath);
  const std::string cached = cachePath(setup);
  if (!cached.empty()) {
    try {
      const std::string text = readTextFile(cached);
      if (text.rfind("Version ", 0) == 0 &&
          text.find("SerialNumber " + std::to_string(setup.serial & 0x7FFFFFFF)) != std::string::npos)
        return text;
    } catch (const std::exception&) {
    }
  }
  SteloxRig::CalibrationIdentity identity;
  identity.serialNumber = int(setup.serial & 0x7FFFFFFF);
  identity.partId = setup.kind == CameraKind::GM2 ? "GM2-virtual" : "GMQ3-virtual";
  SteloxRig::CalibrationWriter writer(identity);
  for (const auto& configuration : fittedConfigurations(setup.kind, setup.maxCols, setup.maxRows))
    writer.addConfiguration(configuration);
  const std::string text = writer.text();
  if (!cached.empty())
    storeInCache(cached, text);
  return text;
}

std::shared_ptr<FrameSource> makeFrameSource(const CameraSetup& setup, unsigned cols, unsigned rows)
{
  if (setup.kind != CameraKind::Replay)
    return std::make_shared<SceneSource>(setup, cols, rows);
  auto source = std::make_shared<ReplaySource>(setup, cols, rows);
  source->setHold(setup.hold);
  return source;
}

void replayGeometry(const CameraSetup& setup, unsigned& cols, unsigned& rows, unsigned& lenses)
{
  const Recording rec = scanRecording(setup);
  cols = rec.lensCols;
  rows = rec.lensRows;
  lenses = rec.lenses;
}

}  // namespace Vantix2Virtual
