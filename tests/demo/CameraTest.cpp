// Camera identification and default configuration, the stereo context built
// from a camera's calibration, and the StereoData operations.
#include "DemoTestSupport.h"

#include "CameraManager.h"
#include "StereoManager.h"
#include "UserPreferences.h"

#include <gtest/gtest.h>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

// The three cases span a custom-mode image larger than the default, smaller than it, and equal to
// it. Both the camera's fields and the custom-mode settings read back from the camera must show
// the expected size.
TEST(CameraManager, DefaultConfigurationBringsTheImageSizeIntoRange)
{
  // The virtual bus holds three GM2 cameras. The first reports a native size of 1600 x 1200 and
  // the other two 640 x 480.
  BusScope bus(
      "camera gm2 7100001\n  model Gemlo GM2 virtual\n  size 1600 1200\n"
      "camera gm2 7100002\n  model Gemlo GM2 virtual\n  size 640 480\n"
      "camera gm2 7100003\n  model Gemlo GM2 virtual\n  size 640 480\n");
  struct Case {
    unsigned serial;
    Resolution_t customSize;  // the camera's custom-mode image before the default configuration
    Resolution_t expected;
  };
  // Traced: 1600 x 1200 is brought down to 1280 x 960, 160 x 120 is raised to 320 x 240, and 640 x
  // 480 is left as it is.
  for (const Case& c : {Case{7100001, {1600, 1200}, {1280, 960}}, Case{7100002, {160, 120}, {320, 240}},
                        Case{7100003, {640, 480}, {640, 480}}}) {
    ModalWatcher watcher;
    StereoCamera camera;
    Vantix2::BusManager busManager;
    // The serial is resolved to a guid on the bus first; InitialiseCamera then works on that guid.
    ASSERT_EQ(busManager.GetCameraFromSerialNumber(c.serial, &camera.guid), Vantix2::ErrorCode::Ok);
    ASSERT_TRUE(CameraManager::InitialiseCamera(camera)) << c.serial;
    Vantix2::CustomModeSettings settings;
    unsigned packetSize = 0;
    float percentage = 0;
    // The current custom-mode settings are read so that only width and height change, and the same
    // percentage is written back.
    ASSERT_EQ(camera.GetFormat7Configuration(&settings, &packetSize, &percentage), Vantix2::ErrorCode::Ok);
    settings.width = c.customSize.width;
    settings.height = c.customSize.height;
    ASSERT_EQ(camera.SetFormat7Configuration(&settings, percentage), Vantix2::ErrorCode::Ok) << c.serial;
    ASSERT_TRUE(CameraManager::DefaultCameraConfiguration(camera)) << c.serial;
    EXPECT_EQ(camera.cameraResolution, c.expected) << c.serial;
    EXPECT_EQ(camera.processingResolution, c.expected) << c.serial;
    ASSERT_EQ(camera.GetFormat7Configuration(&settings, &packetSize, &percentage), Vantix2::ErrorCode::Ok);
    EXPECT_EQ(settings.width, c.expected.width);
    EXPECT_EQ(settings.height, c.expected.height);
    EXPECT_EQ(camera.model, GM2);
    EXPECT_EQ(camera.stereoMode, 1);
    // A successful configuration must raise no modal message.
    EXPECT_TRUE(watcher.MessageTexts().isEmpty());
  }
}

// The GM2 is a mono camera in stereo mode 1; the GMQ3 reports model GM3, stereo mode 2 and colour.
TEST(CameraManager, IdentifiesBothModels)
{
  BusScope bus(TWO_CAMERA_BUS);
  StereoCamera gm2, gmq3;
  ASSERT_TRUE(ConnectCamera(gm2, GM2_SERIAL));
  ASSERT_TRUE(ConnectCamera(gmq3, GMQ3_SERIAL));
  EXPECT_EQ(gm2.model, GM2);
  EXPECT_EQ(gmq3.model, GM3);
  EXPECT_EQ(gmq3.stereoMode, 2);
  EXPECT_TRUE(gm2.bConnected);
  EXPECT_FALSE(gm2.cameraInfo.isColorCamera);
  EXPECT_TRUE(gmq3.cameraInfo.isColorCamera);
}

TEST(CameraManager, RejectsCamerasThatAreNotExactlyOneStereoModel)
{
  // The first camera claims two stereo models and the second none; both must fail with the same
  // message.
  BusScope bus(
      "camera gm2 7200001\n  model Gemlo GM2 GMQ3 virtual\n"
      "camera gm2 7200002\n  model Acme Webcam\n");
  for (unsigned serial : {7200001u, 7200002u}) {
    ModalWatcher watcher;
    StereoCamera camera;
    EXPECT_FALSE(ConnectCamera(camera, serial));
    // The message can arrive after ConnectCamera returns, so the test waits for it with a timeout
    // of 2000.
    EXPECT_TRUE(WaitFor([&] { return !watcher.MessageTexts().isEmpty(); }, 2000));
    EXPECT_EQ(watcher.MessageTexts(),
              QStringList{QStringLiteral("Selected camera is not a Stereo Camera, disconnecting.")})
        << serial;
    EXPECT_FALSE(camera.bConnected);
    // A rejected camera keeps no model and stays disconnected.
    EXPECT_EQ(camera.model, GEMLO_UNKNOWN);
  }
}

TEST(CameraManager, ConnectionFailureIsShownAndLeavesTheCameraDisconnected)
{
  // The fail-connect option makes the connection fail; exactly one message is shown for it.
  BusScope bus("camera gm2 7300001\n  model Gemlo GM2 virtual\n  fail-connect\n");
  ModalWatcher watcher;
  StereoCamera camera;
  EXPECT_FALSE(ConnectCamera(camera, 7300001));
  EXPECT_EQ(watcher.MessageTexts().size(), 1);
  EXPECT_FALSE(camera.bConnected);
}

TEST(StereoManager, CameraWithoutCalibrationGivesNoContext)
{
  // The camera has no calibration, so no stereo context can be built and the data keeps none.
  BusScope bus("camera gm2 7400001\n  model Gemlo GM2 virtual\n  no-calibration\n");
  ModalWatcher watcher;
  StereoCamera camera;
  StereoData data;
  EXPECT_FALSE(ConnectCameraAndContext(camera, data, 7400001));
  EXPECT_EQ(
      watcher.MessageTexts(),
      QStringList{QStringLiteral("No calibration data found on camera.\n Loading from file still not implemented")});
  EXPECT_FALSE(data.HasContext());
}

TEST(StereoData, OperationsOnACameraContext)
{
  BusScope bus(TWO_CAMERA_BUS);
  StereoCamera camera;
  StereoData data;
  ASSERT_TRUE(ConnectCameraAndContext(camera, data, GM2_SERIAL));
  // The context takes the 640 x 480 size of the GM2 on the two-camera bus.
  EXPECT_EQ(data.Resolution(), (Resolution_t{640, 480}));

  data.UpdateDisparityMasks(11, 9);
  // With a stereo mask of 11 and an edge mask of 9 on this 640-wide image, the context reports 620
  // as its largest disparity.
  EXPECT_EQ(data.MaxDisparity(), 620u);

  data.UpdateDisparityRange(10, 100);
  int min = 0, max = 0;
  data.Disparity(min, max);
  EXPECT_EQ(min, 10);
  EXPECT_EQ(max, 100);

  // Mappings and texture validation as the demo sets them up.
  bool texture = false;
  float threshold = 0;
  data.TextureValidation(texture, threshold);
  EXPECT_TRUE(texture);
  EXPECT_FLOAT_EQ(threshold, 0.2f);
  unsigned char mapping = 0;
  steloxGetBackForthValidationMapping(data.GetCurrentContext(), &mapping);
  // 251 is the low byte of the back-and-forth invalid code (0xFF00 + 251) that the colouring tests
  // expect.
  EXPECT_EQ(mapping, 251);

  UserPreferences p;
  // ReadParameters copies the context's current values into the record, including the masks set
  // above and the resolution.
  data.ReadParameters(p);
  EXPECT_EQ(p.minDisparity, 10u);
  EXPECT_EQ(p.maxDisparity, 100u);
  EXPECT_EQ(p.stereoMask, 11);
  EXPECT_EQ(p.edgeMask, 9);
  EXPECT_EQ(p.resolution, (Resolution_t{640, 480}));

  // A record applied and read back gives the same settings.
  p.minDisparity = 4;
  p.maxDisparity = 132;
  p.backForthValidation = true;
  p.surfaceValidation = true;
  p.surfaceDifference = 2.5f;
  p.surfaceSize = 120;
  p.textureThreshold = 1.5f;
  p.uniqueValidation = true;
  p.uniqueThreshold = 0.25f;
  p.edgePrefilter = SteloxEdgePrefilterGradient;
  p.ocvNumDisparities = 64;
  p.ocvStereoMaskSize = 9;
  p.ocvUniquenessRatio = 15;
  p.stereoAlgorithm = SteloxStereoAlgorithmBlockMatchingMirrored;
  // UpdateParameters applies the whole record; reading it back must give every field that was set.
  data.UpdateParameters(p);
  UserPreferences back;
  data.ReadParameters(back);
  EXPECT_EQ(back.minDisparity, 4u);
  EXPECT_EQ(back.maxDisparity, 132u);
  EXPECT_TRUE(back.backForthValidation);
  EXPECT_FLOAT_EQ(back.surfaceDifference, 2.5f);
  EXPECT_EQ(back.surfaceSize, 120);
  EXPECT_FLOAT_EQ(back.textureThreshold, 1.5f);
  EXPECT_TRUE(back.uniqueValidation);
  EXPECT_FLOAT_EQ(back.uniqueThreshold, 0.25f);
  EXPECT_EQ(back.edgePrefilter, SteloxEdgePrefilterGradient);
  EXPECT_EQ(back.ocvNumDisparities, 64);
  EXPECT_EQ(back.ocvStereoMaskSize, 9);
  EXPECT_EQ(back.ocvUniquenessRatio, 15);
  EXPECT_EQ(back.stereoAlgorithm, SteloxStereoAlgorithmBlockMatchingMirrored);
  // With the mirrored block-matching algorithm selected, the data reports that it uses OpenCV.
  EXPECT_TRUE(data.UsesOpenCV());

  // Copies are independent contexts.
  StereoData copy(data);
  // A change to the copy must leave the original's maximum at 132.
  copy.UpdateDisparityRange(0, 64);
  data.Disparity(min, max);
  EXPECT_EQ(max, 132);

  // SetResolution changes the size the context reports.
  EXPECT_EQ(data.SetResolution({320, 240}), SteloxErrorOk);
  EXPECT_EQ(data.Resolution(), (Resolution_t{320, 240}));
}

TEST(StereoData, RequiredCallsStopTheProgramNamingTheOperation)
{
  BusScope bus(TWO_CAMERA_BUS);
  StereoCamera camera;
  StereoData data;
  ASSERT_TRUE(ConnectCameraAndContext(camera, data, GM2_SERIAL));
  // Beyond the output width: the library refuses, the demo never passes it.
  EXPECT_DEATH(data.UpdateDisparityRange(0, 700), "UpdateDisparityRange: steloxSetDisparity");
  EXPECT_DEATH(data.UpdateDisparityMasks(11, 4), "UpdateDisparityMasks: steloxSetEdgeMask");
  StereoData empty;
  // Copying a StereoData that holds no context stops on its assertion.
  EXPECT_DEATH(StereoData{empty}, "other.m_context != nullptr");
}
