// Live capture from the virtual cameras through the bridge and libstelox:
// disparities against the rendered scene's true ones, the pacing of the
// frames, and the capture controls (stop from another thread, dropped frames,
// a camera that leaves the bus).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "BusScope.h"
#include "VirtualScene.h"
#include "Vx2Stelox.h"

namespace {

using namespace Vx2Stelox;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 100;
constexpr int kScoredEvery = 20;  // stereo on every twentieth frame keeps the test short
constexpr double kFps = 30.0;

struct Score {
  long scored = 0;  // pixels with a known, visible, unambiguous disparity
  long valid = 0;   // of those, the ones the library accepted
  long close = 0;   // of those, within 0.5 pixel of the truth
  double accuracy() const { return valid ? double(close) / valid : 0.0; }
  double density() const { return scored ? double(valid) / scored : 0.0; }
};

// Scores the disparity image of the right lens and the lens at `ratio` times
// the scene's reference baseline. Pixels near a depth edge (where the
// correlation window straddles two depths), near the border, or whose match
// the other lens cannot see are left out.
void score(const Vantix2Virtual::VirtualScene& scene, double time, double ratio, const SteloxImage16& disparity,
           Score& s)
{
  const int margin = 10, edge = 5;
  for (int r = margin; r < disparity.rows - margin; ++r) {
    const unsigned short* row = reinterpret_cast<const unsigned short*>(
        reinterpret_cast<const unsigned char*>(disparity.data) + std::size_t(r) * disparity.rowIncrement);
    for (int c = margin; c < disparity.cols - margin; ++c) {
      const double truth = scene.disparityAt(time, r, c);
      if (truth < 0.0)
        continue;
      bool flat = true;
      for (int dr = -edge; dr <= edge && flat; dr += edge)
        for (int dc = -edge; dc <= edge && flat; dc += edge)
          flat = scene.disparityAt(time, r + dr, c + dc) == truth;
      if (!flat)
        continue;
      const double seenAt = c + ratio * truth;
      if (seenAt > disparity.cols - margin || scene.disparityAt(time, r, seenAt, ratio) != truth)
        continue;
      ++s.scored;
      if (row[c] >= 0xFF00)
        continue;
      ++s.valid;
      if (std::abs(row[c] / 16.0 - ratio * truth) <= 0.5)
        ++s.close;
    }
  }
}

SteloxImage view(Vantix2::Image& image)
{
  return SteloxImage{int(image.GetRows()), int(image.GetCols()), int(image.GetStride()), image.GetData()};
}

void stereo(SteloxContext context, Vantix2::Image& right, Vantix2::Image& left,
            const Vantix2Virtual::VirtualScene& scene, double time, double ratio, Score& s)
{
  SteloxImage r = view(right), l = view(left);
  SteloxMonoStereoPair pair;
  ASSERT_EQ(steloxBuildMonoStereoPairFromBuffers(&r, &l, &pair), SteloxErrorOk);
  ASSERT_EQ(steloxRectify(context, &pair), SteloxErrorOk);
  ASSERT_EQ(steloxStereo(context), SteloxErrorOk);
  SteloxImage16 disparity;
  ASSERT_EQ(steloxGetImage16(context, SteloxImage16TypeDisparity, SteloxCameraRight, &disparity), SteloxErrorOk);
  score(scene, time, ratio, disparity, s);
}

void expectScore(const char* what, const Score& s)
{
  std::printf("[ figures  ] %-26s scored %7ld  density %5.1f %%  within 0.5 px %5.1f %%\n", what, s.scored,
              100.0 * s.density(), 100.0 * s.accuracy());
  EXPECT_GT(s.scored, 100000) << what;
  EXPECT_GE(s.density(), 0.6) << what;
  EXPECT_GE(s.accuracy(), 0.95) << what;
}

// Captures kFrames frames, splits each through the bridge and runs stereo on
// every kScoredEvery-th; checks that frames come no faster than the rate and
// in order, and prints the rate measured.
void liveCapture(unsigned serial, bool threeLenses)
{
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, serial));
  StereoCameraMode mode = 1;
  ASSERT_EQ(setStereoMode(camera, mode), ERRORTYPE_OK);
  EXPECT_EQ(mode, threeLenses ? 2 : 1);
  SteloxContext context = nullptr;
  ASSERT_EQ(getContextFromCamera(serial, &context), ERRORTYPE_OK);
  // The three-lens camera: narrow (right, centre) and wide (right, left).
  SteloxContext wide = nullptr;
  if (threeLenses) {
    ASSERT_EQ(steloxCopyContext(context, &wide), SteloxErrorOk);
    ASSERT_EQ(steloxSetCameraConfiguration(context, SteloxCameraConfigurationNarrow), SteloxErrorOk);
    ASSERT_EQ(steloxSetCameraConfiguration(wide, SteloxCameraConfigurationWide), SteloxErrorOk);
  }
  const Vantix2Virtual::VirtualScene scene(640, 480, serial);
  Score narrowScore, wideScore;

  ASSERT_EQ(camera.StartCapture(), Vantix2::ErrorCode::Ok);
  Vantix2::Image frame, lens[3];
  Clock::time_point first;
  std::uint32_t previous = 0, firstCount = 0;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_EQ(camera.RetrieveBuffer(&frame), Vantix2::ErrorCode::Ok) << i;
    const std::uint32_t count = frame.GetTimeStamp().frameCount;
    if (i == 0) {
      first = Clock::now();
      firstCount = count;
    }
    if (i > 0) {
      EXPECT_GT(count, previous);
    }
    previous = count;
    const double time = count / kFps;
    if (threeLenses) {
      ASSERT_EQ(frame.GetPixelFormat(), Vantix2::PixelFormatRgb8);
      ASSERT_EQ(unpackUnprocessedRgbImage(frame, lens[0], lens[1], lens[2]), ERRORTYPE_OK);
      if (i % kScoredEvery == 0) {
        stereo(context, lens[0], lens[1], scene, time, 0.5, narrowScore);
        stereo(wide, lens[0], lens[2], scene, time, 1.0, wideScore);
      }
    } else {
      ASSERT_EQ(frame.GetPixelFormat(), Vantix2::PixelFormatMono16);
      bool rightLensFirst = false;
      ASSERT_EQ(getStereoByteOrder(camera, rightLensFirst), ERRORTYPE_OK);
      ASSERT_EQ(unpackUnprocessedRawOrMono16Image(frame, rightLensFirst, lens[0], lens[1]), ERRORTYPE_OK);
      if (i % kScoredEvery == 0)
        stereo(context, lens[0], lens[1], scene, time, 1.0, narrowScore);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
  // The camera's rate shows in its frame counts (frames the reader was too
  // busy to take are skipped); the reader's own rate includes its stereo.
  std::printf(
      "[ figures  ] camera %u: frame counts %u ... %u in %.3f s: camera %.2f frames/s, "
      "%d frames read: %.2f frames/s\n",
      serial, firstCount, previous, seconds, (previous - firstCount) / seconds, kFrames, (kFrames - 1) / seconds);
  // Frames are never early: frame n comes n periods after frame 0.
  EXPECT_GE(seconds, (previous - firstCount) / kFps * 0.98);
  EXPECT_EQ(camera.StopCapture(), Vantix2::ErrorCode::Ok);
  expectScore(threeLenses ? "GMQ3 narrow (right, centre)" : "GM2", narrowScore);
  if (threeLenses)
    expectScore("GMQ3 wide (right, left)", wideScore);
  steloxDestroyContext(context);
  if (wide)
    steloxDestroyContext(wide);
}

TEST(LiveCapture, TwoLensCameraMatchesTheScene)
{
  BusScope scope("camera gm2 7000101\n");
  liveCapture(7000101, false);
}

TEST(LiveCapture, ThreeLensCameraMatchesTheSceneInBothPairs)
{
  BusScope scope("camera gmq3 7000102\n");
  liveCapture(7000102, true);
}

TEST(LiveCapture, StopCaptureReleasesABlockedRetrieve)
{
  BusScope scope("camera gm2 81\n  fps 1\n");
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, 81));
  ASSERT_EQ(camera.StartCapture(), Vantix2::ErrorCode::Ok);
  Vantix2::Image frame;
  ASSERT_EQ(camera.RetrieveBuffer(&frame), Vantix2::ErrorCode::Ok);  // frame 0 is due at once
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    camera.StopCapture();
  });
  // The next frame is due a second later; StopCapture releases the wait.
  EXPECT_EQ(camera.RetrieveBuffer(&frame), Vantix2::ErrorCode::CaptureStopped);
  stopper.join();
  EXPECT_EQ(camera.RetrieveBuffer(&frame), Vantix2::ErrorCode::CaptureNotStarted);
  EXPECT_EQ(camera.StopCapture(), Vantix2::ErrorCode::CaptureNotStarted);
}

TEST(LiveCapture, ByteOrderRegisterTellsWhichLensComesFirst)
{
  BusScope scope("camera gm2 83\n  size 64 48\n");
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, 83));
  const struct {
    unsigned value;
    bool rightLensFirst;
  } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(camera.WriteRegister(0x1048, c.value), Vantix2::ErrorCode::Ok);
    bool rightLensFirst = !c.rightLensFirst;
    ASSERT_EQ(getStereoByteOrder(camera, rightLensFirst), ERRORTYPE_OK) << c.value;
    EXPECT_EQ(rightLensFirst, c.rightLensFirst) << c.value;
  }
  camera.Disconnect();
  bool unchanged = true;
  EXPECT_EQ(getStereoByteOrder(camera, unchanged), ERRORTYPE_READ_FAILED);
  EXPECT_TRUE(unchanged);
}

TEST(LiveCapture, DroppedFramesAndACameraThatLeavesTheBus)
{
  BusScope scope("camera gm2 82\n  fps 20\n  drop-every 3\n  remove-after 5\n  size 64 48\n");
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, 82));
  ASSERT_EQ(camera.StartCapture(), Vantix2::ErrorCode::Ok);
  ASSERT_EQ(camera.StartCapture(), Vantix2::ErrorCode::IsochronousAlreadyRunning);
  Vantix2::Image frame;
  const Vantix2::ErrorCode expected[] = {
      Vantix2::ErrorCode::Ok,           Vantix2::ErrorCode::Ok,
      Vantix2::ErrorCode::FrameDropped, Vantix2::ErrorCode::Ok,
      Vantix2::ErrorCode::Ok,           Vantix2::ErrorCode::FrameDropped,
      Vantix2::ErrorCode::Ok,           Vantix2::ErrorCode::CameraRemoved,
  };
  for (std::size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
    EXPECT_EQ(camera.RetrieveBuffer(&frame).GetType(), expected[i]) << i;
  // Gone is gone: no further frame is counted, none is reported dropped, and
  // the answer comes at once instead of at the frame rate.
  const auto start = Clock::now();
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(camera.RetrieveBuffer(&frame).GetType(), Vantix2::ErrorCode::CameraRemoved) << i;
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_FALSE(camera.IsConnected());
  Vantix2::BusManager bus;
  unsigned count = 1;
  ASSERT_EQ(bus.GetNumOfCameras(&count), Vantix2::ErrorCode::Ok);
  EXPECT_EQ(count, 0u);
  Vantix2::ZorGuid guid;
  EXPECT_EQ(bus.GetCameraFromSerialNumber(82, &guid), Vantix2::ErrorCode::NotFound);
}

}  // namespace
