// Disparities to 3D points and back with the pinhole model of the rectified
// image, the camera-to-world transform, 3D images and transform files.
#include "context/Projection3d.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr int kPointBytes = static_cast<int>(sizeof(SteloxPoint3d));
constexpr unsigned short kFirstInvalidCode = 0xFF00;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void applyInDouble(const ZorTransform3d& transform, float& x, float& y, float& z)
{
  double px = x, py = y, pz = z;
  transform.apply(px, py, pz);
  x = static_cast<float>(px);
  y = static_cast<float>(py);
  z = static_cast<float>(pz);
}

}  // namespace

Projection3d::Projection3d(const Projection3d& other)
{
  m_worldTransform.setMatrix(other.m_worldTransform.data());
  m_worldInverse.setMatrix(other.m_worldInverse.data());
}

// Single precision throughout, as the 16-bit disparities deserve. The
// negated range tests also refuse NaN.
SteloxError Projection3d::RCDFloatToXYZ(const ContextGeometry& geometry, float row, float col, float disparity,
                                        float& x, float& y, float& z) const
{
  if (!(row >= 0.0f && row < static_cast<float>(geometry.outputRows()) && col >= 0.0f &&
        col < static_cast<float>(geometry.outputCols())))
    return SteloxErrorInvalidCoordinates;
  if (!(disparity > 0.0f))
    return SteloxErrorNonPositiveDisparity;
  const ImageDim offset = geometry.outputWindowOffset();
  const float k = static_cast<float>(geometry.getBaseline()) / disparity;
  z = static_cast<float>(geometry.getFocalLength()) * k;
  y = (static_cast<float>(offset.rows) + row - static_cast<float>(geometry.getImageCenterRow())) * k;
  x = (col + static_cast<float>(offset.cols) - static_cast<float>(geometry.getImageCenterCol())) * k;
  return SteloxErrorOk;
}

SteloxError Projection3d::RCD16ToXYZ(const ContextGeometry& geometry, int row, int col, unsigned short disparity16,
                                     float& x, float& y, float& z) const
{
  return RCDFloatToXYZ(geometry, static_cast<float>(row), static_cast<float>(col), disparity16 / 16.0f, x, y, z);
}

SteloxError Projection3d::XYZToRCD(const ContextGeometry& geometry, float x, float y, float z, float& row, float& col,
                                   float& disparity) const
{
  if (!(z > 0.0f))
    return SteloxErrorNonPositiveDistance;
  const ImageDim offset = geometry.outputWindowOffset();
  const float k = static_cast<float>(geometry.getFocalLength()) / z;
  col = x * k + static_cast<float>(geometry.getImageCenterCol()) - static_cast<float>(offset.cols);
  row = y * k + static_cast<float>(geometry.getImageCenterRow()) - static_cast<float>(offset.rows);
  disparity = k * static_cast<float>(geometry.getBaseline());
  return SteloxErrorOk;
}

SteloxError Projection3d::RCDFloatToWorldXYZ(const ContextGeometry& geometry, float row, float col, float disparity,
                                             float& x, float& y, float& z) const
{
  float px = 0.0f, py = 0.0f, pz = 0.0f;
  const SteloxError error = RCDFloatToXYZ(geometry, row, col, disparity, px, py, pz);
  if (error != SteloxErrorOk)
    return error;
  applyInDouble(m_worldTransform, px, py, pz);
  x = px;
  y = py;
  z = pz;
  return SteloxErrorOk;
}

SteloxError Projection3d::RCD16ToWorldXYZ(const ContextGeometry& geometry, int row, int col, unsigned short disparity16,
                                          float& x, float& y, float& z) const
{
  return RCDFloatToWorldXYZ(geometry, static_cast<float>(row), static_cast<float>(col), disparity16 / 16.0f, x, y, z);
}

SteloxError Projection3d::WorldXYZToRCD(const ContextGeometry& geometry, float x, float y, float z, float& row,
                                        float& col, float& disparity) const
{
  applyInDouble(m_worldInverse, x, y, z);
  return XYZToRCD(geometry, x, y, z, row, col, disparity);
}

// A matrix with m33 = 0 is no rigid transform (its translation would be
// infinite) and is refused like a singular rotation, leaving the transform as
// it was.
SteloxError Projection3d::setSteloxToWorldTransform(const SteloxTransform& transform)
{
  const auto& m = transform.matrix;
  for (int row = 0; row < 3; ++row)
    if (m[row][0] * m[row][0] + m[row][1] * m[row][1] + m[row][2] * m[row][2] == 0.0)
      return SteloxErrorSingularRotationMatrix;
  if (m[3][3] == 0.0)
    return SteloxErrorInvalidParameter;
  double elements[4][4];
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      elements[row][col] = m[row][col];
    elements[row][3] = m[row][3] / m[3][3];
  }
  elements[3][0] = elements[3][1] = elements[3][2] = 0.0;
  elements[3][3] = 1.0;
  m_worldTransform.setMatrix(&elements[0][0]);
  // The copy keeps the derived angles only, so the inverse is a proper
  // rotation even when the given one is not.
  m_worldInverse = m_worldTransform;
  m_worldInverse.invert();
  return SteloxErrorOk;
}

void Projection3d::getSteloxToWorldTransform(SteloxTransform& transform) const
{
  std::memcpy(transform.matrix, m_worldTransform.data(), sizeof transform.matrix);
}

// The record and its points cross the interface as plain pointers; both are
// released again by destroyImage3d.
SteloxError Projection3d::createImage3d(const ContextGeometry& geometry, SteloxImage3d*& image)
{
  const int rows = geometry.getRectifiedSize().rows;
  const int cols = geometry.getRectifiedSize().cols;
  if (rows < 1 || cols < 1)
    return SteloxErrorInvalidResolution;
  if (cols > std::numeric_limits<std::int32_t>::max() / kPointBytes ||
      static_cast<std::size_t>(rows) > std::numeric_limits<std::size_t>::max() / kPointBytes / cols)
    return SteloxErrorBadAlloc;
  auto record = std::make_unique<SteloxImage3d>();
  auto points = std::make_unique<SteloxPoint3d[]>(static_cast<std::size_t>(rows) * cols);
  record->rows = rows;
  record->cols = cols;
  record->rowIncrement = cols * kPointBytes;
  record->points = points.release();
  image = record.release();
  return SteloxErrorOk;
}

void Projection3d::destroyImage3d(SteloxImage3d*& image)
{
  if (image == nullptr)
    return;
  std::unique_ptr<SteloxImage3d> record(image);
  std::unique_ptr<SteloxPoint3d[]> points(record->points);
  image = nullptr;
}

// The disparity image must have the rectified size in both directions: its
// columns are walked, and the 3D image only has room for the rectified
// columns. A caller's record with no points or rows shorter than their width
// is refused rather than written through.
SteloxError Projection3d::extractImage3d(const ContextGeometry& geometry, const Image<unsigned short>& disparityImage,
                                         SteloxImage3d& image, bool world) const
{
  const ImageDim rectified = geometry.getRectifiedSize();
  if (image.rows != rectified.rows || image.cols != rectified.cols)
    return SteloxErrorImage3dSizeMismatch;
  if (disparityImage.nRows() != rectified.rows || disparityImage.nCols() != rectified.cols)
    return SteloxErrorDisparitySizeMismatch;
  if (image.points == nullptr)
    return SteloxErrorNullBuffer;
  const int pointsPerRow = image.rowIncrement / kPointBytes;
  if (pointsPerRow < image.cols)
    return SteloxErrorInvalidRowIncrement;

  const double focal = geometry.getFocalLength();
  const double depthTimesDisparity =
      static_cast<double>(static_cast<float>(geometry.getBaseline()) * static_cast<float>(geometry.getFocalLength()));
  for (int i = 0; i < disparityImage.nRows(); ++i) {
    const unsigned short* disparity = &disparityImage[i][0];
    SteloxPoint3d* point = image.points + static_cast<std::ptrdiff_t>(i) * pointsPerRow;
    for (int j = 0; j < disparityImage.nCols(); ++j, ++point) {
      const unsigned short g = disparity[j];
      if (g == 0 || g >= kFirstInvalidCode) {
        *point = SteloxPoint3d{0.0f, 0.0f, 0.0f};
        continue;
      }
      const double z = depthTimesDisparity / (g / 16.0);
      double y = (i - geometry.getImageCenterRow()) * z / focal;
      double x = (j - geometry.getImageCenterCol()) * z / focal;
      double depth = z;
      if (world)
        m_worldTransform.apply(x, y, depth);
      *point = SteloxPoint3d{static_cast<float>(x), static_cast<float>(y), static_cast<float>(depth)};
    }
  }
  return SteloxErrorOk;
}

SteloxError Projection3d::getTransformFromFile(const char* fileName, SteloxTransform& transform)
{
  const File file(std::fopen(fileName, "r"));
  ZorTransform3d read;
  if (!file || !read.read(file.get()))
    return SteloxErrorCorruptTransformFile;
  std::memcpy(transform.matrix, read.data(), sizeof transform.matrix);
  return SteloxErrorOk;
}

// The angles come from the matrix as given; the translation is written as it
// stands, not divided by m33. A failed write or close is reported too.
SteloxError Projection3d::writeTransformToFile(const char* fileName, const SteloxTransform& transform)
{
  File file(std::fopen(fileName, "w"));
  if (!file)
    return SteloxErrorCorruptTransformFile;
  ZorTransform3d written;
  written.setMatrix(&transform.matrix[0][0]);
  const bool ok = written.write(file.get());
  if (std::fclose(file.release()) != 0 || !ok)
    return SteloxErrorCorruptTransformFile;
  return SteloxErrorOk;
}
