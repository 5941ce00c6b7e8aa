// The SDK stand-in on its own: errors, images and their conversions and
// files, the bus configuration, custom mode, properties and the replay
// camera.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "BusScope.h"
#include "Vx2Stelox.h"

namespace {

using Vantix2::BayerTileFormat;
using Vantix2::ErrorCode;
using Vantix2::Image;

TEST(SdkError, ComparesCopiesAndDescribes)
{
  // A default-constructed error equals Ok.
  const Vantix2::Error none;
  EXPECT_EQ(none, ErrorCode::Ok);
  const Vantix2::Error failed(ErrorCode::RegisterFailed, "block read", "Camera::ReadRegisterBlock");
  const Vantix2::Error copy = failed;
  EXPECT_EQ(copy, failed);
  EXPECT_NE(copy, none);
  EXPECT_NE(copy, ErrorCode::Ok);
  // The description puts the code's general text in front of the detail passed to the constructor.
  EXPECT_STREQ(copy.GetDescription(), "Register access failed: block read");
  testing::internal::CaptureStdout();
  none.PrintErrorTrace();
  copy.PrintErrorTrace();
  // The captured output holds only the failed error's line. Printing an Ok error therefore writes
  // nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Vantix2 error 7 in Camera::ReadRegisterBlock: Register access failed: block read\n");
}

TEST(SdkImage, OwnsItsPixelsOnceDimensioned)
{
  unsigned char pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // An image built over a caller's buffer uses that buffer directly rather than a copy.
  Image view(2, 3, 6, pixels, sizeof pixels, Vantix2::PixelFormatMono16);
  EXPECT_EQ(view.GetData(), pixels);
  EXPECT_EQ(view.GetBitsPerPixel(), 16u);
  Image copy;
  ASSERT_EQ(copy.DeepCopy(&view), ErrorCode::Ok);
  EXPECT_NE(copy.GetData(), pixels);
  EXPECT_EQ(std::memcmp(copy.GetData(), pixels, 12), 0);
  // Copy construction, like DeepCopy, gives the new image its own pixel buffer.
  Image assigned = view;
  EXPECT_NE(assigned.GetData(), pixels);
  // Re-dimensioning a view moves it onto storage of its own. The caller's bytes are left as they
  // were.
  ASSERT_EQ(view.SetDimensions(4, 4, 4, Vantix2::PixelFormatMono8, BayerTileFormat::None), ErrorCode::Ok);
  EXPECT_NE(view.GetData(), pixels);
  EXPECT_EQ(pixels[0], 1);

  struct Bad {
    unsigned rows, cols, stride;
    Vantix2::PixelFormat format;
  };
  // In order: zero rows; zero columns; stride 7 below the 8 bytes that 4 Mono16 pixels need; no
  // format; an unknown format value; and 65536 by 65536, whose byte count reaches 2^32.
  const Bad bad[] = {{0, 4, 4, Vantix2::PixelFormatMono8},
                     {4, 0, 4, Vantix2::PixelFormatMono8},
                     {4, 4, 7, Vantix2::PixelFormatMono16},
                     {4, 4, 16, Vantix2::PixelFormatNone},
                     {4, 4, 16, static_cast<Vantix2::PixelFormat>(0x1234)},
                     {65536, 65536, 65536, Vantix2::PixelFormatMono8}};
  for (const Bad& b : bad)
    EXPECT_EQ(copy.SetDimensions(b.rows, b.cols, b.stride, b.format, BayerTileFormat::None),
              ErrorCode::InvalidParameter)
        << b.rows << " " << b.cols << " " << b.stride;
  EXPECT_EQ(copy.DeepCopy(nullptr), ErrorCode::InvalidParameter);
}

TEST(SdkImage, ConvertsBetweenTheFormatsTheDemoUses)
{
  // 16-bit grey keeps its high byte.
  unsigned char words[4] = {0x34, 0x12, 0xFF, 0x80};
  // Each word is stored low byte first, so bytes 0x34, 0x12 form the word 0x1234, and the Mono8
  // result is its high byte, 0x12.
  const Image mono16(1, 2, 4, words, 4, Vantix2::PixelFormatMono16);
  Image out;
  ASSERT_EQ(mono16.Convert(Vantix2::PixelFormatMono8, &out), ErrorCode::Ok);
  EXPECT_EQ(out.GetData()[0], 0x12);
  EXPECT_EQ(out.GetData()[1], 0x80);

  // A Bayer mosaic of one flat colour demosaics to that colour inside.
  Image mosaic;
  // RGGB tiling: red sits at even rows and even columns (200), blue at odd rows and odd columns
  // (40), and green everywhere else (120).
  ASSERT_EQ(mosaic.SetDimensions(6, 8, 8, Vantix2::PixelFormatRaw8, BayerTileFormat::RGGB), ErrorCode::Ok);
  for (unsigned r = 0; r < 6; ++r)
    for (unsigned c = 0; c < 8; ++c)
      mosaic.GetData()[r * 8 + c] = (r % 2 == 0 && c % 2 == 0) ? 200 : (r % 2 && c % 2) ? 40 : 120;
  ASSERT_EQ(mosaic.SetColorProcessing(Vantix2::ColorProcessing::Bilinear), ErrorCode::Ok);
  ASSERT_EQ(mosaic.Convert(Vantix2::PixelFormatRgb8, &out), ErrorCode::Ok);
  // The pixel at row 2, column 3, three bytes per pixel, lies away from the border, so all its
  // bilinear neighbours exist. In a flat mosaic each interpolated channel equals that channel's
  // value.
  const unsigned char* centre = out.GetData() + (2 * 8 + 3) * 3;
  EXPECT_EQ(centre[0], 200);
  EXPECT_EQ(centre[1], 120);
  EXPECT_EQ(centre[2], 40);
  Image bgru;
  ASSERT_EQ(mosaic.Convert(Vantix2::PixelFormatBgru8, &bgru), ErrorCode::Ok);
  // Bgru8 uses four bytes per pixel, so 8 columns give a stride of 32. The bytes run blue, green,
  // red, then an unused byte set to 255.
  EXPECT_EQ(bgru.GetStride(), 32u);
  EXPECT_EQ(bgru.GetData()[(2 * 8 + 3) * 4 + 0], 40);
  EXPECT_EQ(bgru.GetData()[(2 * 8 + 3) * 4 + 2], 200);
  EXPECT_EQ(bgru.GetData()[(2 * 8 + 3) * 4 + 3], 255);
  // Without bilinear processing a mosaic is copied as grey.
  ASSERT_EQ(mosaic.SetColorProcessing(Vantix2::ColorProcessing::Off), ErrorCode::Ok);
  ASSERT_EQ(mosaic.Convert(Vantix2::PixelFormatRgb8, &out), ErrorCode::Ok);
  // With processing off, each pixel's mosaic value goes into every channel. Pixel 0 is a red site,
  // so its first two bytes are both 200.
  EXPECT_EQ(out.GetData()[0], 200);
  EXPECT_EQ(out.GetData()[1], 200);

  // Colour to grey with 8-bit weights, and colour orders swapped.
  unsigned char rgb[6] = {255, 0, 0, 10, 20, 30};
  const Image colour(1, 2, 6, rgb, 6, Vantix2::PixelFormatRgb8);
  ASSERT_EQ(colour.Convert(Vantix2::PixelFormatMono8, &out), ErrorCode::Ok);
  // The weights 77, 150 and 29 sum to 256, and adding 128 rounds the result. Pure red gives (19635
  // + 128) >> 8 = 77. The pixel (10, 20, 30) gives (770 + 3000 + 870 + 128) >> 8 = 18.
  EXPECT_EQ(out.GetData()[0], (77 * 255 + 128) >> 8);
  EXPECT_EQ(out.GetData()[1], (77 * 10 + 150 * 20 + 29 * 30 + 128) >> 8);
  ASSERT_EQ(colour.Convert(Vantix2::PixelFormatBgr8, &out), ErrorCode::Ok);
  EXPECT_EQ(out.GetData()[3], 30);
  EXPECT_EQ(out.GetData()[5], 10);
  // Converting into itself.
  Image self(colour);
  // Source and destination are the same image. Rgbu8 has 4 bytes per pixel, so the stride becomes
  // 8, and the second pixel's red, 10, lands at byte 4.
  ASSERT_EQ(self.Convert(Vantix2::PixelFormatRgbu8, &self), ErrorCode::Ok);
  EXPECT_EQ(self.GetStride(), 8u);
  EXPECT_EQ(self.GetData()[4], 10);

  EXPECT_EQ(Image().Convert(Vantix2::PixelFormatMono8, &out), ErrorCode::NotDimensioned);
  EXPECT_EQ(colour.Convert(Vantix2::PixelFormatMono16, &out), ErrorCode::ConversionFailed);
  EXPECT_EQ(colour.Convert(Vantix2::PixelFormatMono8, nullptr), ErrorCode::InvalidParameter);
  // The buffer holds 2 rows of stride 3, but the stride is below the 4-byte width, so the
  // conversion is refused.
  const Image shortStride(2, 4, 3, rgb, 6, Vantix2::PixelFormatMono8);
  EXPECT_EQ(shortStride.Convert(Vantix2::PixelFormatMono8, &out), ErrorCode::ConversionFailed);
}

std::string readFile(const std::string& path)
{
  // The file is read whole in binary mode. A file that cannot be opened yields an empty string.
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(SdkImage, WritesPortableImageFiles)
{
  unsigned char rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Image colour(2, 2, 6, rgb, 12, Vantix2::PixelFormatRgb8);
  Vantix2::PortableImageOption option;
  const std::string ppm = std::string(VANTIX2_TEST_OUTPUT) + "/sdk.ppm";
  ASSERT_EQ(colour.SaveAsPpm(ppm.c_str(), &option), ErrorCode::Ok);
  // The binary PPM file is the header followed by the rows exactly as stored, because stride 6
  // equals 2 pixels times 3 bytes.
  EXPECT_EQ(readFile(ppm), std::string("P6\n2 2\n255\n") + std::string(reinterpret_cast<char*>(rgb), 12));
  option.binaryFile = 0;
  const std::string pgm = std::string(VANTIX2_TEST_OUTPUT) + "/sdk.pgm";
  unsigned char grey[4] = {0, 9, 10, 255};
  const Image mono(2, 2, 2, grey, 4, Vantix2::PixelFormatMono8);
  ASSERT_EQ(mono.SaveAsPgm(pgm.c_str(), &option), ErrorCode::Ok);
  // With binaryFile set to 0 the grey map is written as text, one line per row.
  EXPECT_EQ(readFile(pgm), "P2\n2 2\n255\n0 9\n10 255\n");
  unsigned char words[4] = {0x34, 0x12, 0xFF, 0x80};
  const Image mono16(1, 2, 4, words, 4, Vantix2::PixelFormatMono16);
  option.binaryFile = 1;
  ASSERT_EQ(mono16.SaveAsPgm(pgm.c_str(), &option), ErrorCode::Ok);
  // A 16-bit grey map gets maximum value 65535 and big-endian samples: the word 0x1234 is written
  // as 0x12 0x34. The header is 13 bytes and the pixels 4, so the expected string is 17 bytes
  // long.
  EXPECT_EQ(readFile(pgm), std::string("P5\n2 1\n65535\n\x12\x34\x80\xFF", 17));
  EXPECT_EQ(mono.SaveAsPgm("/nonexistent-folder/x.pgm", &option), ErrorCode::FileFailed);
  EXPECT_EQ(mono.SaveAsPgm(nullptr, &option), ErrorCode::InvalidParameter);
  EXPECT_EQ(Image().SaveAsPpm(ppm.c_str(), &option), ErrorCode::NotDimensioned);
}

TEST(SdkBus, DefaultBusHoldsOneCameraOfEachModel)
{
  // No BusScope is used here, so the default bus is restored directly before the test inspects it.
  ASSERT_EQ(Vantix2::ResetVirtualBusConfiguration(), ErrorCode::Ok);
  Vantix2::BusManager bus;
  unsigned count = 0;
  ASSERT_EQ(bus.GetNumOfCameras(&count), ErrorCode::Ok);
  ASSERT_EQ(count, 2u);
  Vantix2::CameraInfo info;
  ASSERT_EQ(bus.GetCameraInfoFromIndex(0, &info), ErrorCode::Ok);
  EXPECT_EQ(info.serialNumber, 7000001u);
  EXPECT_NE(std::strstr(info.modelName, "GM2"), nullptr);
  EXPECT_FALSE(info.isColorCamera);
  ASSERT_EQ(bus.GetCameraInfoFromIndex(1, &info), ErrorCode::Ok);
  EXPECT_EQ(info.serialNumber, 7000002u);
  EXPECT_NE(std::strstr(info.modelName, "GMQ3"), nullptr);
  EXPECT_STREQ(info.sensorResolution, "640x480");
  unsigned serial = 0;
  ASSERT_EQ(bus.GetCameraSerialNumberFromIndex(1, &serial), ErrorCode::Ok);
  EXPECT_EQ(serial, 7000002u);
  Vantix2::ZorGuid byIndex, bySerial;
  ASSERT_EQ(bus.GetCameraFromIndex(1, &byIndex), ErrorCode::Ok);
  ASSERT_EQ(bus.GetCameraFromSerialNumber(7000002, &bySerial), ErrorCode::Ok);
  // Looking a camera up by index and by serial number must give the same non-zero GUID.
  EXPECT_EQ(byIndex, bySerial);
  EXPECT_FALSE(byIndex.IsZero());
  // Only two cameras exist, so index 2 is out of range.
  EXPECT_EQ(bus.GetCameraFromIndex(2, &byIndex), ErrorCode::NotFound);
  EXPECT_EQ(bus.GetCameraFromSerialNumber(1, &byIndex), ErrorCode::NotFound);
  EXPECT_EQ(bus.GetNumOfCameras(nullptr), ErrorCode::InvalidParameter);
  // VirtualBusConfiguration returns the current bus as text in the same form the setter reads.
  EXPECT_NE(Vantix2::VirtualBusConfiguration().find("camera gmq3 7000002"), std::string::npos);
}

TEST(SdkBus, ConfigurationErrorsNameTheLineAndKeepTheBus)
{
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"model Gemlo GM2\n", "line 1: 'model' before the first camera line"},
      {"camera gm2 5\n  colour 2\n", "line 2: colour needs a whole number from 0 to 1"},
      {"camera gm4 5\n", "line 1: camera kind must be gm2, gmq3 or replay"},
      {"camera gm2 5\n# note\ncamera gmq3 5\n", "line 3: serial number 5 is on the bus twice"},
      {"camera gm2 5\n  size 641 480\n", "line 2: size needs a width divisible by 8"},
      {"camera gm2 5\n  sparkle on\n", "line 2: unknown key 'sparkle'"},
      {"camera gm2 5\n  folder /tmp\n", "line 2: folder applies to replay cameras only"},
      {"camera replay 5\n", "replay camera 5 needs a folder and a calibration"},
      {"camera gm2 5\n  fps 0\n", "line 2: fps needs a whole number from 1 to 240"},
  };
  BusScope scope("camera gm2 3\n");
  for (const Case& c : cases) {
    const Vantix2::Error error = Vantix2::SetVirtualBusConfiguration(c.text);
    EXPECT_EQ(error, ErrorCode::InvalidParameter) << c.text;
    EXPECT_NE(std::string(error.GetDescription()).find(c.reason), std::string::npos)
        << error.GetDescription() << " / " << c.reason;
  }
  EXPECT_EQ(Vantix2::SetVirtualBusConfiguration(nullptr), ErrorCode::InvalidParameter);
  Vantix2::BusManager bus;
  Vantix2::ZorGuid guid;
  // Every rejected configuration left the bus installed by the scope in place, so camera 3 is
  // still found.
  EXPECT_EQ(bus.GetCameraFromSerialNumber(3, &guid), ErrorCode::Ok);
}

TEST(SdkCamera, CustomModeSizesAndProperties)
{
  BusScope scope("camera gmq3 91\n  fps 60\n");
  Vantix2::Camera camera;
  EXPECT_EQ(camera.StartCapture(), ErrorCode::NotConnected);
  ASSERT_TRUE(connectSerial(camera, 91));
  Vantix2::CustomModeInfo info;
  bool supported = false;
  // Custom mode 0 is supported at up to 640 by 480. Asking about mode 1 succeeds as a call but
  // reports the mode unsupported.
  ASSERT_EQ(camera.GetFormat7Info(&info, &supported), ErrorCode::Ok);
  ASSERT_TRUE(supported);
  EXPECT_EQ(info.maxWidth, 640u);
  EXPECT_EQ(info.maxHeight, 480u);
  EXPECT_TRUE(info.pixelFormatBitField & Vantix2::PixelFormatRaw16);
  EXPECT_TRUE(info.pixelFormatBitField & Vantix2::PixelFormatBgru8);
  info.mode = 1;
  ASSERT_EQ(camera.GetFormat7Info(&info, &supported), ErrorCode::Ok);
  EXPECT_FALSE(supported);

  Vantix2::CustomModeSettings settings;
  unsigned packet = 0;
  float percentage = 0.0f;
  ASSERT_EQ(camera.GetFormat7Configuration(&settings, &packet, &percentage), ErrorCode::Ok);
  EXPECT_EQ(settings.width, 640u);
  bool valid = true;
  Vantix2::PacketInfo packetInfo;
  Vantix2::CustomModeSettings tooLarge = settings;
  tooLarge.width = 648;
  // Validation answers Ok and reports the settings through valid. SetFormat7Configuration instead
  // refuses the same too-wide settings with InvalidParameter.
  ASSERT_EQ(camera.ValidateFormat7Settings(&tooLarge, &valid, &packetInfo), ErrorCode::Ok);
  EXPECT_FALSE(valid);
  EXPECT_EQ(camera.SetFormat7Configuration(&tooLarge, percentage), ErrorCode::InvalidParameter);
  Vantix2::CustomModeSettings mono = settings;
  mono.pixelFormat = Vantix2::PixelFormatMono16;
  ASSERT_EQ(camera.ValidateFormat7Settings(&mono, &valid, &packetInfo), ErrorCode::Ok);
  EXPECT_FALSE(valid);

  // The demo's smaller size, then a four-byte colour format: the camera
  // streams the scene at that size and in that format.
  settings.width = 320;
  settings.height = 240;
  // Half size in both directions.
  ASSERT_EQ(camera.SetFormat7Configuration(&settings, percentage), ErrorCode::Ok);
  ASSERT_EQ(camera.StartCapture(), ErrorCode::Ok);
  Image frame;
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorCode::Ok);
  EXPECT_EQ(frame.GetCols(), 320u);
  EXPECT_EQ(frame.GetRows(), 240u);
  // The frame follows the configured size. In stereo mode 1 the three-lens camera sends Rgb8 even
  // though the requested format is different.
  EXPECT_EQ(frame.GetPixelFormat(), Vantix2::PixelFormatRgb8);  // three lenses in stereo mode 1
  settings.pixelFormat = Vantix2::PixelFormatBgru8;
  // The new format takes effect on the next RetrieveBuffer, without restarting capture.
  ASSERT_EQ(camera.SetFormat7Configuration(&settings, percentage), ErrorCode::Ok);
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorCode::Ok);
  EXPECT_EQ(frame.GetPixelFormat(), Vantix2::PixelFormatBgru8);
  // Four bytes per pixel times 320 columns gives 1280.
  EXPECT_EQ(frame.GetStride(), 1280u);
  ASSERT_EQ(camera.WriteRegister(0x0884, 0), ErrorCode::Ok);
  settings.pixelFormat = Vantix2::PixelFormatRaw16;
  ASSERT_EQ(camera.SetFormat7Configuration(&settings, percentage), ErrorCode::Ok);
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorCode::Ok);
  EXPECT_EQ(frame.GetPixelFormat(), Vantix2::PixelFormatRaw16);
  // After the register write, Raw16 frames from this camera carry no Bayer tiling.
  EXPECT_EQ(frame.GetBayerTileFormat(), BayerTileFormat::None);
  EXPECT_EQ(camera.StopCapture(), ErrorCode::Ok);

  // Lens pair (number 10) 0 or 1 on the three-lens camera; frame rate.
  Vantix2::Property lensPair;
  lensPair.type = Vantix2::PropertyType::LensPair;
  lensPair.valueA = 0;
  EXPECT_EQ(camera.SetProperty(&lensPair, false), ErrorCode::Ok);
  Vantix2::Property read;
  read.type = Vantix2::PropertyType::LensPair;
  ASSERT_EQ(camera.GetProperty(&read), ErrorCode::Ok);
  EXPECT_TRUE(read.present);
  EXPECT_EQ(read.valueA, 0u);
  lensPair.valueA = 2;
  // The lens pair accepts only 0 and 1, so 2 is refused.
  EXPECT_EQ(camera.SetProperty(&lensPair, false), ErrorCode::InvalidParameter);
  Vantix2::PropertyInfo limits;
  limits.type = Vantix2::PropertyType::FrameRate;
  ASSERT_EQ(camera.GetPropertyInfo(&limits), ErrorCode::Ok);
  EXPECT_TRUE(limits.present);
  EXPECT_STREQ(limits.name, "Frame rate");
  Vantix2::Property shutter;
  shutter.type = Vantix2::PropertyType::Shutter;
  // The shutter exists but cannot be set.
  EXPECT_EQ(camera.SetProperty(&shutter, false), ErrorCode::NotSupported);
  Vantix2::Property zoom;
  zoom.type = Vantix2::PropertyType::Zoom;
  EXPECT_EQ(camera.SetProperty(&zoom, false), ErrorCode::NotSupported);
  // Zoom is absent: setting it is NotSupported, while reading it succeeds and reports present as
  // false.
  ASSERT_EQ(camera.GetProperty(&zoom), ErrorCode::Ok);
  EXPECT_FALSE(zoom.present);
}

TEST(SdkCamera, RegistersAndMemoryRefuseBadAccess)
{
  BusScope scope("camera gm2 92\n");
  Vantix2::Camera camera;
  unsigned value = 0;
  // Register access needs a connected camera before any other check applies.
  EXPECT_EQ(camera.ReadRegister(0x1FFC, &value), ErrorCode::NotConnected);
  ASSERT_TRUE(connectSerial(camera, 92));
  EXPECT_EQ(camera.ReadRegister(0x1FFC, nullptr), ErrorCode::InvalidParameter);
  EXPECT_EQ(camera.ReadRegister(0x0A00, &value), ErrorCode::RegisterFailed);
  EXPECT_EQ(camera.WriteRegister(0x1FFC, 5), ErrorCode::RegisterFailed);
  unsigned quadlets[4];
  EXPECT_EQ(camera.ReadRegisterBlock(0xFFFF, 0x1000, quadlets, 4), ErrorCode::RegisterFailed);
  // A block read must lie wholly inside the readable range. A start address that would run past
  // the end is refused.
  EXPECT_EQ(camera.ReadRegisterBlock(0xFFFF, 0xFFFFFFF0u, quadlets, 4), ErrorCode::RegisterFailed);
  // The high address half 0x0001 is refused as a bad parameter, whereas 0xFFFF only fails the
  // register access.
  EXPECT_EQ(camera.ReadRegisterBlock(0x0001, 0x2000, quadlets, 4), ErrorCode::InvalidParameter);
  EXPECT_EQ(camera.ReadRegisterBlock(0xFFFF, 0x2000, nullptr, 4), ErrorCode::InvalidParameter);
  ASSERT_EQ(camera.ReadRegisterBlock(0xFFFF, 0x2000, quadlets, 1), ErrorCode::Ok);
  // The four bytes read are packed with the first character in the top byte.
  EXPECT_EQ(quadlets[0], unsigned('V') << 24 | unsigned('e') << 16 | unsigned('r') << 8 | unsigned('s'));
  Vantix2::CameraInfo info;
  ASSERT_EQ(camera.GetCameraInfo(&info), ErrorCode::Ok);
  EXPECT_EQ(info.serialNumber, 92u);
  ASSERT_EQ(camera.Disconnect(), ErrorCode::Ok);
  EXPECT_FALSE(camera.IsConnected());
  EXPECT_EQ(camera.GetCameraInfo(&info), ErrorCode::NotConnected);
}

TEST(SdkReplay, StreamsARecordingOfSideBySideFrames)
{
  // Two frames of a two-lens recording: right lens first.
  const std::string folder = std::string(VANTIX2_TEST_OUTPUT) + "/replay-two-lens";
  // The folder is cleared and recreated through the shell, so each run starts without frames left
  // over from earlier runs.
  ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
  for (int k = 0; k < 2; ++k) {
    Image frame;
    ASSERT_EQ(frame.SetDimensions(48, 128, 128, Vantix2::PixelFormatMono8, BayerTileFormat::None), ErrorCode::Ok);
    for (unsigned r = 0; r < 48; ++r)
      for (unsigned c = 0; c < 128; ++c)
        frame.GetData()[r * 128 + c] = static_cast<unsigned char>(c < 64 ? 10 + k : 200 + k);
    // A null option is passed, and the call must still succeed.
    ASSERT_EQ(frame.SaveAsPgm((folder + "/frame" + std::to_string(k) + ".pgm").c_str(), nullptr), ErrorCode::Ok);
  }
  const std::string configuration =
      "camera replay 93\n  folder " + folder + "\n  calibration " + folder + "/frame0.pgm\n  fps 20\n";
  BusScope scope(configuration.c_str());
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, 93));
  Vantix2::CameraInfo info;
  ASSERT_EQ(camera.GetCameraInfo(&info), ErrorCode::Ok);
  EXPECT_STREQ(info.modelName, "Gemlo GM2 replay");
  // Each recording holds two 64-column lenses side by side, so the camera reports 64 by 48.
  EXPECT_STREQ(info.sensorResolution, "64x48");
  ASSERT_EQ(camera.StartCapture(), ErrorCode::Ok);
  Image frame;
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorCode::Ok);
    ASSERT_EQ(frame.GetPixelFormat(), Vantix2::PixelFormatMono16);
    ASSERT_EQ(frame.GetCols(), 64u);
    // The frame count modulo the two recordings tells which one arrived. This also covers the
    // third retrieve, which goes past the end of the two recordings.
    const unsigned recorded = frame.GetTimeStamp().frameCount % 2;
    // The left half of the recording arrives as the first byte of each 16-bit pixel.
    EXPECT_EQ(frame.GetData()[0], 10 + recorded);   // right lens in the first byte
    EXPECT_EQ(frame.GetData()[1], 200 + recorded);  // left lens in the second
  }
  // Bit 0 of register 0x1048 swaps the lenses' bytes.
  ASSERT_EQ(camera.WriteRegister(0x1048, 1), ErrorCode::Ok);
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorCode::Ok);
  EXPECT_EQ(frame.GetData()[0], 200 + frame.GetTimeStamp().frameCount % 2);
  EXPECT_EQ(frame.GetData()[1], 10 + frame.GetTimeStamp().frameCount % 2);
}

TEST(SdkCamera, ColourSensorsSendBayerMosaics)
{
  BusScope scope("camera gm2 94\n  colour 1\n  size 64 48\n");
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, 94));
  Vantix2::CameraInfo info;
  ASSERT_EQ(camera.GetCameraInfo(&info), ErrorCode::Ok);
  EXPECT_TRUE(info.isColorCamera);
  ASSERT_EQ(camera.StartCapture(), ErrorCode::Ok);
  Image frame;
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorCode::Ok);
  // Colour sensors send a Raw16 mosaic with RGGB tiling. The stride of 128 is 64 columns times 2
  // bytes.
  EXPECT_EQ(frame.GetPixelFormat(), Vantix2::PixelFormatRaw16);
  EXPECT_EQ(frame.GetBayerTileFormat(), BayerTileFormat::RGGB);
  EXPECT_EQ(frame.GetStride(), 128u);
}

// The shipped replay bus over the real chessboard pairs, with the
// calibration made from them at build time.
TEST(SdkReplay, ChessboardRecordingGivesAContext)
{
#ifdef VANTIX2_CHESSBOARD_BUS
  std::ifstream file(VANTIX2_CHESSBOARD_BUS);
  // The data path is fixed when the program is built, but the file may be absent when the test
  // runs; in that case the test is skipped rather than failed.
  if (!file)
    GTEST_SKIP() << "no chessboard bus at " << VANTIX2_CHESSBOARD_BUS;
  std::stringstream text;
  text << file.rdbuf();
  BusScope scope(text.str().c_str());
  Vantix2::BusManager bus;
  unsigned serial = 0;
  // The serial number is taken from the bus file rather than fixed, so any recording's camera
  // works.
  ASSERT_EQ(bus.GetCameraSerialNumberFromIndex(0, &serial), ErrorCode::Ok);
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, serial));
  ASSERT_EQ(camera.StartCapture(), ErrorCode::Ok);
  Image frame;
  ASSERT_EQ(camera.RetrieveBuffer(&frame), ErrorCode::Ok);
  EXPECT_EQ(frame.GetCols(), 640u);
  EXPECT_EQ(frame.GetRows(), 480u);
  EXPECT_EQ(frame.GetPixelFormat(), Vantix2::PixelFormatMono16);
  camera.StopCapture();
  SteloxContext context = nullptr;
  // The context is built from the camera's serial number after capture has stopped, and it is
  // destroyed at once.
  ASSERT_EQ(Vx2Stelox::getContextFromCamera(serial, &context), Vx2Stelox::ERRORTYPE_OK);
  steloxDestroyContext(context);
#else
  GTEST_SKIP() << "built without the chessboard data";
#endif
}

}  // namespace
