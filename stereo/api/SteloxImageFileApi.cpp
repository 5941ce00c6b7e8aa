// Image files, images over caller memory, stereo pairs from side-by-side
// files and the release of the pixel memory the loaders hand out.
#include "api/SteloxApiCall.h"
#include "imageio/ImageIOMgr.h"
#include "stelox.h"

#include <cstdint>

using SteloxApi::guard;
using SteloxApi::withGuardedContext;

namespace {

// Runs a loader into a scratch record, so that the caller's record changes
// only on success.
template <typename Record, typename Load>
SteloxError loadInto(Record* image, Load load)
{
  // A null record is rejected before the guard, so no loader runs.
  if (image == nullptr)
    return SteloxErrorNullBuffer;
  // Loader exceptions become codes, and because the caller's record is assigned only after a
  // successful load, it stays as it was.
  return guard([&] {
    // The scratch record starts zeroed, so fields the loader leaves alone are zero.
    Record loaded{};
    const SteloxError status = load(loaded);
    if (status == SteloxErrorOk)
      *image = loaded;
    return status;
  });
}

// Wraps caller memory without copying it, so the record points at the caller's pixels and the
// caller still owns them.
template <typename Record, typename Pixel>
SteloxError wrapBuffer(Pixel* data, int rows, int cols, int rowIncrement, Record* image)
{
  if (image == nullptr)
    return SteloxErrorNullBuffer;
  *image = Record{};
  if (data == nullptr)
    return SteloxErrorNullBuffer;
  if (rows <= 0 || cols <= 0)
    return SteloxErrorInvalidSourceResolution;
  // rowBytes counts bytes, which makes rowIncrement a byte stride that must cover one full row of
  // pixels.
  const std::int64_t rowBytes = static_cast<std::int64_t>(cols) * static_cast<std::int64_t>(sizeof(Pixel));
  // The stride must also be a multiple of cols. For 8-bit pixels with cols 640, a stride of 640 or
  // 1280 passes. For 16-bit pixels with cols 640, rowBytes is 1280, so a stride of 960 fails both
  // tests.
  if (rowIncrement % cols != 0 || rowIncrement < rowBytes)
    return SteloxErrorInvalidRowIncrement;
  *image = Record{rows, cols, rowIncrement, data};
  return SteloxErrorOk;
}

// A null record saves as an empty one, so the name and format checks come
// first, as for any record.
template <typename Record>
const Record& recordOrEmpty(const Record* image)
{
  // The empty record is built once and shared by every save of a null record.
  static const Record empty{};
  return image != nullptr ? *image : empty;
}

// delete[] needs memory from new[], as the loaders hand out. A null data pointer does nothing, and
// the record is zeroed afterwards so a second free does no harm.
template <typename Record>
void freeImage(Record& image)
{
  delete[] image.data;
  image = Record{};
}

template <typename Pair>
void freePair(Pair* pair, bool sharedBuffer)
{
  // If either half has no data, the function returns and neither half is freed.
  if (pair == nullptr || pair->right.data == nullptr || pair->left.data == nullptr)
    return;
  const auto* rightBytes = reinterpret_cast<const unsigned char*>(pair->right.data);
  const auto* leftBytes = reinterpret_cast<const unsigned char*>(pair->left.data);
  // The right image's extent in bytes is rows times byte stride. For example, 480 rows with a
  // 1280-byte stride give 614400.
  const std::int64_t rightExtent = static_cast<std::int64_t>(pair->right.rows) * pair->right.rowIncrement;
  // A left image that starts inside the right buffer, such as one at right plus 640 bytes in a
  // side-by-side file, shares that buffer, so only the right image is freed.
  const bool leftInsideRight = leftBytes >= rightBytes && leftBytes - rightBytes < rightExtent;
  if (!sharedBuffer && !leftInsideRight)
    freeImage(pair->left);
  freeImage(pair->right);
  // The left record is cleared even when its memory was not freed, so it no longer points into
  // freed memory.
  pair->left = {};
}

}  // namespace

SteloxError steloxLoadImageFromFile(const char* fileName, SteloxImage* image)
{
  // A fresh ImageIOMgr is built for each call, so no loader state carries over between loads.
  return loadInto(image, [&](SteloxImage& loaded) { return ImageIOMgr().loadImage(fileName, loaded); });
}

SteloxError steloxLoadImage16FromFile(const char* fileName, SteloxImage16* image)
{
  return loadInto(image, [&](SteloxImage16& loaded) { return ImageIOMgr().loadImage16(fileName, loaded); });
}

SteloxError steloxLoadColorImageFromFile(const char* fileName, SteloxColorPixelFormat format, SteloxColorImage* image)
{
  // The colour format is passed to the loader, which uses it to lay out the pixels.
  return loadInto(image,
                  [&](SteloxColorImage& loaded) { return ImageIOMgr().loadColorImage(fileName, format, loaded); });
}

SteloxError steloxLoadImageFromBuffer(unsigned char* data, int rows, int cols, int rowIncrement, SteloxImage* image)
{
  // The mono, 16-bit and colour buffer calls differ only in pixel type, which sets the byte size
  // of a row in wrapBuffer.
  return wrapBuffer(data, rows, cols, rowIncrement, image);
}

SteloxError steloxLoadImage16FromBuffer(unsigned short* data, int rows, int cols, int rowIncrement,
                                        SteloxImage16* image)
{
  return wrapBuffer(data, rows, cols, rowIncrement, image);
}

SteloxError steloxLoadColorImageFromBuffer(SteloxColorPixel* data, int rows, int cols, int rowIncrement,
                                           SteloxColorImage* image)
{
  return wrapBuffer(data, rows, cols, rowIncrement, image);
}

SteloxError steloxSaveImage(const SteloxImage* image, const char* fileName)
{
  // Guarded because saving may throw; a null image reaches the saver as an empty record.
  return guard([&] { return ImageIOMgr().saveImage(recordOrEmpty(image), fileName); });
}

SteloxError steloxSaveImage16(const SteloxImage16* image, const char* fileName)
{
  return guard([&] { return ImageIOMgr().saveImage16(recordOrEmpty(image), fileName); });
}

SteloxError steloxSaveColorImage(const SteloxColorImage* image, const char* fileName, SteloxColorPixelFormat format)
{
  return guard([&] { return ImageIOMgr().saveColorImage(recordOrEmpty(image), fileName, format); });
}

SteloxError steloxBuildMonoStereoPairFromFile(SteloxContext context, const char* fileName, SteloxMonoStereoPair* pair)
{
  // The active manager is unused, but the context must still be valid and have an active
  // configuration before the static builder runs.
  return withGuardedContext(context, [&](SteloxMgr&) {
    return pair == nullptr ? SteloxErrorNullBuffer : SteloxMgr::buildMonoStereoPair(fileName, *pair);
  });
}

SteloxError steloxBuildColorStereoPairFromFile(SteloxContext context, const char* fileName,
                                               SteloxColorPixelFormat format, SteloxColorStereoPair* pair)
{
  return withGuardedContext(context, [&](SteloxMgr&) {
    // The colour pair is built by the static builder from the file and the given pixel format.
    return pair == nullptr ? SteloxErrorNullBuffer : SteloxMgr::buildColorStereoPair(fileName, format, *pair);
  });
}

SteloxError steloxFreeMonoStereoPair(SteloxMonoStereoPair* pair, int sharedBuffer)
{
  // Any non-zero sharedBuffer counts as shared, and then only the right buffer is freed.
  freePair(pair, sharedBuffer != 0);
  return SteloxErrorOk;
}

SteloxError steloxFreeColorStereoPair(SteloxColorStereoPair* pair, int sharedBuffer)
{
  freePair(pair, sharedBuffer != 0);
  return SteloxErrorOk;
}

// A null record is ignored. The mono, 16-bit and colour free calls all clear the record and report
// success.
SteloxError steloxFreeImage(SteloxImage* image)
{
  if (image != nullptr)
    freeImage(*image);
  return SteloxErrorOk;
}

SteloxError steloxFreeImage16(SteloxImage16* image)
{
  if (image != nullptr)
    freeImage(*image);
  return SteloxErrorOk;
}

SteloxError steloxFreeColorImage(SteloxColorImage* image)
{
  if (image != nullptr)
    freeImage(*image);
  return SteloxErrorOk;
}
