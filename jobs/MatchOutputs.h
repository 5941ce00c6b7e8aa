// The files of one matched pair: encoding each output and writing it so that
// a file appears under its final name only when it is complete.
#ifndef STELOX_JOBS_MATCHOUTPUTS_H
#define STELOX_JOBS_MATCHOUTPUTS_H

#include "MatchJob.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace SteloxCli {

// A disparity code of the library that gives a 3D point: below the invalid
// codes (0xFF00 and up) and above 0 (the OpenCV matchers' invalid value, and
// an infinitely far point).
inline bool isValidCode(unsigned short code)
{
  return code > 0 && code < 0xFF00;
}

// 255 where the code is valid, 0 elsewhere (CV_8UC1).
cv::Mat validMask(const cv::Mat& codes);

struct CloudPoint {
  float x, y, z;  // metres, camera frame (right lens) or world frame
  unsigned char red, green, blue;
};

struct PairImages {
  cv::Mat rectifiedLeft;  // output windows; CV_8UC3 (BGR) or CV_8UC1
  cv::Mat rectifiedRight;
  cv::Mat codes;  // CV_16UC1, the library's codes for the chosen reference
  cv::Mat depth;  // CV_32FC1 metres, NaN where there is no point
  std::vector<CloudPoint> cloud;
  int minDisparity = 0;  // searched range, shown by the colour legend
  int maxDisparity = 0;
};

// What the summary says besides the report's figures.
struct SummaryFacts {
  PairFiles pair;
  std::string calibration;  // the file, or "rectified"
  std::string configuration;
  std::string reference;
  std::string algorithm;
  bool rectification = true;
  double focalLength = 0.0;  // output pixels
  double baseline = 0.0;
  double centreRow = 0.0;
  double centreCol = 0.0;
  std::string transformFile;
  // Effective stereo settings as JSON values (numbers, true/false and quoted names).
  std::vector<std::pair<std::string, std::string>> settings;
  // The built-in matcher's invalid pixels per validation that rejected them
  // ("texture", "uniqueness", "back_and_forth", "surface", "subpixel"); empty
  // for the OpenCV matchers, which mark every invalid pixel 0.
  std::vector<std::pair<std::string, long>> rejected;
};

// Colour-coded disparities over [minDisparity, maxDisparity] with a legend
// bar below the map; invalid pixels black.
cv::Mat colourDisparity(const cv::Mat& codes, int minDisparity, int maxDisparity);

// Binary little-endian PLY: x y z as float, red green blue as uchar.
std::vector<unsigned char> plyBytes(const std::vector<CloudPoint>& cloud);

// Writes the bytes to a hidden temporary file beside path and renames it to
// path. On failure or cancellation the temporary file is removed and
// MatchError is thrown (Failure naming path, or Interrupted).
void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                         const std::atomic<bool>* cancel);

// Creates the folder and its parents; MatchError (Failure) naming it when
// that is impossible.
void makeFolders(const std::string& folder);

// Writes the chosen outputs and summary.json (last) into folder; fills the
// report's write and total times and file list.
void writeOutputs(const std::string& folder, unsigned outputs, const PairImages& images, const SummaryFacts& facts,
                  MatchReport& report, std::chrono::steady_clock::time_point start, const std::atomic<bool>* cancel);

}  // namespace SteloxCli

#endif
