// Matching quality on real scenes with ground truth (the Middlebury pairs of
// the shared data): the scene table, the built-in matcher run through the C
// interface on a pair that is already rectified, and scores per region class.
// Shared by the quality test, the quality benchmark and the settings sweep,
// so that they all measure the same thing.
#ifndef STELOX_JOBS_SCENEQUALITY_H
#define STELOX_JOBS_SCENEQUALITY_H

#include "stelox.h"

#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

namespace SteloxCli {

struct QualityScene {
  const char* name;  // folder under <data>/stereo
  const char* left;  // image files; the ground truth and masks belong to the left view
  const char* right;
  const char* truth;
  double truthScale;  // ground-truth grey level per pixel of disparity; 0 = unknown
  int disparities;    // searched range 0 .. disparities - 1, a multiple of 16
};

// Tsukuba, Venus, Teddy and Cones.
const std::vector<QualityScene>& qualityScenes();

// The grey images of a scene and its region masks, all of the left view's size.
struct SceneData {
  QualityScene scene;
  cv::Mat left, right;    // CV_8UC1
  cv::Mat truth;          // CV_32FC1, pixels of disparity, NaN where unknown
  cv::Mat nonOccluded;    // CV_8UC1 masks, 255 inside
  cv::Mat occluded;       // ground truth known, seen by the left view only
  cv::Mat discontinuity;  // non-occluded, near a depth edge
  cv::Mat textured;       // non-occluded, away from depth edges, with texture
  cv::Mat untextured;     // the same without texture
};

// Reads <dataDir>/stereo/<name>/...; throws std::runtime_error naming the
// file that cannot be read.
SceneData loadScene(const std::string& dataDir, const QualityScene& scene);

// Left-view disparities in pixels (NaN where invalid) of the built-in
// matcher: the mirrored pair (the library's reference is the right lens)
// goes through the C interface into a context of an ideal rig of the image's
// size with rectification off, range 0 .. disparities - 1. configure, when
// set, applies the settings under test to that context first. Throws
// std::runtime_error when a library call fails.
// stereoMilliseconds, when set, receives the time of steloxStereo alone.
cv::Mat matchBuiltIn(const SceneData& data, const std::function<void(SteloxContext)>& configure,
                     double* stereoMilliseconds = nullptr);

// Left-view disparities (NaN where invalid) of a 16-bit OpenCV matcher result
// in sixteenths of a pixel, negative where invalid.
cv::Mat fromOpenCvDisparity(const cv::Mat& disparity16);

struct RegionScore {
  long pixels = 0;  // of the region with known ground truth
  long valid = 0;
  long off1 = 0;  // valid and more than 1 px off
  long off2 = 0;  // valid and more than 2 px off
  double density() const { return pixels ? 100.0 * valid / pixels : 0.0; }
  double off1Share() const { return valid ? 100.0 * off1 / valid : 0.0; }  // % of the valid pixels
  double off2Share() const { return valid ? 100.0 * off2 / valid : 0.0; }
};

struct SceneScore {
  RegionScore nonOccluded, textured, untextured, discontinuity, occluded;
};

SceneScore scoreDisparities(const cv::Mat& disparity, const SceneData& data);

}  // namespace SteloxCli

#endif
