// Resolution, region of interest, rectification, stereo, images, caller
// buffers, pairs and pixel conversion of the C interface.
#include "api/SteloxApiCall.h"
#include "stelox.h"

#include <cstring>

using SteloxApi::withContext;
using SteloxApi::withGuardedContext;

namespace {

// Copies the two records by value, so the pair points at the same pixel memory as the caller's
// images and takes no ownership of it.
template <typename Record, typename Pair>
SteloxError buildPair(const Record* right, const Record* left, Pair* pair)
{
  if (pair == nullptr)
    return SteloxErrorNullBuffer;
  // The pair is zeroed before any check, so every failure leaves it empty.
  std::memset(pair, 0, sizeof(*pair));
  if (right == nullptr || left == nullptr || right->data == nullptr || left->data == nullptr)
    return SteloxErrorNullBuffer;
  // Only dimensions below 1 are rejected here; the two images may still differ in size.
  if (right->rows < 1 || right->cols < 1 || left->rows < 1 || left->cols < 1)
    return SteloxErrorInvalidSourceResolution;
  pair->right = *right;
  pair->left = *left;
  return SteloxErrorOk;
}

}  // namespace

SteloxError steloxSetResolution(SteloxContext context, int rows, int cols)
{
  // The geometry checks the values and returns its own code.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.geometry().setResolution(rows, cols); });
}

SteloxError steloxGetResolution(SteloxContext context, int* rows, int* cols)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (rows == nullptr || cols == nullptr)
      return SteloxErrorNullBuffer;
    // The geometry fills both outputs, and the call cannot fail once the pointers are valid.
    mgr.geometry().getResolution(*rows, *cols);
    return SteloxErrorOk;
  });
}

SteloxError steloxSetSourceResolution(SteloxContext context, int rows, int cols)
{
  // The source resolution is set apart from the output resolution above.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.geometry().setSourceResolution(rows, cols); });
}

SteloxError steloxGetSourceResolution(SteloxContext context, int* rows, int* cols)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (rows == nullptr || cols == nullptr)
      return SteloxErrorNullBuffer;
    mgr.geometry().getSourceResolution(*rows, *cols);
    return SteloxErrorOk;
  });
}

SteloxError steloxSetRoi(SteloxContext context, SteloxROI roi)
{
  // The ROI is passed by value, and the geometry accepts or rejects it.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.geometry().setRoi(roi); });
}

SteloxError steloxGetRoi(SteloxContext context, SteloxROI* roi)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (roi == nullptr)
      return SteloxErrorNullBuffer;
    *roi = mgr.geometry().getRoi();
    return SteloxErrorOk;
  });
}

SteloxError steloxSetRoiOn(SteloxContext context, int on)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    // Any non-zero value turns the ROI on.
    mgr.geometry().setRoiOn(on != 0);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetRoiOn(SteloxContext context, int* on)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (on == nullptr)
      return SteloxErrorNullBuffer;
    *on = mgr.geometry().getRoiOn() ? 1 : 0;
    return SteloxErrorOk;
  });
}

SteloxError steloxGetOptimalNumRows(SteloxContext context, int cols, int* rows)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (rows == nullptr)
      return SteloxErrorNullBuffer;
    // Given a column count, the geometry gives the row count it finds best, together with its own
    // code.
    return mgr.geometry().getOptimalNumRows(cols, *rows);
  });
}

SteloxError steloxGetOptimalNumColumns(SteloxContext context, int rows, int* cols)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (cols == nullptr)
      return SteloxErrorNullBuffer;
    // The reverse of the call above: a row count goes in and a column count comes out.
    return mgr.geometry().getOptimalNumColumns(rows, *cols);
  });
}

SteloxError steloxPrepareRectificationData(SteloxContext context, int rows, int cols, int sourceRows, int sourceCols)
{
  // Guarded because building rectification data may allocate memory or throw.
  return withGuardedContext(
      context, [&](SteloxMgr& mgr) { return mgr.prepareRectificationData(rows, cols, sourceRows, sourceCols); });
}

SteloxError steloxRectify(SteloxContext context, SteloxMonoStereoPair* pair)
{
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (pair == nullptr)
      return SteloxErrorNullBuffer;
    // Rectifies the mono pair in place through the active manager.
    return mgr.rectify(*pair);
  });
}

SteloxError steloxColorRectify(SteloxContext context, SteloxColorStereoPair* pair)
{
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (pair == nullptr)
      return SteloxErrorNullBuffer;
    // Rectifies the colour pair through the active manager.
    return mgr.colorRectify(*pair);
  });
}

SteloxError steloxRectifyColorImage(SteloxContext context, SteloxCamera camera, SteloxColorStereoPair* pair,
                                    SteloxColorImage* image)
{
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (pair == nullptr || image == nullptr)
      return SteloxErrorNullBuffer;
    // The result is built in a local and copied to *image only on success.
    SteloxColorImage result;
    const SteloxError code = mgr.rectifyColorImage(camera, *pair, result);
    if (code == SteloxErrorOk)
      *image = result;
    return code;
  });
}

SteloxError steloxStereo(SteloxContext context)
{
  // Guarded; runs stereo on the context's current images and returns its code.
  return withGuardedContext(context, [&](SteloxMgr& mgr) { return mgr.stereo(); });
}

SteloxError steloxGetImage(SteloxContext context, SteloxImageType type, SteloxCamera camera, SteloxImage* image)
{
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (image == nullptr)
      return SteloxErrorNullBuffer;
    // The image type and camera pick which image is returned into *image.
    return mgr.getImage(type, camera, *image);
  });
}

SteloxError steloxGetImage16(SteloxContext context, SteloxImage16Type type, SteloxCamera camera, SteloxImage16* image)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    if (image == nullptr)
      return SteloxErrorNullBuffer;
    // Reached through withContext alone, not through the guard.
    return mgr.getImage16(type, camera, *image);
  });
}

SteloxError steloxGetColorImage(SteloxContext context, SteloxColorImageType type, SteloxCamera camera,
                                SteloxColorImage* image)
{
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (image == nullptr)
      return SteloxErrorNullBuffer;
    // Returns the colour image picked by type and camera.
    return mgr.getColorImage(type, camera, *image);
  });
}

SteloxError steloxSetImageBuffer(SteloxContext context, unsigned char* buffer, SteloxImageType type,
                                 SteloxCamera camera)
{
  // The buffer, type and camera are handed to the manager together.
  return withGuardedContext(context, [&](SteloxMgr& mgr) { return mgr.setImageBuffer(buffer, type, camera); });
}

SteloxError steloxUnsetImageBuffer(SteloxContext context, SteloxImageType type, SteloxCamera camera)
{
  // Unsetting is the same manager call with a null buffer.
  return withGuardedContext(context, [&](SteloxMgr& mgr) { return mgr.setImageBuffer(nullptr, type, camera); });
}

SteloxError steloxSetImage16Buffer(SteloxContext context, unsigned short* buffer, SteloxImage16Type type,
                                   SteloxCamera camera)
{
  // Sets a 16-bit caller buffer for the given image type and camera.
  return withGuardedContext(context, [&](SteloxMgr& mgr) { return mgr.setImage16Buffer(buffer, type, camera); });
}

SteloxError steloxUnsetImage16Buffer(SteloxContext context, SteloxImage16Type type, SteloxCamera camera)
{
  // Unsets the 16-bit buffer by passing null to the same call.
  return withGuardedContext(context, [&](SteloxMgr& mgr) { return mgr.setImage16Buffer(nullptr, type, camera); });
}

SteloxError steloxSetColorImageBuffer(SteloxContext context, SteloxColorPixel* buffer, SteloxCamera camera)
{
  // Colour buffers are picked by camera alone, with no image type.
  return withGuardedContext(context, [&](SteloxMgr& mgr) { return mgr.setColorImageBuffer(buffer, camera); });
}

SteloxError steloxUnsetColorImageBuffer(SteloxContext context, SteloxCamera camera)
{
  // Unsets the colour buffer by passing null to the same call.
  return withGuardedContext(context, [&](SteloxMgr& mgr) { return mgr.setColorImageBuffer(nullptr, camera); });
}

SteloxError steloxBuildMonoStereoPairFromBuffers(const SteloxImage* right, const SteloxImage* left,
                                                 SteloxMonoStereoPair* pair)
{
  // Needs no context; it only checks the two images and copies them into the pair.
  return buildPair(right, left, pair);
}

SteloxError steloxBuildColorStereoPairFromBuffers(const SteloxColorImage* right, const SteloxColorImage* left,
                                                  SteloxColorStereoPair* pair)
{
  // Does the same for colour images.
  return buildPair(right, left, pair);
}

SteloxError steloxRectifyPixel(SteloxContext context, SteloxCamera camera, float row, float col, float* rectifiedRow,
                               float* rectifiedCol)
{
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (rectifiedRow == nullptr || rectifiedCol == nullptr)
      return SteloxErrorNullBuffer;
    // Maps a source pixel of the given camera to rectified coordinates and writes them to the
    // outputs.
    return mgr.rectifyPixel(camera, row, col, *rectifiedRow, *rectifiedCol);
  });
}

SteloxError steloxUnrectifyPixel(SteloxContext context, SteloxCamera camera, float rectifiedRow, float rectifiedCol,
                                 float* row, float* col)
{
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (row == nullptr || col == nullptr)
      return SteloxErrorNullBuffer;
    // The inverse mapping; the manager returns its own code when a pixel cannot be mapped back.
    return mgr.unrectifyPixel(camera, rectifiedRow, rectifiedCol, *row, *col);
  });
}
