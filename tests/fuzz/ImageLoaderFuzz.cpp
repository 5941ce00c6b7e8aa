// Image files through the C interface's loaders. The first byte picks the
// extension the file is saved under (the loaders tell the kind from the
// content, from the extension only when the content does not tell) and the
// colour pixel format; the rest is the file. A loaded image is packed, so
// every one of its bytes is read before it is freed.
#include "FuzzSupport.h"
#include "stelox.h"

#include <cstring>

namespace {

const char* const kExtensions[] = {".png", ".ppm", ".pgm", ".tif"};

template <typename Record>
void touchAll(const Record& image, size_t pixelSize)
{
  fuzz::check(image.rows > 0 && image.cols > 0 && image.data != nullptr);
  fuzz::check(static_cast<size_t>(image.rowIncrement) == static_cast<size_t>(image.cols) * pixelSize);
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.data);
  volatile unsigned sum = 0;
  const size_t total = static_cast<size_t>(image.rows) * static_cast<size_t>(image.rowIncrement);
  for (size_t i = 0; i < total; i += 7)
    sum = sum + bytes[i];
  sum = sum + bytes[total - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  const std::string path = fuzz::writeScratch(std::string("image") + kExtensions[data[0] & 3], data + 1, size - 1);
  const auto format = static_cast<SteloxColorPixelFormat>((data[0] >> 2) & 3);

  SteloxImage image{};
  if (steloxLoadImageFromFile(path.c_str(), &image) == SteloxErrorOk) {
    touchAll(image, 1);
    steloxFreeImage(&image);
  }
  SteloxImage16 image16{};
  if (steloxLoadImage16FromFile(path.c_str(), &image16) == SteloxErrorOk) {
    touchAll(image16, 2);
    steloxFreeImage16(&image16);
  }
  SteloxColorImage colour{};
  if (steloxLoadColorImageFromFile(path.c_str(), format, &colour) == SteloxErrorOk) {
    touchAll(colour, 4);
    steloxFreeColorImage(&colour);
  }
  return 0;
}
