/*
 * Turns a ground-truth scene into float disparities and region masks, runs the library's matcher
 * on it, and counts the errors in each region. loadScene reads the pair, the truth and three mask
 * images, checks that they share one size, and sorts every pixel of known truth into occluded or
 * into one of discontinuity, untextured and textured inside the non-occluded mask. matchBuiltIn
 * and fromOpenCvDisparity both yield float disparities in left-view coordinates with NaN where
 * invalid. scoreDisparities compares those disparities with the truth over each mask.
 */
#include "SceneQuality.h"

#include "RectifiedCalibration.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace SteloxCli {

namespace {

// Marks unknown truth and invalid disparities alike; scoreDisparities skips a pixel by testing its
// disparity for NaN.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Untextured: the squared horizontal grey gradient, averaged over a 3 x 3
// window, below 4 (grey levels squared), as the Middlebury evaluation splits
// its regions.
constexpr int kTextureWindow = 3;
// Compared strictly: an averaged squared gradient of exactly 4 counts as textured.
constexpr double kTextureThreshold = 4.0;

// Throws instead of returning an empty image, so loadScene never builds masks from a file it could
// not read.
cv::Mat readGrey(const std::string& folder, const char* file)
{
  const std::string path = folder + "/" + file;
  // The masks are palette files with a grey palette: reading them as grey
  // gives the palette's values exactly.
  cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
  if (image.empty())
    throw std::runtime_error(path + ": cannot be read");
  return image;
}

// Turns a library error code into an exception whose message starts with the step's name, so a
// failed call in matchBuiltIn names the step that failed.
void check(SteloxError error, const char* what)
{
  if (error != SteloxErrorOk)
    throw std::runtime_error(std::string(what) + ": " + steloxErrorToString(error));
}

// Releases the context in its destructor, so the handle is released when matchBuiltIn returns and
// when a check inside it throws.
struct Context {
  SteloxContext handle = nullptr;
  ~Context() { steloxDestroyContext(handle); }
};

// The record points at the Mat's own pixels and uses its step as the row stride, so the Mat must
// outlive every use of the record.
SteloxImage record(cv::Mat& image)
{
  return SteloxImage{image.rows, image.cols, static_cast<int32_t>(image.step), image.data};
}

}  // namespace

const std::vector<QualityScene>& qualityScenes()
{
  // Built once on first call; the fields follow QualityScene: folder, left, right and truth files,
  // truth scale, disparity count.
  static const std::vector<QualityScene> scenes = {
      {"tsukuba-2001", "imL.png", "imR.png", "groundtruth.png", 16.0, 16},
      {"venus-2001", "imL.png", "imR.png", "groundtruth.png", 8.0, 32},
      {"teddy-2003-quarter", "imL.png", "imR.png", "groundtruth.png", 4.0, 64},
      {"cones-2003-quarter", "im2.png", "im6.png", "disp2.png", 4.0, 64},
  };
  return scenes;
}

SceneData loadScene(const std::string& dataDir, const QualityScene& scene)
{
  const std::string folder = dataDir + "/stereo/" + scene.name;
  SceneData data;
  data.scene = scene;
  data.left = readGrey(folder, scene.left);
  data.right = readGrey(folder, scene.right);
  const cv::Mat truth = readGrey(folder, scene.truth);
  const cv::Mat nonOccluded = readGrey(folder, "nonocc.png");
  const cv::Mat all = readGrey(folder, "all.png");
  const cv::Mat disc = readGrey(folder, "disc.png");
  // The right image, the truth and all three masks must match the left image's size, because the
  // loop below indexes them all with the left view's coordinates.
  for (const cv::Mat* image : std::initializer_list<const cv::Mat*>{&data.right, &truth, &nonOccluded, &all, &disc})
    if (image->size() != data.left.size())
      throw std::runtime_error(folder + ": the images and masks differ in size");

  cv::Mat gradient;
  // Example: I(x-1) = 10 and I(x+1) = 14 give 4; squared and quartered this is 4, not below
  // kTextureThreshold, so the pixel counts as textured.
  cv::Sobel(data.left, gradient, CV_32F, 1, 0, 1);  // I(x+1) - I(x-1): half of it is the central gradient
  gradient = gradient.mul(gradient) * 0.25;
  cv::blur(gradient, gradient, cv::Size(kTextureWindow, kTextureWindow));

  const cv::Size size = data.left.size();
  data.truth.create(size, CV_32FC1);
  // Every mask starts at 0, so a pixel whose truth is 0 (unknown) stays outside all five masks.
  for (cv::Mat* mask : {&data.nonOccluded, &data.occluded, &data.discontinuity, &data.textured, &data.untextured})
    *mask = cv::Mat::zeros(size, CV_8UC1);
  for (int r = 0; r < size.height; ++r)
    for (int c = 0; c < size.width; ++c) {
      const unsigned char t = truth.at<unsigned char>(r, c);
      // Grey level 0 means unknown. Otherwise the level is divided by the scale: with truthScale
      // 16, level 80 is 5 px.
      data.truth.at<float>(r, c) = t == 0 ? kNaN : static_cast<float>(t / scene.truthScale);
      if (t == 0)
        continue;
      const bool seen = nonOccluded.at<unsigned char>(r, c) == 255;
      if (!seen) {
        // A pixel of known truth that is not non-occluded enters the occluded mask only where
        // all.png is 255.
        data.occluded.at<unsigned char>(r, c) = all.at<unsigned char>(r, c) == 255 ? 255 : 0;
        continue;
      }
      data.nonOccluded.at<unsigned char>(r, c) = 255;
      // The discontinuity test comes first, so the three non-occluded classes never overlap and
      // together fill the non-occluded mask.
      if (disc.at<unsigned char>(r, c) == 255)
        data.discontinuity.at<unsigned char>(r, c) = 255;
      else if (gradient.at<float>(r, c) < kTextureThreshold)
        data.untextured.at<unsigned char>(r, c) = 255;
      else
        data.textured.at<unsigned char>(r, c) = 255;
    }
  return data;
}

cv::Mat matchBuiltIn(const SceneData& data, const std::function<void(SteloxContext)>& configure,
                     double* stereoMilliseconds)
{
  const int rows = data.left.rows, cols = data.left.cols;
  Context context;
  check(steloxGetDefaultContextFromMemory(&context.handle,
                                          SteloxRig::rectifiedCalibrationText(rows, cols, cols, 0.1).c_str()),
        "loading the ideal rig");
  check(steloxSetResolution(context.handle, rows, cols), "resolution");
  check(steloxSetRectify(context.handle, 0), "rectification off");
  check(steloxSetDisparity(context.handle, 0, data.scene.disparities), "disparity range");
  // configure runs after the resolution, rectification and range are set, so the settings under
  // test can override any of them.
  if (configure)
    configure(context.handle);

  // Mirrored, the left image is the reference (right) lens's.
  cv::Mat mirrored[2];
  cv::flip(data.left, mirrored[0], 1);
  cv::flip(data.right, mirrored[1], 1);
  // The flipped left image is passed as the right one and the flipped right image as the left one;
  // a pixel at column c ends up at column cols - 1 - c.
  const SteloxImage right = record(mirrored[0]), left = record(mirrored[1]);
  SteloxMonoStereoPair pair;
  check(steloxBuildMonoStereoPairFromBuffers(&right, &left, &pair), "pair");
  check(steloxRectify(context.handle, &pair), "edge images");
  // This run also produces the result read below when no time is asked for.
  check(steloxStereo(context.handle), "matching");
  // The first run also starts the workers and sizes the buffers: the time is
  // the best of three more.
  for (int run = 0; stereoMilliseconds && run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    check(steloxStereo(context.handle), "matching");
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    *stereoMilliseconds = run == 0 ? elapsed : std::min(*stereoMilliseconds, elapsed);
  }
  SteloxImage16 map;
  check(steloxGetImage16(context.handle, SteloxImage16TypeDisparity, SteloxCameraReference, &map), "disparities");
  if (!map.data || map.rows != rows || map.cols != cols)
    throw std::runtime_error("the disparity image has another size than the pair");

  cv::Mat result(rows, cols, CV_32FC1);
  for (int r = 0; r < rows; ++r) {
    // rowIncrement is added in bytes, not in 16-bit codes.
    const unsigned short* codes = reinterpret_cast<const unsigned short*>(
        reinterpret_cast<const unsigned char*>(map.data) + static_cast<long>(r) * map.rowIncrement);
    for (int c = 0; c < cols; ++c) {
      // Reads column cols - 1 - c to undo the mirroring, so the result is in the left view's
      // columns again.
      const unsigned short code = codes[cols - 1 - c];
      // Codes from 0xFF00 up are rejections and become NaN; the others are sixteenths of a pixel,
      // so code 40 gives 2.5 px.
      result.at<float>(r, c) = code >= 0xFF00 ? kNaN : code / 16.0f;
    }
  }
  return result;
}

cv::Mat fromOpenCvDisparity(const cv::Mat& disparity16)
{
  cv::Mat result(disparity16.size(), CV_32FC1);
  for (int r = 0; r < disparity16.rows; ++r)
    for (int c = 0; c < disparity16.cols; ++c) {
      const short value = disparity16.at<short>(r, c);
      // Example: 37 gives 2.3125 px; any negative value, such as -16, gives NaN.
      result.at<float>(r, c) = value < 0 ? kNaN : value / 16.0f;
    }
  return result;
}

SceneScore scoreDisparities(const cv::Mat& disparity, const SceneData& data)
{
  SceneScore score;
  // The regions overlap: a non-occluded pixel is counted in nonOccluded and again in one of
  // textured, untextured and discontinuity. disparity is indexed with the masks' coordinates, so
  // it must have the left view's size.
  const std::pair<const cv::Mat*, RegionScore*> regions[] = {{&data.nonOccluded, &score.nonOccluded},
                                                             {&data.textured, &score.textured},
                                                             {&data.untextured, &score.untextured},
                                                             {&data.discontinuity, &score.discontinuity},
                                                             {&data.occluded, &score.occluded}};
  for (const auto& [mask, region] : regions)
    for (int r = 0; r < mask->rows; ++r)
      for (int c = 0; c < mask->cols; ++c) {
        if (mask->at<unsigned char>(r, c) != 255)
          continue;
        // pixels counts every masked pixel, and the masks only hold pixels of known truth.
        ++region->pixels;
        const float d = disparity.at<float>(r, c);
        if (std::isnan(d))
          continue;
        ++region->valid;
        // Example: d = 5.5 and truth 4 give an error of 1.5, counted in off1 only; an error of 2.5
        // counts in both.
        const float error = std::fabs(d - data.truth.at<float>(r, c));
        region->off1 += error > 1.0f;
        region->off2 += error > 2.0f;
      }
  return score;
}

}  // namespace SteloxCli
