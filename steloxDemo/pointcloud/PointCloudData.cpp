#include "PointCloudData.h"

#include "StereoData.h"

#include <algorithm>

namespace SteloxDemo {

PointCloudData::PointCloudData(DisplayBitmap& texture, StereoData& data) : m_texture(texture), m_data(data)
{
  m_points.reserve(POINT_FLOAT_CAPACITY);
}

PointCloudData::~PointCloudData()
{
  steloxDestroyImage3d(&m_image3d);
}

void PointCloudData::Corners(unsigned d16, float corners[4][3]) const
{
  // The outermost pixels: the library converts only coordinates inside the image.
  const int lastRow = std::max(int(m_resolution.height) - 1, 0);
  const int lastCol = std::max(int(m_resolution.width) - 1, 0);
  const int at[4][2] = {{0, 0}, {0, lastCol}, {lastRow, 0}, {lastRow, lastCol}};
  for (int i = 0; i < 4; ++i) {
    // The same coordinates as the points, so that the outline frames them.
    const Point3_t point = m_data.PointFromDisparity(at[i][1], at[i][0], static_cast<unsigned short>(d16));
    corners[i][0] = point.x;
    corners[i][1] = point.y;
    corners[i][2] = point.z;
  }
}

void PointCloudData::ComputeGeometry()
{
  int minimum = 0, maximum = 0;
  if (m_data.UsesOpenCV()) {
    int count = 0;
    m_data.OpenCVDisparityRange(minimum, count);
    maximum = minimum + count;
  } else {
    m_data.Disparity(minimum, maximum);
  }
  const unsigned nearD16 = unsigned(maximum) * 16;
  const unsigned farD16 = minimum > 0 ? unsigned(minimum) * 16 : 1;  // disparity 0 lies at infinity
  float nearCorners[4][3], farCorners[4][3];
  Corners(nearD16, nearCorners);
  Corners(farD16, farCorners);

  // Rectangle edges in corner order (0, 0) - (0, cols) - (rows, cols) - (rows, 0).
  static const int edges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
  m_fieldOfView.clear();
  const auto vertex = [this](const float* v) { m_fieldOfView.insert(m_fieldOfView.end(), v, v + 3); };
  for (const auto& edge : edges) {
    vertex(nearCorners[edge[0]]);
    vertex(nearCorners[edge[1]]);
  }
  for (const auto& edge : edges) {
    vertex(farCorners[edge[0]]);
    vertex(farCorners[edge[1]]);
  }
  for (int i = 0; i < 4; ++i) {
    vertex(nearCorners[i]);
    vertex(farCorners[i]);
  }

  // A strip (0, columns), (0, 0), (rows, columns), (rows, 0): counter-clockwise
  // as seen from the camera, so that face culling keeps it.
  m_backdrop.clear();
  for (int i : {1, 0, 3, 2})
    m_backdrop.insert(m_backdrop.end(), farCorners[i], farCorners[i] + 3);
}

void PointCloudData::Update()
{
  ++m_generation;
  m_resolution = m_data.Resolution();
  ComputeGeometry();
  m_points.clear();

  SteloxImage16 image{};
  if (m_data.DisparityImage16(image) != SteloxErrorOk || !image.data || image.rows <= 0 || image.cols <= 0)
    return;
  if (m_data.ExtractPoints(m_image3d) != SteloxErrorOk || m_image3d->rows < image.rows || m_image3d->cols < image.cols)
    return;
  // The output window is centred in the rectified image the points cover.
  const int offsetRow = (m_image3d->rows - image.rows) / 2;
  const int offsetCol = (m_image3d->cols - image.cols) / 2;
  const auto* points = reinterpret_cast<const unsigned char*>(m_image3d->points);
  const bool openCV = m_data.UsesOpenCV();
  int openCVMin = 0, openCVCount = 0;
  if (openCV)
    m_data.OpenCVDisparityRange(openCVMin, openCVCount);
  const unsigned openCVInvalidBelow = unsigned(std::max(openCVMin, 0)) * 16;
  const auto* source = reinterpret_cast<const unsigned char*>(image.data);
  // Room for every pixel up to the capacity, filled through a pointer and
  // cut to what was written: no per-point growth checks.
  const std::size_t room = std::min(POINT_FLOAT_CAPACITY / FLOATS_PER_POINT,
                                    static_cast<std::size_t>(image.rows) * static_cast<std::size_t>(image.cols));
  m_points.resize(room * FLOATS_PER_POINT);
  float* out = m_points.data();
  const float* const end = out + m_points.size();
  for (int row = 0; row < image.rows; ++row) {
    const auto* line =
        reinterpret_cast<const unsigned short*>(source + static_cast<std::ptrdiff_t>(row) * image.rowIncrement);
    const auto* rowPoints = reinterpret_cast<const SteloxPoint3d*>(
                                points + static_cast<std::ptrdiff_t>(row + offsetRow) * m_image3d->rowIncrement) +
                            offsetCol;
    for (int col = 0; col < image.cols; ++col) {
      const unsigned d = line[col];
      // Built-in codes above 0xFEFF mark invalid pixels; the OpenCV matchers
      // write values at or below their minimum instead. Disparity 0 (at
      // infinity) has no point.
      const bool isPoint = openCV ? d > openCVInvalidBelow : d <= 0xFEFF;
      if (!isPoint || d == 0 || out == end)
        continue;
      // The display's axes, as StereoData::PointFromDisparity turns them.
      const SteloxPoint3d& point = rowPoints[col];
      out[0] = -point.x;
      out[1] = point.y;
      out[2] = -point.z;
      out[3] = float(col) / float(image.cols);
      out[4] = float(row) / float(image.rows);
      out += FLOATS_PER_POINT;
    }
  }
  m_points.resize(static_cast<std::size_t>(out - m_points.data()));
}

}  // namespace SteloxDemo
