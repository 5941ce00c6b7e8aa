// The 3D points of a view context's current frame, produced on the
// frame-processing thread and read by the point-cloud window on the GUI
// thread; `mutex` guards the three vectors.
#ifndef STELOXDEMO_POINTCLOUDDATA_H
#define STELOXDEMO_POINTCLOUDDATA_H

#include "SteloxDemoTypes.h"

#include <QMutex>

#include <vector>

namespace SteloxDemo {

struct DisplayBitmap;
class StereoData;

class PointCloudData {
public:
  // Room for 737280 points of five floats; the vector keeps it between frames.
  static constexpr std::size_t POINT_FLOAT_CAPACITY = 3686400;

  PointCloudData(DisplayBitmap& texture, StereoData& data);

  // Rebuilds the points from the current disparity image: five floats per
  // valid pixel, x, y, z of StereoData::PointFromDisparity and the texture
  // coordinates (column / columns, row / rows). Call with `mutex` held and the
  // frame manager's context lock taken. A failed disparity fetch leaves the
  // vector empty.
  void Update();

  DisplayBitmap& Texture() { return m_texture; }
  Resolution_t OutputResolution() const { return m_resolution; }
  const std::vector<float>& Points() const { return m_points; }
  const std::vector<float>& FieldOfView() const { return m_fieldOfView; }
  const std::vector<float>& Backdrop() const { return m_backdrop; }

  QMutex mutex;

private:
  DisplayBitmap& m_texture;  // RECTIFIED_RIGHT of the view context
  StereoData& m_data;
  Resolution_t m_resolution;
  std::vector<float> m_points;
  std::vector<float> m_fieldOfView;  // filled by the point-cloud window's geometry (3 floats a vertex)
  std::vector<float> m_backdrop;
};

}  // namespace SteloxDemo

#endif
