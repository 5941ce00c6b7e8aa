/*
 * Calibrates a stereo camera from matching lists of left and right chessboard images. Each image
 * is read in greyscale and its inner corners are found and refined, and only pairs with the board
 * in both images are kept. The kept corners calibrate each camera alone, then cv::stereoCalibrate
 * refines the pair from those intrinsics, and the distortion vectors are trimmed to five
 * coefficients. cornerDisparities later maps the stored corners through a rig built from the
 * result to measure the rectified disparity range.
 */
#include "ChessboardCalibration.h"

#include <algorithm>
#include <fstream>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace SteloxRig {

bool ChessboardCalibration::findCorners(const cv::Mat& grey, cv::Size boardSize, std::vector<cv::Point2f>& corners)
{
  // Cleared so that corners from an earlier call never carry over into this one.
  corners.clear();
  if (!cv::findChessboardCorners(grey, boardSize, corners, cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
    return false;
  // Sub-pixel refinement runs only after the coarse search succeeds. It uses an 11-pixel
  // half-window and stops after 100 iterations or a move below 0.001 pixels.
  cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-3));
  return true;
}

ChessboardCalibration::Result ChessboardCalibration::calibrate(const std::vector<std::string>& leftImages,
                                                               const std::vector<std::string>& rightImages,
                                                               cv::Size boardSize, double squareSize)
{
  if (leftImages.size() != rightImages.size())
    throw RigError("chessboards: " + std::to_string(leftImages.size()) + " left images but " +
                   std::to_string(rightImages.size()) + " right images");
  if (boardSize.width < 2 || boardSize.height < 2 || !(squareSize > 0.0))
    throw RigError("chessboards: the board needs at least 2 x 2 inner corners and a positive square size");

  // Object points lie on the z = 0 plane, row by row with columns fastest. For example, a 9 x 6
  // board with 0.025 m squares gives 54 points, the last at (0.2, 0.125, 0).
  std::vector<cv::Point3f> board;
  for (int r = 0; r < boardSize.height; ++r)
    for (int c = 0; c < boardSize.width; ++c)
      board.emplace_back(static_cast<float>(c * squareSize), static_cast<float>(r * squareSize), 0.0f);

  Result result;
  // Stays empty until the first image is read, and every later image must match it.
  cv::Size size;
  std::vector<std::vector<cv::Point3f>> objectPoints;
  std::vector<std::vector<cv::Point2f>> leftPoints;
  std::vector<std::vector<cv::Point2f>> rightPoints;
  for (std::size_t i = 0; i < leftImages.size(); ++i) {
    std::vector<cv::Point2f> corners[2];
    bool found = true;
    for (int side = 0; side < 2; ++side) {
      const std::string& path = side == 0 ? leftImages[i] : rightImages[i];
      // Checked first so that OpenCV does not log its own complaint.
      if (!std::ifstream(path))
        throw RigError(path + ": cannot read the image");
      const cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
      if (image.empty())
        throw RigError(path + ": cannot read the image");
      if (size.area() == 0)
        size = image.size();
      if (image.size() != size)
        throw RigError(path + ": image size " + std::to_string(image.cols) + " x " + std::to_string(image.rows) +
                       " differs from " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                       " of the first image");
      // Short-circuits: when the left board is missing, the right image is still read and
      // size-checked but not searched.
      found = found && findCorners(image, boardSize, corners[side]);
    }
    if (!found)
      continue;
    objectPoints.push_back(board);
    leftPoints.push_back(corners[0]);
    rightPoints.push_back(corners[1]);
  }
  result.pairs = static_cast<int>(objectPoints.size());
  result.leftCorners = leftPoints;
  result.rightCorners = rightPoints;
  if (result.pairs < 3)
    throw RigError("chessboards: the " + std::to_string(boardSize.width) + " x " + std::to_string(boardSize.height) +
                   " board was found in both images of only " + std::to_string(result.pairs) +
                   " pairs; at least 3 are needed");

  OpenCvStereoCalibration& c = result.calibration;
  c.imageSize = size;
  std::vector<cv::Mat> rvecs;
  std::vector<cv::Mat> tvecs;
  // Each camera alone first: the stereo refinement then starts from good
  // intrinsics and only has to settle the pair.
  const int flags = cv::CALIB_FIX_K3;
  // rvecs and tvecs are shared scratch space; the per-view poses are not used afterwards.
  cv::calibrateCamera(objectPoints, leftPoints, size, c.M1, c.D1, rvecs, tvecs, flags);
  cv::calibrateCamera(objectPoints, rightPoints, size, c.M2, c.D2, rvecs, tvecs, flags);
  cv::Mat E;
  cv::Mat F;
  // Starts from the single-camera matrices, fills R and T relating the first camera to the second,
  // and returns the RMS reprojection error. E and F are discarded.
  result.rms = cv::stereoCalibrate(objectPoints, leftPoints, rightPoints, c.M1, c.D1, c.M2, c.D2, size, c.R, c.T, E, F,
                                   cv::CALIB_USE_INTRINSIC_GUESS | flags,
                                   cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-6));
  // Flattened to one row and cut to k1, k2, p1, p2, k3; the clone gives the result its own data.
  c.D1 = c.D1.reshape(1, 1).colRange(0, 5).clone();
  c.D2 = c.D2.reshape(1, 1).colRange(0, 5).clone();
  return result;
}

// any marks the first mapped corner, so smallest and largest are written only when some corner
// maps; on false they keep the caller's values. Pairs and corners run to the shorter list.
// Example: left rectified column 340.0 and right 310.5 give 29.5.
bool ChessboardCalibration::cornerDisparities(const RigModel& rig, const Result& result, double& smallest,
                                              double& largest)
{
  bool any = false;
  for (std::size_t pair = 0; pair < result.leftCorners.size() && pair < result.rightCorners.size(); ++pair) {
    const std::vector<cv::Point2f>& left = result.leftCorners[pair];
    const std::vector<cv::Point2f>& right = result.rightCorners[pair];
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
      double leftRow = 0.0, leftCol = 0.0, rightRow = 0.0, rightCol = 0.0;
      // rawToRectified takes the row before the column, so y goes first. The corner is skipped
      // when either lens cannot map it.
      if (!rig.rawToRectified(RigLens::Left, left[i].y, left[i].x, leftRow, leftCol) ||
          !rig.rawToRectified(RigLens::Right, right[i].y, right[i].x, rightRow, rightCol))
        continue;
      const double disparity = leftCol - rightCol;
      smallest = any ? std::min(smallest, disparity) : disparity;
      largest = any ? std::max(largest, disparity) : disparity;
      any = true;
    }
  }
  return any;
}

}  // namespace SteloxRig
