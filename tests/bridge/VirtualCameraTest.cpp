// The bridge's camera functions against virtual cameras: model recognition,
// stereo mode, reading the calibration out of camera memory with its faults,
// and the context it gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BusScope.h"
#include "Vx2Stelox.h"

namespace {

using namespace Vx2Stelox;

// Each case rebuilds the bus with one virtual camera, serial 11, whose model text is the case's;
// the table pins down which texts count as GM2 or GMQ3, e.g. "Gemlo Q3" is GMQ3 while "Acme GM2"
// and "Gemlo GM5 virtual" are neither.
TEST(BridgeModels, RecognisesTheModelTexts)
{
  struct Case {
    const char* model;
    bool gm2, gmq3;
  };
  const Case cases[] = {
      {"Gemlo GM2 virtual", true, false},  {"Gemlo GMQ3 virtual", false, true}, {"Gemlo Q3", false, true},
      {"Gemlo GM5 virtual", false, false}, {"Acme GM2", false, false},          {"Gemlo", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const std::string configuration = std::string("camera gm2 11\n  model ") + c.model + "\n";
    BusScope scope(configuration.c_str());
    Vantix2::Camera camera;
    ASSERT_TRUE(connectSerial(camera, 11));
    // Both flags start at the opposite of the expected answer, so a passing check proves isGM2 and
    // isGMQ3 overwrote them.
    bool gm2 = !c.gm2, gmq3 = !c.gmq3;
    // These functions return false on success and true on failure; the answer comes back only
    // through the flag.
    EXPECT_FALSE(isGM2(camera, gm2));
    EXPECT_FALSE(isGMQ3(camera, gmq3));
    EXPECT_EQ(gm2, c.gm2);
    EXPECT_EQ(gmq3, c.gmq3);
  }
  // A camera that is not connected: failure, flag untouched, trace printed.
  Vantix2::Camera idle;
  bool flag = true;
  // Stdout is captured so the error trace printed for the unconnected camera can be searched.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(isGM2(idle, flag));
  EXPECT_TRUE(isGMQ3(idle, flag));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Vantix2 error"), std::string::npos);
  // The failed calls must leave the caller's flag exactly as it was.
  EXPECT_TRUE(flag);
}

// Covers both models: GMQ3 turns a requested mode 1 into 2 and sets register 0x0884 to 1, GM2
// keeps mode 1 with 0x0884 and 0x1048 at 0, and each ends in its own custom-mode pixel format.
TEST(BridgeStereoMode, SwitchesTheCamerasRegistersAndCustomMode)
{
  BusScope scope("camera gm2 21\ncamera gmq3 22\n  size 320 240\n");
  Vantix2::Camera gm2, gmq3;
  ASSERT_TRUE(connectSerial(gm2, 21));
  ASSERT_TRUE(connectSerial(gmq3, 22));
  // Register 0x1048 is set to 1 first, so reading 0 from it later shows setStereoMode cleared it.
  ASSERT_EQ(gm2.WriteRegister(0x1048, 1), Vantix2::ErrorCode::Ok);

  StereoCameraMode mode = 1;
  EXPECT_EQ(setStereoMode(gmq3, mode), ERRORTYPE_OK);
  EXPECT_EQ(mode, 2);
  // Seeded with 7 so that reading 1 or 0 shows the register read really wrote the value.
  unsigned value = 7;
  ASSERT_EQ(gmq3.ReadRegister(0x0884, &value), Vantix2::ErrorCode::Ok);
  EXPECT_EQ(value, 1u);
  Vantix2::CustomModeSettings settings;
  unsigned packet = 0;
  float percentage = 0.0f;
  ASSERT_EQ(gmq3.GetFormat7Configuration(&settings, &packet, &percentage), Vantix2::ErrorCode::Ok);
  EXPECT_EQ(settings.width, 320u);
  EXPECT_EQ(settings.height, 240u);
  EXPECT_EQ(settings.pixelFormat, Vantix2::PixelFormatRaw16);

  mode = 1;
  EXPECT_EQ(setStereoMode(gm2, mode), ERRORTYPE_OK);
  EXPECT_EQ(mode, 1);
  ASSERT_EQ(gm2.ReadRegister(0x0884, &value), Vantix2::ErrorCode::Ok);
  EXPECT_EQ(value, 0u);
  ASSERT_EQ(gm2.ReadRegister(0x1048, &value), Vantix2::ErrorCode::Ok);
  EXPECT_EQ(value, 0u);
  ASSERT_EQ(gm2.GetFormat7Configuration(&settings, &packet, &percentage), Vantix2::ErrorCode::Ok);
  EXPECT_EQ(settings.pixelFormat, Vantix2::PixelFormatMono16);

  mode = 3;
  EXPECT_EQ(setStereoMode(gmq3, mode), ERRORTYPE_OK);
  ASSERT_EQ(gmq3.ReadRegister(0x0884, &value), Vantix2::ErrorCode::Ok);
  EXPECT_EQ(value, 0u);
  // Mode values 0, 4 and -1 are all rejected with ERRORTYPE_INVALID_STEREO_MODE.
  for (StereoCameraMode bad : {0, 4, -1}) {
    mode = bad;
    EXPECT_EQ(setStereoMode(gm2, mode), ERRORTYPE_INVALID_STEREO_MODE) << bad;
  }
  Vantix2::Camera idle;
  mode = 1;
  // A camera never connected gives ERRORTYPE_READ_FAILED even for the accepted mode 1.
  EXPECT_EQ(setStereoMode(idle, mode), ERRORTYPE_READ_FAILED);
}

// Reads the length register and then the text with readConfig, as the bridge
// does, with the given length.
unsigned readLength(Vantix2::Camera& camera, unsigned length, std::string* text = nullptr)
{
  // The buffer is 100 bytes larger and filled with 0xEE, so the zero at read - 1 can only be the
  // terminator readConfig wrote.
  std::vector<unsigned char> buffer(length + 100, 0xEE);
  unsigned read = 0;
  EXPECT_EQ(readConfig(camera, 0x2000, buffer.data(), length, &read), ERRORTYPE_OK);
  EXPECT_EQ(buffer[read - 1], 0);
  if (text)
    text->assign(reinterpret_cast<const char*>(buffer.data()));
  return read;
}

TEST(BridgeReadConfig, ReadsWholeQuadletsOfTheLength)
{
  BusScope scope("camera gm2 31\n");
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, 31));
  // S = 1002 reads 1000 bytes of text, S = 1003 reads 1004 (plus the 0).
  EXPECT_EQ(readLength(camera, 1002 + 1), 1001u);
  EXPECT_EQ(readLength(camera, 1003 + 1), 1005u);
  // Lengths 4 and 0 both give no text bytes, only the terminating zero.
  EXPECT_EQ(readLength(camera, 4), 1u);
  EXPECT_EQ(readLength(camera, 0), 1u);
  // The whole text, in order.
  unsigned size = 0;
  // The text's size sits in the register at 0x1FFC, just below the text at 0x2000.
  ASSERT_EQ(camera.ReadRegister(0x1FFC, &size), Vantix2::ErrorCode::Ok);
  std::string text;
  readLength(camera, size + 1, &text);
  // rfind with position 0 is a prefix test: the text must begin with "Version ".
  EXPECT_EQ(text.rfind("Version ", 0), 0u) << text.substr(0, 40);
  EXPECT_NE(text.find("SerialNumber 31"), std::string::npos);
  // The text may come back up to 4 bytes shorter than the size register says.
  EXPECT_GE(text.size() + 4, size);
  unsigned read = 0;
  // A null buffer is reported as a failed read.
  EXPECT_EQ(readConfig(camera, 0x2000, nullptr, 100, &read), ERRORTYPE_READ_FAILED);
}

// A camera set to fail its first 9 register reads still yields all 101 bytes; with 10 failures the
// read gives up with ERRORTYPE_READ_FAILED.
TEST(BridgeReadConfig, RetriesEachBlockTenTimes)
{
  {
    BusScope scope("camera gm2 41\n  fail-register-reads 9\n");
    Vantix2::Camera camera;
    ASSERT_TRUE(connectSerial(camera, 41));
    std::vector<unsigned char> buffer(200);
    unsigned read = 0;
    EXPECT_EQ(readConfig(camera, 0x2000, buffer.data(), 101, &read), ERRORTYPE_OK);
    EXPECT_EQ(read, 101u);
  }
  {
    BusScope scope("camera gm2 42\n  fail-register-reads 10\n");
    Vantix2::Camera camera;
    ASSERT_TRUE(connectSerial(camera, 42));
    std::vector<unsigned char> buffer(200);
    unsigned read = 0;
    EXPECT_EQ(readConfig(camera, 0x2000, buffer.data(), 101, &read), ERRORTYPE_READ_FAILED);
  }
}

TEST(BridgeContext, FaultsGiveTheirCodes)
{
  // A replay recording of one side-by-side frame whose calibration file is
  // not a calibration.
  const std::string folder = std::string(VANTIX2_TEST_OUTPUT) + "/replay-bad-calibration";
  const std::string missing = folder + "/not-a-calibration.txt";
  // The shell creates the folder and any missing parents; the test stops if that fails.
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  {
    std::ofstream file(missing);
    file << "This is a text, but not a calibration.\n";
    Vantix2::Image sideBySide;
    // One Mono8 image is saved as frame0.pgm in the replay folder.
    ASSERT_EQ(sideBySide.SetDimensions(48, 128, 128, Vantix2::PixelFormatMono8, Vantix2::BayerTileFormat::None),
              Vantix2::ErrorCode::Ok);
    ASSERT_EQ(sideBySide.SaveAsPgm((folder + "/frame0.pgm").c_str(), nullptr), Vantix2::ErrorCode::Ok);
  }
  // Each virtual camera carries one fault, and the table below gives the code each must produce.
  const std::string configuration =
      "camera gm2 51\n  fail-register-reads 1\n"
      "camera gm2 52\n  no-calibration\n"
      "camera gm2 53\n  fail-connect\n"
      "camera gm2 54\n  calibration-length 0xFFFFFFFF\n"
      "camera gm2 55\n  calibration-location 0x05000000\n"  // 0x04000000: outside the memory
      "camera gm2 56\n  calibration-length 1002\n"          // a truncated text
      "camera gm2 57\n  calibration-location 0x04000800\n"  // 4 * L - 0x10000000 = 0x2000
      "camera gm2 58\n  calibration-length 3\n"
      "camera replay 59\n  folder " +
      folder + "\n  calibration " + missing + "\n";
  BusScope scope(configuration.c_str());
  struct Case {
    unsigned long serial;
    ErrorType expected;
  };
  // One failed register read (51) fails the context even though readConfig alone survives nine;
  // serial 0x100000033 has low 32 bits 0x33 = 51, a configured camera, yet must still give
  // ERRORTYPE_NO_CAMERA.
  const Case cases[] = {
      {51, ERRORTYPE_READ_FAILED}, {52, ERRORTYPE_NO_CALIBRATION},
      {53, ERRORTYPE_NO_CAMERA},   {54, ERRORTYPE_READ_FAILED},
      {55, ERRORTYPE_READ_FAILED}, {56, ERRORTYPE_CONTEXT_FAILED},
      {57, ERRORTYPE_OK},          {58, ERRORTYPE_CONTEXT_FAILED},
      {99, ERRORTYPE_NO_CAMERA},   {0x100000033ul, ERRORTYPE_NO_CAMERA},
  };
  for (const Case& c : cases) {
    // The output starts as a non-null dummy value rather than a real context.
    SteloxContext context = reinterpret_cast<SteloxContext>(0x1);
    SteloxContext* out = &context;
    EXPECT_EQ(getContextFromCamera(c.serial, out), c.expected) << c.serial;
    // Only a successful call hands back a context that must be destroyed; on failure the dummy
    // value may remain and must not be passed to steloxDestroyContext.
    if (c.expected == ERRORTYPE_OK) {
      EXPECT_EQ(steloxDestroyContext(context), SteloxErrorOk);
    }
  }
  // A working camera with a null output pointer gives ERRORTYPE_CONTEXT_FAILED.
  EXPECT_EQ(getContextFromCamera(57, nullptr), ERRORTYPE_CONTEXT_FAILED);
}

// The context from the camera equals the one loaded from a file holding the
// same text: same settings, and the same rectified images of one frame.
TEST(BridgeContext, EqualsTheContextOfTheSameTextFromAFile)
{
  BusScope scope("camera gm2 61\n");
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, 61));
  unsigned size = 0;
  ASSERT_EQ(camera.ReadRegister(0x1FFC, &size), Vantix2::ErrorCode::Ok);
  std::string text;
  // The text is read the same way as in readLength and written in binary mode so the file holds
  // exactly the camera's bytes.
  readLength(camera, size + 1, &text);
  const std::string path = std::string(VANTIX2_TEST_OUTPUT) + "/camera61.calib";
  {
    std::ofstream file(path, std::ios::binary);
    file << text;
  }
  SteloxContext fromCamera = nullptr, fromFile = nullptr;
  ASSERT_EQ(getContextFromCamera(61, &fromCamera), ERRORTYPE_OK);
  ASSERT_EQ(steloxGetDefaultContextFromFile(&fromFile, path.c_str()), SteloxErrorOk);

  int a[2], b[2];
  float fa = 0, fb = 0;
  // The two-element arrays are reused for each pair of integer outputs.
  ASSERT_EQ(steloxGetDisparity(fromCamera, &a[0], &a[1]), SteloxErrorOk);
  ASSERT_EQ(steloxGetDisparity(fromFile, &b[0], &b[1]), SteloxErrorOk);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  ASSERT_EQ(steloxGetResolution(fromCamera, &a[0], &a[1]), SteloxErrorOk);
  ASSERT_EQ(steloxGetResolution(fromFile, &b[0], &b[1]), SteloxErrorOk);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  ASSERT_EQ(steloxGetSerialNumber(fromCamera, &a[0]), SteloxErrorOk);
  EXPECT_EQ(a[0], 61);
  ASSERT_EQ(steloxGetBaseline(fromCamera, &fa), SteloxErrorOk);
  ASSERT_EQ(steloxGetBaseline(fromFile, &fb), SteloxErrorOk);
  // Exact float equality is expected because both contexts parse identical text.
  EXPECT_EQ(fa, fb);
  ASSERT_EQ(steloxGetFocalLength(fromCamera, &fa), SteloxErrorOk);
  ASSERT_EQ(steloxGetFocalLength(fromFile, &fb), SteloxErrorOk);
  EXPECT_EQ(fa, fb);
  ASSERT_EQ(steloxGetStereoMask(fromCamera, &a[0]), SteloxErrorOk);
  ASSERT_EQ(steloxGetStereoMask(fromFile, &b[0]), SteloxErrorOk);
  EXPECT_EQ(a[0], b[0]);

  // One camera frame through both contexts.
  ASSERT_EQ(camera.StartCapture(), Vantix2::ErrorCode::Ok);
  Vantix2::Image frame, right, left;
  ASSERT_EQ(camera.RetrieveBuffer(&frame), Vantix2::ErrorCode::Ok);
  // The frame is split into right and left images for the stereo pair.
  ASSERT_EQ(unpackUnprocessedRawOrMono16Image(frame, true, right, left), ERRORTYPE_OK);
  // SteloxImage fields are rows, cols, row increment and data, taken from each unpacked image.
  SteloxImage r = {int(right.GetRows()), int(right.GetCols()), int(right.GetStride()), right.GetData()};
  SteloxImage l = {int(left.GetRows()), int(left.GetCols()), int(left.GetStride()), left.GetData()};
  SteloxMonoStereoPair pair;
  ASSERT_EQ(steloxBuildMonoStereoPairFromBuffers(&r, &l, &pair), SteloxErrorOk);
  ASSERT_EQ(steloxRectify(fromCamera, &pair), SteloxErrorOk);
  // The same pair is rectified by both contexts; each keeps its own rectified images.
  ASSERT_EQ(steloxRectify(fromFile, &pair), SteloxErrorOk);
  for (SteloxCamera lens : {SteloxCameraRight, SteloxCameraLeft}) {
    SteloxImage x, y;
    ASSERT_EQ(steloxGetImage(fromCamera, SteloxImageTypeRectified, lens, &x), SteloxErrorOk);
    ASSERT_EQ(steloxGetImage(fromFile, SteloxImageTypeRectified, lens, &y), SteloxErrorOk);
    ASSERT_EQ(x.rows, y.rows);
    ASSERT_EQ(x.cols, y.cols);
    for (int row = 0; row < x.rows; ++row)
      ASSERT_EQ(std::memcmp(x.data + row * x.rowIncrement, y.data + row * y.rowIncrement, x.cols), 0) << row;
  }
  steloxDestroyContext(fromCamera);
  steloxDestroyContext(fromFile);
}

}  // namespace
