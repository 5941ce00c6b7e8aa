/*
 * Turns the current 16-bit disparity image into a flat float array of points for the 3D view.
 * Which values count as points depends on whether the stereo data uses OpenCV. The array is
 * reserved once for the maximum point count, so rebuilding it never reallocates.
 */
#include "PointCloudData.h"

#include "StereoData.h"

namespace SteloxDemo {

PointCloudData::PointCloudData(DisplayBitmap& texture, StereoData& data) : m_texture(texture), m_data(data)
{
  m_points.reserve(POINT_FLOAT_CAPACITY);
}

void PointCloudData::Update()
{
  m_resolution = m_data.Resolution();
  m_points.clear();
  SteloxImage16 image{};
  if (m_data.DisparityImage16(image) != SteloxErrorOk || !image.data)
    return;
  const bool openCV = m_data.UsesOpenCV();
  int openCVMin = 0, openCVCount = 0;
  if (openCV)
    m_data.OpenCVDisparityRange(openCVMin, openCVCount);
  const auto* source = reinterpret_cast<const unsigned char*>(image.data);
  for (int row = 0; row < image.rows; ++row) {
    const auto* line = reinterpret_cast<const unsigned short*>(source + static_cast<std::ptrdiff_t>(row) * image.rowIncrement);
    for (int col = 0; col < image.cols; ++col) {
      const unsigned d = line[col];
      // With OpenCV, a value counts only when it is above the range minimum times 16; otherwise
      // values up to 0xFEFF count. Zero is never a point.
      const bool isPoint = openCV ? d > unsigned(openCVMin) * 16 : d <= 0xFEFF;
      // A pixel is skipped when its five floats would not fit in the reserved room; for example, a
      // 640 × 480 image has at most 307200 points, which fit.
      if (!isPoint || d == 0 || m_points.size() + 5 > POINT_FLOAT_CAPACITY)
        continue;
      const Point3_t point = m_data.PointFromDisparity(col, row, static_cast<unsigned short>(d));
      m_points.insert(m_points.end(), {point.x, point.y, point.z, float(col) / image.cols, float(row) / image.rows});
    }
  }
}

}  // namespace SteloxDemo
