// The bridge's image functions: splitting 16-bit and colour stereo frames,
// packing side by side, and their answers to malformed images.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "Vx2Stelox.h"

namespace {

using namespace Vx2Stelox;
using Vantix2::BayerTileFormat;
using Vantix2::Image;
using Vantix2::PixelFormat;

// An owned image of random bytes with the given stride.
Image randomImage(unsigned rows, unsigned cols, unsigned stride, PixelFormat format, unsigned seed,
                  BayerTileFormat bayer = BayerTileFormat::None)
{
  // SetDimensions gives the image its own storage of GetDataSize bytes; every byte, stride padding
  // included, gets the low byte of an mt19937 draw, so each seed gives the same image on every
  // run.
  Image image;
  EXPECT_EQ(image.SetDimensions(rows, cols, stride, format, bayer), Vantix2::ErrorCode::Ok);
  std::mt19937 random(seed);
  for (unsigned i = 0; i < image.GetDataSize(); ++i)
    image.GetData()[i] = static_cast<unsigned char>(random());
  return image;
}

unsigned char at(const Image& image, unsigned row, unsigned col)
{
  // col is a byte offset within the row, not a pixel index, so callers multiply by the bytes per
  // pixel themselves.
  return image.GetData()[std::size_t(row) * image.GetStride() + col];
}

TEST(BridgeUnpack16, WorkedExampleRoundsTheOddByteDown)
{
  // One row: a pixel of bytes 0, 0 then a pixel of bytes 10, 200.
  unsigned char bytes[4] = {0, 0, 10, 200};
  // One row of two 16-bit pixels in a caller-owned buffer of 4 bytes, stride 4.
  const Image source(1, 2, 4, bytes, 4, Vantix2::PixelFormatMono16);
  Image even, odd;
  // With byteOrder true the even output is built from each pixel's first byte, with the byte
  // before it in the buffer as the rounding term.
  ASSERT_EQ(unpackUnprocessedRawOrMono16Image(source, true, even, odd), ERRORTYPE_OK);
  EXPECT_EQ(at(even, 0, 1), 10);  // (255 * 10 + 0 + 128) / 256
  EXPECT_EQ(at(odd, 0, 1), 199);  // (255 * 200 + 10 + 128) / 256, not 200
  // byteOrder false swaps the outputs.
  Image first, second;
  ASSERT_EQ(unpackUnprocessedRawOrMono16Image(source, false, first, second), ERRORTYPE_OK);
  EXPECT_EQ(at(first, 0, 1), 199);
  EXPECT_EQ(at(second, 0, 1), 10);
}

TEST(BridgeUnpack16, OddWidthsAndPaddedStridesFollowTheDefinition)
{
  struct Case {
    unsigned rows, cols, stride;
    PixelFormat format;
    BayerTileFormat bayer;
  };
  // Cases cover one column without padding, odd widths (17, 33, 641) with padded strides (40 = 34
  // + 6, 1290 = 1282 + 8), both Bayer tiles and a full 480 x 640 frame.
  const Case cases[] = {
      {3, 1, 2, Vantix2::PixelFormatMono16, BayerTileFormat::None},
      {5, 17, 40, Vantix2::PixelFormatMono16, BayerTileFormat::None},
      {4, 33, 66, Vantix2::PixelFormatRaw16, BayerTileFormat::RGGB},
      {7, 641, 1290, Vantix2::PixelFormatRaw16, BayerTileFormat::GBRG},
      {480, 640, 1280, Vantix2::PixelFormatMono16, BayerTileFormat::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.cols << " stride " << c.stride);
    // Seeded with the column count, so each case gets different bytes.
    const Image source = randomImage(c.rows, c.cols, c.stride, c.format, c.cols, c.bayer);
    Image even, odd;
    ASSERT_EQ(unpackUnprocessedRawOrMono16Image(source, true, even, odd), ERRORTYPE_OK);
    // A Bayer tile keeps the data raw, so those sources give Raw8 outputs and untiled ones Mono8.
    const PixelFormat expectedFormat =
        c.bayer == BayerTileFormat::None ? Vantix2::PixelFormatMono8 : Vantix2::PixelFormatRaw8;
    for (const Image* out : {&even, &odd}) {
      EXPECT_EQ(out->GetRows(), c.rows);
      EXPECT_EQ(out->GetCols(), c.cols);
      // Outputs are tightly packed: stride equals the column count, whatever the source's padding.
      EXPECT_EQ(out->GetStride(), c.cols);
      EXPECT_EQ(out->GetPixelFormat(), expectedFormat);
      EXPECT_EQ(out->GetBayerTileFormat(), c.bayer);
    }
    const unsigned char* data = source.GetData();
    for (unsigned r = 0; r < c.rows; ++r) {
      for (unsigned col = 0; col < c.cols; ++col) {
        const std::size_t a = std::size_t(r) * c.stride + 2 * col;  // even byte
        // The byte before is taken from the flat buffer, so at column 0 of a later row it is the
        // last padding byte of the row above; only byte 0 of the image has none and uses 0.
        const unsigned before = a == 0 ? 0 : data[a - 1];
        ASSERT_EQ(at(even, r, col), (255 * data[a] + before + 128) >> 8) << r << "," << col;
        ASSERT_EQ(at(odd, r, col), (255 * data[a + 1] + data[a] + 128) >> 8) << r << "," << col;
      }
    }
  }
}

TEST(BridgeUnpackColour, EachOutputTakesOneByteOfEveryPixel)
{
  for (PixelFormat format :
       {Vantix2::PixelFormatRgb8, Vantix2::PixelFormatBgr8, Vantix2::PixelFormatRgbu8, Vantix2::PixelFormatBgru8}) {
    // step is 3 or 4 bytes per pixel.
    const unsigned step = Vantix2::BitsPerPixel(format) / 8;
    for (unsigned cols : {1u, 19u, 640u}) {
      // Five padding bytes, so the stride is not a multiple of step and any reading by stride
      // alone would drift.
      const unsigned stride = cols * step + 5;
      const Image source = randomImage(6, cols, stride, format, cols + step);
      Image out[3];
      ASSERT_EQ(unpackUnprocessedRgbImage(source, out[0], out[1], out[2]), ERRORTYPE_OK);
      for (unsigned k = 0; k < 3; ++k) {
        ASSERT_EQ(out[k].GetPixelFormat(), Vantix2::PixelFormatMono8);
        for (unsigned r = 0; r < 6; ++r)
          for (unsigned c = 0; c < cols; ++c)
            ASSERT_EQ(at(out[k], r, c), at(source, r, c * step + k)) << format << " " << k;
      }
    }
  }
}

TEST(BridgePack, TwoFourByteImagesMakeOneTwiceAsWide)
{
  const Image right = randomImage(480, 640, 2560, Vantix2::PixelFormatBgru8, 1);
  const Image left = randomImage(480, 640, 2560, Vantix2::PixelFormatBgru8, 2);
  Image packed;
  // The first argument fills the left half of each packed row and the second the right half.
  ASSERT_EQ(packTwoSideBySideRgbImage(right, left, packed), ERRORTYPE_OK);
  EXPECT_EQ(packed.GetRows(), 480u);
  EXPECT_EQ(packed.GetCols(), 1280u);
  // 5120 = 2 x 2560: the packed image has no padding.
  EXPECT_EQ(packed.GetStride(), 5120u);
  EXPECT_EQ(packed.GetPixelFormat(), Vantix2::PixelFormatBgru8);
  // Every seventh row is checked, which keeps the loop short while still covering rows across the
  // image.
  for (unsigned r = 0; r < 480; r += 7)
    for (unsigned b = 0; b < 2560; ++b) {
      ASSERT_EQ(at(packed, r, b), at(right, r, b));
      ASSERT_EQ(at(packed, r, 2560 + b), at(left, r, b));
    }
}

TEST(BridgePack, ThreeThreeByteImagesWithPaddedStrides)
{
  const unsigned cols = 37, rows = 9;
  // Strides of 114, 112 and 111 bytes: padding of 3, 1 and 0 beyond the 111 pixel bytes.
  Image in[3] = {randomImage(rows, cols, cols * 3 + 3, Vantix2::PixelFormatRgb8, 3),
                 randomImage(rows, cols, cols * 3 + 1, Vantix2::PixelFormatRgb8, 4),
                 randomImage(rows, cols, cols * 3, Vantix2::PixelFormatRgb8, 5)};
  Image packed;
  ASSERT_EQ(packThreeSideBySideRgbImage(in[0], in[1], in[2], packed), ERRORTYPE_OK);
  EXPECT_EQ(packed.GetCols(), 3 * cols);
  // 9 x 37 = 333 bytes, three tight rows of 111 bytes; no input padding is copied.
  EXPECT_EQ(packed.GetStride(), 9 * cols);
  for (unsigned k = 0; k < 3; ++k)
    for (unsigned r = 0; r < rows; ++r)
      for (unsigned b = 0; b < 3 * cols; ++b)
        ASSERT_EQ(at(packed, r, k * 3 * cols + b), at(in[k], r, b));
}

TEST(BridgeBadInput, AnswersWithTheBridgesCodes)
{
  const Image mono16 = randomImage(4, 8, 16, Vantix2::PixelFormatMono16, 6);
  const Image rgb = randomImage(4, 8, 24, Vantix2::PixelFormatRgb8, 7);
  const Image rgbu = randomImage(4, 8, 32, Vantix2::PixelFormatRgbu8, 8);
  const Image mono8 = randomImage(4, 8, 8, Vantix2::PixelFormatMono8, 9);
  const Image empty;
  unsigned char bytes[64] = {};
  const Image noRows(0, 8, 16, bytes, sizeof bytes, Vantix2::PixelFormatMono16);
  const Image shortStride(4, 8, 10, bytes, sizeof bytes, Vantix2::PixelFormatMono16);
  const Image shortBuffer(4, 8, 16, bytes, 40, Vantix2::PixelFormatMono16);
  const Image nullData(4, 8, 16, nullptr, 64, Vantix2::PixelFormatMono16);
  const Image rgbNoRows(0, 8, 24, bytes, sizeof bytes, Vantix2::PixelFormatRgb8);
  const Image rgbShortStride(2, 8, 12, bytes, sizeof bytes, Vantix2::PixelFormatRgb8);
  Image a, b, c;
  // An empty image and the wrong formats give INVALID_PIXEL_FORMAT, so the format test comes
  // before any size test.
  EXPECT_EQ(unpackUnprocessedRawOrMono16Image(empty, true, a, b), ERRORTYPE_INVALID_PIXEL_FORMAT);
  EXPECT_EQ(unpackUnprocessedRawOrMono16Image(rgb, true, a, b), ERRORTYPE_INVALID_PIXEL_FORMAT);
  EXPECT_EQ(unpackUnprocessedRawOrMono16Image(mono8, true, a, b), ERRORTYPE_INVALID_PIXEL_FORMAT);
  EXPECT_EQ(unpackUnprocessedRawOrMono16Image(noRows, true, a, b), ERRORTYPE_SET_DIMENSIONS_FAILED);
  // Passing the same image as both outputs fails before any copying, with the dimension code.
  EXPECT_EQ(unpackUnprocessedRawOrMono16Image(mono16, true, a, a), ERRORTYPE_SET_DIMENSIONS_FAILED);
  // The stride 10 is shorter than the 16 bytes of eight 16-bit pixels, the buffer of 40 bytes is
  // shorter than 4 x 16 = 64, and the data pointer is null.
  EXPECT_EQ(unpackUnprocessedRawOrMono16Image(shortStride, true, a, b), ERRORTYPE_IMAGE_OPERATION_FAILED);
  EXPECT_EQ(unpackUnprocessedRawOrMono16Image(shortBuffer, true, a, b), ERRORTYPE_IMAGE_OPERATION_FAILED);
  EXPECT_EQ(unpackUnprocessedRawOrMono16Image(nullData, true, a, b), ERRORTYPE_IMAGE_OPERATION_FAILED);
  EXPECT_EQ(unpackUnprocessedRgbImage(empty, a, b, c), ERRORTYPE_INVALID_PIXEL_FORMAT);
  EXPECT_EQ(unpackUnprocessedRgbImage(mono16, a, b, c), ERRORTYPE_INVALID_PIXEL_FORMAT);
  EXPECT_EQ(unpackUnprocessedRgbImage(rgbNoRows, a, b, c), ERRORTYPE_SET_DIMENSIONS_FAILED);
  EXPECT_EQ(unpackUnprocessedRgbImage(rgbShortStride, a, b, c), ERRORTYPE_IMAGE_OPERATION_FAILED);

  Image packed;
  EXPECT_EQ(packTwoSideBySideRgbImage(rgb, rgbu, packed), ERRORTYPE_INVALID_PIXEL_FORMAT);
  EXPECT_EQ(packThreeSideBySideRgbImage(rgb, rgb, rgbu, packed), ERRORTYPE_INVALID_PIXEL_FORMAT);
  EXPECT_EQ(packTwoSideBySideRgbImage(mono8, mono8, packed), ERRORTYPE_INVALID_PIXEL_FORMAT);
  EXPECT_EQ(packTwoSideBySideRgbImage(empty, empty, packed), ERRORTYPE_SET_DIMENSIONS_FAILED);
  // The same image may be both inputs; the output a still holds dimensions from earlier calls.
  EXPECT_EQ(packTwoSideBySideRgbImage(rgb, rgb, a), ERRORTYPE_OK);
  // A second image smaller than the first would be read past its end.
  const Image smaller = randomImage(2, 8, 24, Vantix2::PixelFormatRgb8, 10);
  EXPECT_EQ(packTwoSideBySideRgbImage(rgb, smaller, packed), ERRORTYPE_IMAGE_OPERATION_FAILED);
  EXPECT_EQ(setPackedImageParams(nullptr, 2, packed), ERRORTYPE_INVALID_PIXEL_FORMAT);
}

TEST(BridgeErrors, HandlerPrintsAndOffsetsTheCode)
{
  testing::internal::CaptureStdout();
  // The result is 1000 plus the bridge code: code 2 gives 1002; the printed line has no trailing
  // newline.
  const int result = handleVx2SteloxError(ERRORTYPE_NO_CALIBRATION, "getContextFromCamera");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "**** Vantix2Bridge error: code 2; on exit from getContextFromCamera");
  EXPECT_EQ(result, 1002);
  testing::internal::CaptureStdout();
  EXPECT_EQ(handleVx2Error(Vantix2::Error()), 0);
  // The returned value is the error's code, and its location is printed after "in".
  EXPECT_EQ(handleVx2Error(Vantix2::Error(Vantix2::ErrorCode::RegisterFailed, "x", "here")), 7);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("in here"), std::string::npos);
}

}  // namespace
