// The 3D points of a view context's current frame, produced on the
// frame-processing thread and read by the point-cloud window on the GUI
// thread; `mutex` guards the three vectors and the generation count.
#ifndef STELOXDEMO_POINTCLOUDDATA_H
#define STELOXDEMO_POINTCLOUDDATA_H

#include "SteloxDemoTypes.h"
#include "stelox.h"

#include <QMutex>

#include <cstdint>
#include <vector>

namespace SteloxDemo {

struct DisplayBitmap;
class StereoData;

class PointCloudData {
public:
  // Room for 737280 points of five floats (x, y, z, u, v); the vector keeps
  // it between frames, and the window's point buffer has the same size.
  static constexpr std::size_t POINT_FLOAT_CAPACITY = 3686400;
  static constexpr std::size_t FLOATS_PER_POINT = 5;
  // Field of view: 12 line segments, 3 floats a vertex.
  static constexpr std::size_t FIELD_OF_VIEW_VERTICES = 24;
  // Backdrop: one quad as a triangle strip, 3 floats a vertex.
  static constexpr std::size_t BACKDROP_VERTICES = 4;

  PointCloudData(DisplayBitmap& texture, StereoData& data);
  ~PointCloudData();
  PointCloudData(const PointCloudData&) = delete;
  PointCloudData& operator=(const PointCloudData&) = delete;

  // Rebuilds the field of view and the backdrop for the current output size
  // and disparity range, then the points from the current disparity image:
  // one point per valid pixel, (x, y, z) as StereoData::PointFromDisparity
  // gives them, taken from one library call for the whole frame, and the
  // texture coordinates (column / columns, row / rows). Call with `mutex`
  // held and the frame manager's context lock taken. A failed disparity or
  // point fetch leaves no points.
  void Update();

  DisplayBitmap& Texture() { return m_texture; }
  Resolution_t OutputResolution() const { return m_resolution; }
  const std::vector<float>& Points() const { return m_points; }
  // The image corners at the nearest and the farthest disparity, in the
  // points' coordinates (StereoData::PointFromDisparity): 12 line segments.
  const std::vector<float>& FieldOfView() const { return m_fieldOfView; }
  const std::vector<float>& Backdrop() const { return m_backdrop; }
  // Counts the updates, so that a reader can skip data it has already seen.
  std::uint64_t Generation() const { return m_generation; }

  QMutex mutex;

private:
  // The four corner pixels at disparity code d16 (sixteenths of a pixel), in
  // the order (0, 0), (0, last column), (last row, 0), (last row, last column).
  void Corners(unsigned d16, float corners[4][3]) const;
  void ComputeGeometry();

  DisplayBitmap& m_texture;  // RECTIFIED_RIGHT of the view context
  StereoData& m_data;
  Resolution_t m_resolution;
  std::vector<float> m_points;
  std::vector<float> m_fieldOfView;
  std::vector<float> m_backdrop;
  std::uint64_t m_generation = 0;
  SteloxImage3d* m_image3d = nullptr;  // the frame's points, reused between frames
};

}  // namespace SteloxDemo

#endif
