// Every function of the bridge called the wrong way: null outputs, empty and
// lying images (sizes and strides beyond their data), formats that do not
// fit, aliased outputs, unconnected cameras and camera memories that lie about
// the calibration. Each call returns an error type and leaves the outputs'
// memory sound (the sanitizer build checks it).
#include "BusScope.h"
#include "Vx2Stelox.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using Vx2Stelox::ErrorType;

// call names the case in the failure trace; run defers the call so every case shares the images
// captured by reference.
struct Case {
  const char* call;
  std::function<ErrorType()> run;
  ErrorType expected;
};

// EXPECT rather than ASSERT, so every case runs even after one fails.
void runCases(const std::vector<Case>& cases)
{
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST(BridgeMisuse, ImageFunctionsRefuseBadFrames)
{
  // All views share these 64 bytes of value 7, checked again after the cases.
  std::vector<unsigned char> pixels(64, 7);
  Vantix2::Image empty;
  // Views that claim more rows, or longer rows, than their data holds.
  Vantix2::Image lyingMono16(1000, 1000, 2000, pixels.data(), unsigned(pixels.size()), Vantix2::PixelFormatMono16);
  // A stride of 2 is shorter than the 16 bytes of eight 16-bit pixels.
  Vantix2::Image shortStride(4, 8, 2, pixels.data(), unsigned(pixels.size()), Vantix2::PixelFormatMono16);
  Vantix2::Image nullData(4, 4, 8, nullptr, 0, Vantix2::PixelFormatMono16);
  // Every size at UINT_MAX, so any product of rows and stride overflows 32 bits; the expected
  // answer is the dimension code, not a wrapped size.
  Vantix2::Image hugeRgb(UINT_MAX, UINT_MAX, UINT_MAX, pixels.data(), unsigned(pixels.size()),
                         Vantix2::PixelFormatRgb8);
  Vantix2::Image zeroCols(4, 0, 0, pixels.data(), unsigned(pixels.size()), Vantix2::PixelFormatMono16);
  Vantix2::Image zeroColsRgb(4, 0, 0, pixels.data(), unsigned(pixels.size()), Vantix2::PixelFormatRgbu8);
  Vantix2::Image mono8(4, 4, 4, pixels.data(), unsigned(pixels.size()), Vantix2::PixelFormatMono8);
  Vantix2::Image rgb(4, 4, 12, pixels.data(), unsigned(pixels.size()), Vantix2::PixelFormatRgb8);
  Vantix2::Image rgbu(4, 4, 16, pixels.data(), unsigned(pixels.size()), Vantix2::PixelFormatRgbu8);
  // Two by two: smaller than rgb in both directions.
  Vantix2::Image smallRgb(2, 2, 6, pixels.data(), unsigned(pixels.size()), Vantix2::PixelFormatRgb8);
  // These outputs are reused by every case, so a case sees what earlier cases left in them.
  Vantix2::Image a, b, c, out;

  // Aliasing is tested before data size: lyingMono16 and shortStride give IMAGE_OPERATION_FAILED
  // with distinct outputs but SET_DIMENSIONS_FAILED once an output repeats or is the source.
  const std::vector<Case> cases = {
      {"unpack16(empty)", [&] { return Vx2Stelox::unpackUnprocessedRawOrMono16Image(empty, true, a, b); },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"unpack16(mono8)", [&] { return Vx2Stelox::unpackUnprocessedRawOrMono16Image(mono8, true, a, b); },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"unpack16(lying size)", [&] { return Vx2Stelox::unpackUnprocessedRawOrMono16Image(lyingMono16, false, a, b); },
       Vx2Stelox::ERRORTYPE_IMAGE_OPERATION_FAILED},
      {"unpack16(short stride)", [&] { return Vx2Stelox::unpackUnprocessedRawOrMono16Image(shortStride, true, a, b); },
       Vx2Stelox::ERRORTYPE_IMAGE_OPERATION_FAILED},
      {"unpack16(null data)", [&] { return Vx2Stelox::unpackUnprocessedRawOrMono16Image(nullData, true, a, b); },
       Vx2Stelox::ERRORTYPE_IMAGE_OPERATION_FAILED},
      {"unpack16(zero columns)", [&] { return Vx2Stelox::unpackUnprocessedRawOrMono16Image(zeroCols, true, a, b); },
       Vx2Stelox::ERRORTYPE_SET_DIMENSIONS_FAILED},
      {"unpack16(same output twice)",
       [&] { return Vx2Stelox::unpackUnprocessedRawOrMono16Image(shortStride, true, a, a); },
       Vx2Stelox::ERRORTYPE_SET_DIMENSIONS_FAILED},
      {"unpack16(output is the source)",
       [&] { return Vx2Stelox::unpackUnprocessedRawOrMono16Image(lyingMono16, true, lyingMono16, b); },
       Vx2Stelox::ERRORTYPE_SET_DIMENSIONS_FAILED},
      {"unpackRgb(mono16)", [&] { return Vx2Stelox::unpackUnprocessedRgbImage(lyingMono16, a, b, c); },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"unpackRgb(huge)", [&] { return Vx2Stelox::unpackUnprocessedRgbImage(hugeRgb, a, b, c); },
       Vx2Stelox::ERRORTYPE_SET_DIMENSIONS_FAILED},
      {"unpackRgb(zero columns)", [&] { return Vx2Stelox::unpackUnprocessedRgbImage(zeroColsRgb, a, b, c); },
       Vx2Stelox::ERRORTYPE_SET_DIMENSIONS_FAILED},
      {"unpackRgb(same outputs)", [&] { return Vx2Stelox::unpackUnprocessedRgbImage(rgb, a, b, a); },
       Vx2Stelox::ERRORTYPE_SET_DIMENSIONS_FAILED},
      {"packTwo(empty)", [&] { return Vx2Stelox::packTwoSideBySideRgbImage(empty, empty, out); },
       Vx2Stelox::ERRORTYPE_SET_DIMENSIONS_FAILED},
      {"packTwo(mixed formats)", [&] { return Vx2Stelox::packTwoSideBySideRgbImage(rgb, rgbu, out); },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"packTwo(mono8)", [&] { return Vx2Stelox::packTwoSideBySideRgbImage(mono8, mono8, out); },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"packTwo(second smaller)", [&] { return Vx2Stelox::packTwoSideBySideRgbImage(rgb, smallRgb, out); },
       Vx2Stelox::ERRORTYPE_IMAGE_OPERATION_FAILED},
      {"packTwo(huge)", [&] { return Vx2Stelox::packTwoSideBySideRgbImage(hugeRgb, hugeRgb, out); },
       Vx2Stelox::ERRORTYPE_SET_DIMENSIONS_FAILED},
      {"packTwo(output is an input)", [&] { return Vx2Stelox::packTwoSideBySideRgbImage(rgb, rgb, rgb); },
       Vx2Stelox::ERRORTYPE_SET_DIMENSIONS_FAILED},
      {"packThree(mixed formats)", [&] { return Vx2Stelox::packThreeSideBySideRgbImage(rgb, rgb, rgbu, out); },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"packThree(third smaller)", [&] { return Vx2Stelox::packThreeSideBySideRgbImage(rgb, rgb, smallRgb, out); },
       Vx2Stelox::ERRORTYPE_IMAGE_OPERATION_FAILED},
      {"setPackedImageParams(null list)", [&] { return Vx2Stelox::setPackedImageParams(nullptr, 2, out); },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"setPackedImageParams(no images)",
       [&] {
         // A valid list with a count of 0.
         const Vantix2::Image* inputs[1] = {&rgb};
         return Vx2Stelox::setPackedImageParams(inputs, 0, out);
       },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"setPackedImageParams(null entry)",
       [&] {
         // The count covers a null second entry.
         const Vantix2::Image* inputs[2] = {&rgb, nullptr};
         return Vx2Stelox::setPackedImageParams(inputs, 2, out);
       },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"packTwoImagesToReadyOutput(undimensioned output)",
       [&] {
         // A default image has no dimensions; this function writes into an output that is already
         // sized and does not size it.
         Vantix2::Image fresh;
         return Vx2Stelox::packTwoImagesToReadyOutput(rgb, rgb, fresh);
       },
       Vx2Stelox::ERRORTYPE_IMAGE_OPERATION_FAILED},
      {"packTwoImagesToReadyOutput(lying output)",
       [&] {
         // Claims 4 rows of 3000 bytes, 12000 bytes over the 64 it has.
         Vantix2::Image lyingOutput(4, 1000, 3000, pixels.data(), unsigned(pixels.size()), Vantix2::PixelFormatRgb8);
         return Vx2Stelox::packTwoImagesToReadyOutput(rgb, rgb, lyingOutput);
       },
       Vx2Stelox::ERRORTYPE_IMAGE_OPERATION_FAILED},
      {"setUnprocessedImage16Params(rgb)", [&] { return Vx2Stelox::setUnprocessedImage16Params(rgb, a, b); },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
      {"setUnprocessedImageRgbParams(mono8)", [&] { return Vx2Stelox::setUnprocessedImageRgbParams(mono8, a, b, c); },
       Vx2Stelox::ERRORTYPE_INVALID_PIXEL_FORMAT},
  };
  runCases(cases);
  // The caller's pixels are untouched by all of it.
  for (unsigned char p : pixels)
    EXPECT_EQ(p, 7);
}

TEST(BridgeMisuse, CameraFunctionsRefuseMissingCamerasAndLyingMemory)
{
  // 0xAB in the buffer, 77 in readLength and a null context are sentinels: a refused call must
  // leave each of them unchanged.
  std::vector<unsigned char> buffer(64, 0xAB);
  unsigned readLength = 77;
  Vantix2::Camera unconnected;
  SteloxContext context = nullptr;
  std::vector<Case> cases = {
      {"getContextFromCamera(null output)", [&] { return Vx2Stelox::getContextFromCamera(7000001, nullptr); },
       Vx2Stelox::ERRORTYPE_CONTEXT_FAILED},
      {"getContextFromCamera(serial 0)", [&] { return Vx2Stelox::getContextFromCamera(0, &context); },
       Vx2Stelox::ERRORTYPE_NO_CAMERA},
      {"getContextFromCamera(serial beyond 32 bits)",
       [&] { return Vx2Stelox::getContextFromCamera(ULONG_MAX, &context); }, Vx2Stelox::ERRORTYPE_NO_CAMERA},
      {"readConfig(null buffer)", [&] { return Vx2Stelox::readConfig(unconnected, 0x2000, nullptr, 64, &readLength); },
       Vx2Stelox::ERRORTYPE_READ_FAILED},
      {"readConfig(null length)",
       [&] { return Vx2Stelox::readConfig(unconnected, 0x2000, buffer.data(), 64, nullptr); },
       Vx2Stelox::ERRORTYPE_READ_FAILED},
      {"readConfig(unconnected)",
       [&] { return Vx2Stelox::readConfig(unconnected, 0x2000, buffer.data(), 64, &readLength); },
       Vx2Stelox::ERRORTYPE_READ_FAILED},
      {"setStereoMode(unconnected)",
       [&] {
         // The call is refused for the unconnected camera with READ_FAILED, whatever mode value is
         // passed.
         Vx2Stelox::StereoCameraMode mode = 1;
         return Vx2Stelox::setStereoMode(unconnected, mode);
       },
       Vx2Stelox::ERRORTYPE_READ_FAILED},
  };
  runCases(cases);
  // Neither the context nor the read length was written by any refused call.
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(readLength, 77u);
  bool isModel = true;
  // Both return true for an unconnected camera, and isModel is still true afterwards.
  EXPECT_TRUE(Vx2Stelox::isGM2(unconnected, isModel));
  EXPECT_TRUE(Vx2Stelox::isGMQ3(unconnected, isModel));
  EXPECT_TRUE(isModel);
  // A null function name is accepted; the result is 1000 plus the code.
  EXPECT_EQ(Vx2Stelox::handleVx2SteloxError(Vx2Stelox::ERRORTYPE_NO_CAMERA, nullptr), 1003);
  EXPECT_EQ(Vx2Stelox::handleVx2Error(Vantix2::Error()), 0);

  // Camera memories that lie: each forged register gives an error type, not
  // a context and not a read beyond the memory.
  struct Memory {
    const char* faults;
    ErrorType expected;
  };
  // Each faults string is one line of the scripted camera memory; small and huge calibration
  // lengths (3, 1000000, 16777217 = 2^24 + 1, 4294967295) and out-of-range locations must each end
  // in an error code.
  const Memory memories[] = {
      {"no-calibration", Vx2Stelox::ERRORTYPE_NO_CALIBRATION},
      {"calibration-length 4294967295", Vx2Stelox::ERRORTYPE_READ_FAILED},
      {"calibration-length 16777217", Vx2Stelox::ERRORTYPE_READ_FAILED},
      {"calibration-length 3", Vx2Stelox::ERRORTYPE_CONTEXT_FAILED},
      {"calibration-location 0x05000000", Vx2Stelox::ERRORTYPE_READ_FAILED},
      {"calibration-location 4294967295", Vx2Stelox::ERRORTYPE_READ_FAILED},
      {"calibration-length 1000000", Vx2Stelox::ERRORTYPE_READ_FAILED},
      {"fail-register-reads 1000", Vx2Stelox::ERRORTYPE_READ_FAILED},
      {"fail-connect", Vx2Stelox::ERRORTYPE_NO_CAMERA},
  };
  for (const Memory& m : memories) {
    SCOPED_TRACE(m.faults);
    // A new BusScope each iteration, built from a script of one gm2 camera of serial 7100001 and
    // the fault line, so no fault carries over to the next case.
    BusScope bus((std::string("camera gm2 7100001\n") + m.faults + "\n").c_str());
    SteloxContext made = nullptr;
    EXPECT_EQ(Vx2Stelox::getContextFromCamera(7100001, &made), m.expected);
    // A failed call leaves the output null, so the caller has nothing to free.
    EXPECT_EQ(made, nullptr);
  }
}

}  // namespace
