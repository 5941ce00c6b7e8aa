/*
 * Pins the parts of the C interface that callers compile against: the number and text of each
 * error code, the version record and string, and the sizes and offsets of the public records. A
 * change that fails here means a program built against the header would see different numbers or a
 * different layout.
 */
#include "stelox.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

TEST(ErrorMessages, EveryCodeHasItsText)
{
  // The numbers are part of the interface and never change.
  struct Case {
    SteloxError code;
    int number;
    const char* text;
  };
  // Samples from the start, middle and end of the table; 50 is the last code, and its text is the
  // one given for anything unknown.
  const Case cases[] = {
      {SteloxErrorOk, 0, "Function succeeded"},
      {SteloxErrorInvalidRowIncrement, 11, "Invalid Row Increment. "},
      {SteloxErrorUnsupportedImageFileFormat, 24,
       "Invalid or not supported image file format: PGM, PPM, PNG and TIFF files are read and written"},
      {SteloxErrorInvalidBitDepth, 26,
       "Invalid bit depth image: grey loads take 8-bit images, 16-bit loads 16-bit ones, colour loads 24- or 32-bit "
       "colour ones"},
      {SteloxErrorCannotUnrectifyPixel, 31, "cannot unrectify pixel"},
      {SteloxErrorInvalidContext, 34, "Invalid context"},
      {SteloxErrorRectifyOffInputOutputDiffer, 44, "Rectification is off. stereo input and output resolution differ"},
      {SteloxErrorDisparitySizeMismatch, 49, "Disparity map size and output resolution differ"},
      {SteloxErrorUnknown, 50, "Unknown Error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.code), c.number);
    EXPECT_STREQ(steloxErrorToString(c.code), c.text) << c.number;
  }

  // Codes 0 to 49 must each have a text of their own, so no gap in the table falls back to
  // "Unknown Error".
  for (int code = 0; code < 50; ++code)
    EXPECT_STRNE(steloxErrorToString(static_cast<SteloxError>(code)), "Unknown Error") << code;
}

TEST(ErrorMessages, ValuesOutsideTheTableAreUnknown)
{
  // Going through int32_t turns 0xffffffff into -1 and keeps 0x7fffffff as INT_MAX, so negative
  // values are covered as well.
  for (uint32_t code : {51u, 1000u, 0x7fffffffu, 0xffffffffu})
    EXPECT_STREQ(steloxErrorToString(static_cast<SteloxError>(static_cast<int32_t>(code))), "Unknown Error");
}

TEST(Version, RecordAndText)
{
  EXPECT_EQ(steloxGetVersion(nullptr), SteloxErrorNullVersionStructure);

  // Every field starts at -1, so a field the call leaves unwritten fails its check.
  SteloxVersion version{-1, -1, -1, -1};
  ASSERT_EQ(steloxGetVersion(&version), SteloxErrorOk);
  EXPECT_EQ(version.major, 4);
  EXPECT_EQ(version.minor, 0);
  EXPECT_EQ(version.releaseType, 3);
  EXPECT_EQ(version.build, 4);

  EXPECT_STREQ(steloxVersion(), "Stelox Stereo Vision SDK 4.0 Release 4");
  // This compares pointers: each call must hand back the same static buffer.
  EXPECT_EQ(steloxVersion(), steloxVersion()) << "one static buffer";
}

// The record and the generated header come from the one version line of the
// build (the installed-package check compares the library file, pkg-config
// and the CMake package with the header).
TEST(Version, RecordMatchesTheGeneratedHeader)
{
  SteloxVersion version{};
  ASSERT_EQ(steloxGetVersion(&version), SteloxErrorOk);
  EXPECT_EQ(version.major, STELOX_VERSION_MAJOR);
  EXPECT_EQ(version.minor, STELOX_VERSION_MINOR);
  EXPECT_EQ(version.releaseType, STELOX_VERSION_RELEASE_TYPE);
  EXPECT_EQ(version.build, STELOX_VERSION_BUILD);
  // The three-number string uses the patch number, not the build number the record holds.
  const std::string threeNumbers = std::to_string(STELOX_VERSION_MAJOR) + "." + std::to_string(STELOX_VERSION_MINOR) +
                                   "." + std::to_string(STELOX_VERSION_PATCH);
  EXPECT_EQ(threeNumbers, STELOX_VERSION_STRING);
}

TEST(PublicRecords, LayoutMatchesTheInterface)
{
  EXPECT_EQ(sizeof(SteloxError), 4u);
  EXPECT_EQ(sizeof(SteloxColorPixel), 4u);
  EXPECT_EQ(sizeof(SteloxPoint3d), 12u);
  EXPECT_EQ(sizeof(SteloxVersion), 16u);
  EXPECT_EQ(sizeof(SteloxROI), 16u);
  // 128 bytes is sixteen 8-byte elements, the 4x4 matrix that the identity initializers in the
  // misuse tests fill.
  EXPECT_EQ(sizeof(SteloxTransform), 128u);
  EXPECT_EQ(offsetof(SteloxImage, data), 16u);
  // The second image of a pair starts directly after the first, with no padding between them.
  EXPECT_EQ(offsetof(SteloxMonoStereoPair, left), sizeof(SteloxImage));
  // red is the third of the pixel's four bytes.
  EXPECT_EQ(offsetof(SteloxColorPixel, red), 2u);
}
