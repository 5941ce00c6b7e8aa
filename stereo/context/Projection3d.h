// 3D projection of a stereo context: disparities to 3D points and back with
// the pinhole model of the rectified image, the camera-to-world transform,
// 3D images and transform files.
//
// Positions are in pixels of the output image (the window the disparity image
// is handed out in); disparities in pixels; points in the unit of the
// calibration's baseline (metres), camera frame x right, y down, z forward
// from the reference (right) lens. Outputs are written only on success.
#ifndef STELOX_CONTEXT_PROJECTION3D_H
#define STELOX_CONTEXT_PROJECTION3D_H

#include "ZorTransform3d.h"
#include "context/ContextGeometry.h"
#include "image/Image.h"
#include "stelox.h"

class Projection3d {
public:
  Projection3d() = default;
  // The world transform travels as its matrix: copying a transform object
  // would rebuild the rotation from the derived angles.
  Projection3d(const Projection3d& other);
  Projection3d& operator=(const Projection3d&) = delete;

  // SteloxErrorInvalidCoordinates for a position outside the output,
  // SteloxErrorNonPositiveDisparity for a disparity not above 0.
  SteloxError RCDFloatToXYZ(const ContextGeometry& geometry, float row, float col, float disparity, float& x, float& y,
                            float& z) const;
  // disparity16 / 16 pixels; invalid codes are not recognised here.
  SteloxError RCD16ToXYZ(const ContextGeometry& geometry, int row, int col, unsigned short disparity16, float& x,
                         float& y, float& z) const;
  // SteloxErrorNonPositiveDistance for z not above 0; the position is not
  // checked against the output.
  SteloxError XYZToRCD(const ContextGeometry& geometry, float x, float y, float z, float& row, float& col,
                       float& disparity) const;
  SteloxError RCDFloatToWorldXYZ(const ContextGeometry& geometry, float row, float col, float disparity, float& x,
                                 float& y, float& z) const;
  SteloxError RCD16ToWorldXYZ(const ContextGeometry& geometry, int row, int col, unsigned short disparity16, float& x,
                              float& y, float& z) const;
  SteloxError WorldXYZToRCD(const ContextGeometry& geometry, float x, float y, float z, float& row, float& col,
                            float& disparity) const;

  // SteloxErrorSingularRotationMatrix when a rotation row is all zero,
  // SteloxErrorInvalidParameter when m33 is 0; otherwise the rotation is taken
  // as given, the translation divided by m33.
  SteloxError setSteloxToWorldTransform(const SteloxTransform& transform);
  void getSteloxToWorldTransform(SteloxTransform& transform) const;

  // A 3D image of the rectified size, owned by the caller until
  // destroyImage3d; SteloxErrorBadAlloc when it cannot be allocated,
  // SteloxErrorInvalidResolution without a resolution.
  static SteloxError createImage3d(const ContextGeometry& geometry, SteloxImage3d*& image);
  static void destroyImage3d(SteloxImage3d*& image);
  // Every pixel of the disparity image as a point (camera or world frame);
  // (0, 0, 0) where the disparity is 0 or an invalid code.
  SteloxError extractImage3d(const ContextGeometry& geometry, const Image<unsigned short>& disparity,
                             SteloxImage3d& image, bool world) const;

  // Transform files; SteloxErrorCorruptTransformFile when the file cannot be
  // opened, or a key or value is missing or corrupt (the matrix is then
  // unchanged).
  static SteloxError getTransformFromFile(const char* fileName, SteloxTransform& transform);
  static SteloxError writeTransformToFile(const char* fileName, const SteloxTransform& transform);

private:
  // The world transform as set (rotation possibly not proper) and the rigid
  // inverse of its derived parameters.
  ZorTransform3d m_worldTransform;
  ZorTransform3d m_worldInverse;
};

#endif
