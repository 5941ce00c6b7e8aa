// 3D conversion, the world transform, 3D images and transform files of the
// C interface.
#include "api/SteloxApiCall.h"
#include "stelox.h"

using SteloxApi::guard;
using SteloxApi::withContext;
using SteloxApi::withGuardedContext;

namespace {

using Conversion = SteloxError (Projection3d::*)(const ContextGeometry&, float, float, float, float&, float&,
                                                 float&) const;
using Conversion16 = SteloxError (Projection3d::*)(const ContextGeometry&, int, int, unsigned short, float&, float&,
                                                   float&) const;

// Runs one conversion of the active context into three caller outputs.
template <typename Method, typename Row, typename Col, typename Third>
SteloxError convert(SteloxContext context, Method method, Row a, Col b, Third c, float* outA, float* outB, float* outC)
{
  // The context checks in withContext run before the output checks, so a null or inactive context
  // reports the invalid-context code even when the output pointers are also null.
  return withContext(context, [&](SteloxMgr& mgr) {
    if (outA == nullptr || outB == nullptr || outC == nullptr)
      return SteloxErrorNullBuffer;
    // Method is given explicitly as Conversion or Conversion16, which fixes the member-pointer
    // type, while Row, Col and Third are deduced from the arguments: float, float, float for
    // Conversion and int, int, unsigned short for Conversion16. The projection writes its three
    // results straight into the caller's outputs and its code is returned unchanged.
    return (mgr.projection().*method)(mgr.geometry(), a, b, c, *outA, *outB, *outC);
  });
}

}  // namespace

// Forwards to the same RCDFloatToXYZ member as steloxRCDFloatToXYZ, so the two entry points give
// identical results.
SteloxError steloxRCDToXYZ(SteloxContext context, float row, float col, float disparity, float* x, float* y, float* z)
{
  return convert<Conversion>(context, &Projection3d::RCDFloatToXYZ, row, col, disparity, x, y, z);
}

SteloxError steloxRCDFloatToXYZ(SteloxContext context, float row, float col, float disparity, float* x, float* y,
                                float* z)
{
  return convert<Conversion>(context, &Projection3d::RCDFloatToXYZ, row, col, disparity, x, y, z);
}

// Row, column and disparity are integers here, and the disparity is the 16-bit value passed
// through as unsigned short.
SteloxError steloxRCD16ToXYZ(SteloxContext context, int row, int col, unsigned short disparity16, float* x, float* y,
                             float* z)
{
  return convert<Conversion16>(context, &Projection3d::RCD16ToXYZ, row, col, disparity16, x, y, z);
}

// Runs in the opposite direction: x, y and z go in, and the row, column and disparity come back
// through the three output pointers.
SteloxError steloxXYZToRCD(SteloxContext context, float x, float y, float z, float* row, float* col, float* disparity)
{
  return convert<Conversion>(context, &Projection3d::XYZToRCD, x, y, z, row, col, disparity);
}

// Uses the same Projection3d object of the active manager that steloxSetSteloxToWorldTransform
// writes to, and forwards to the same member as steloxRCDFloatToWorldXYZ.
SteloxError steloxRCDToWorldXYZ(SteloxContext context, float row, float col, float disparity, float* x, float* y,
                                float* z)
{
  return convert<Conversion>(context, &Projection3d::RCDFloatToWorldXYZ, row, col, disparity, x, y, z);
}

SteloxError steloxRCDFloatToWorldXYZ(SteloxContext context, float row, float col, float disparity, float* x, float* y,
                                     float* z)
{
  return convert<Conversion>(context, &Projection3d::RCDFloatToWorldXYZ, row, col, disparity, x, y, z);
}

SteloxError steloxRCD16ToWorldXYZ(SteloxContext context, int row, int col, unsigned short disparity16, float* x,
                                  float* y, float* z)
{
  // The 16-bit world variant, with the same integer argument types as steloxRCD16ToXYZ.
  return convert<Conversion16>(context, &Projection3d::RCD16ToWorldXYZ, row, col, disparity16, x, y, z);
}

SteloxError steloxWorldXYZToRCD(SteloxContext context, float x, float y, float z, float* row, float* col,
                                float* disparity)
{
  return convert<Conversion>(context, &Projection3d::WorldXYZToRCD, x, y, z, row, col, disparity);
}

SteloxError steloxGetImageCenter(SteloxContext context, float* centerRow, float* centerCol)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (centerRow == nullptr || centerCol == nullptr)
      return SteloxErrorNullBuffer;
    // The geometry fills both outputs, and this call reports success whenever the context and both
    // pointers are valid.
    mgr.geometry().getImageCenter(*centerRow, *centerCol);
    return SteloxErrorOk;
  });
}

SteloxError steloxSetSteloxToWorldTransform(SteloxContext context, const SteloxTransform* transform)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (transform == nullptr)
      return SteloxErrorNullBuffer;
    // Whatever code the projection gives when it accepts or rejects the transform is returned to
    // the caller as is.
    return mgr.projection().setSteloxToWorldTransform(*transform);
  });
}

SteloxError steloxGetSteloxToWorldTransform(SteloxContext context, SteloxTransform* transform)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (transform == nullptr)
      return SteloxErrorNullBuffer;
    // Reading the transform cannot report a failure of its own; only a null context or a null
    // output gives an error.
    mgr.projection().getSteloxToWorldTransform(*transform);
    return SteloxErrorOk;
  });
}

// Needs no context because it calls a static Projection3d function. The file name is checked
// before the output pointer, and the guard turns any exception from file reading into a code.
SteloxError steloxGetTransformFromFile(const char* fileName, SteloxTransform* transform)
{
  return guard([&] {
    if (fileName == nullptr)
      return SteloxErrorInvalidFilename;
    if (transform == nullptr)
      return SteloxErrorNullBuffer;
    return Projection3d::getTransformFromFile(fileName, *transform);
  });
}

// Checks its arguments in the same order as the read function: the name first, then the transform.
SteloxError steloxWriteTransformToFile(const char* fileName, const SteloxTransform* transform)
{
  return guard([&] {
    if (fileName == nullptr)
      return SteloxErrorInvalidFilename;
    if (transform == nullptr)
      return SteloxErrorNullBuffer;
    return Projection3d::writeTransformToFile(fileName, *transform);
  });
}

SteloxError steloxCreateImage3d(SteloxContext context, SteloxImage3d** image)
{
  // Guarded because creating the image allocates memory; the image is sized from the active
  // context's geometry and is handed back through *image.
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (image == nullptr)
      return SteloxErrorNullBuffer;
    return Projection3d::createImage3d(mgr.geometry(), *image);
  });
}

// A null pointer-to-pointer is ignored, and the call reports success in every case.
SteloxError steloxDestroyImage3d(SteloxImage3d** image)
{
  if (image != nullptr)
    Projection3d::destroyImage3d(*image);
  return SteloxErrorOk;
}

SteloxError steloxExtractImage3d(SteloxContext context, SteloxImage3d* image)
{
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (image == nullptr)
      return SteloxErrorNullBuffer;
    // Reads the disparity image held by the manager's image store. The final false is the only
    // thing that separates this call from steloxExtractWorldImage3d, which passes true.
    return mgr.projection().extractImage3d(mgr.geometry(), mgr.images().disparityImage(), *image, false);
  });
}

SteloxError steloxExtractWorldImage3d(SteloxContext context, SteloxImage3d* image)
{
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (image == nullptr)
      return SteloxErrorNullBuffer;
    // The same extraction with the world flag set to true.
    return mgr.projection().extractImage3d(mgr.geometry(), mgr.images().disparityImage(), *image, true);
  });
}
