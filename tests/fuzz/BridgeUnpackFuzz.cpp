// The bridge's frame functions on random frames: the first bytes choose the
// frame's rows, columns, row stride (possibly shorter than a row, possibly
// beyond the data), pixel format and byte order; the rest are the pixels,
// exactly as many as the input holds. The outputs are then packed side by
// side again.
#include "FuzzSupport.h"
#include "Vx2Stelox.h"

#include <vector>

namespace {

const Vantix2::PixelFormat kFormats[] = {
    Vantix2::PixelFormatMono8, Vantix2::PixelFormatRaw8, Vantix2::PixelFormatMono16, Vantix2::PixelFormatRaw16,
    Vantix2::PixelFormatRgb8,  Vantix2::PixelFormatBgr8, Vantix2::PixelFormatRgbu8,  Vantix2::PixelFormatBgru8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 5)
    return 0;
  // Sizes up to 47, or about 1000 (far beyond any input's data).
  const unsigned rows = data[0] % 48 + (data[0] >= 240 ? 1000 : 0);
  const unsigned cols = data[1] % 48 + (data[1] >= 240 ? 1000 : 0);
  const unsigned bytesPerPixel = (data[2] & 7) == 0 ? 0 : (data[2] & 3) + 1;
  const unsigned stride = cols * bytesPerPixel + (data[3] & 15);
  const Vantix2::PixelFormat format = kFormats[(data[2] >> 3) & 7];
  const bool byteOrder = (data[4] & 1) != 0;
  // The pixels in a block of their own, so that reading past it is caught.
  std::vector<unsigned char> pixels(data + 5, data + size);
  Vantix2::Image source(rows, cols, stride, pixels.empty() ? nullptr : pixels.data(),
                        static_cast<unsigned>(pixels.size()), format);

  Vantix2::Image first, second, third, packed;
  Vx2Stelox::unpackUnprocessedRawOrMono16Image(source, byteOrder, first, second);
  Vx2Stelox::packTwoSideBySideRgbImage(first, second, packed);
  if (Vx2Stelox::unpackUnprocessedRgbImage(source, first, second, third) == Vx2Stelox::ERRORTYPE_OK)
    Vx2Stelox::packThreeSideBySideRgbImage(first, second, third, packed);
  // The colour packers on the frame itself and on mismatched partners.
  Vx2Stelox::packTwoSideBySideRgbImage(source, source, packed);
  Vx2Stelox::packTwoSideBySideRgbImage(source, first, packed);
  Vx2Stelox::packThreeSideBySideRgbImage(source, second, source, packed);
  Vx2Stelox::packTwoImagesToReadyOutput(source, first, packed);
  return 0;
}
