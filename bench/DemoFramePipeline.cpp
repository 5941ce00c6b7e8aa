// The demo's frame pipeline (FrameManager) on the virtual GM2 at 640 x 480,
// beside the library's own frame path on the same images.
//
// A raw-only frame: unpack + raw processing (conversions, side-by-side
// picture). A disparity frame: the same, then rectification, edges, stereo and
// colouring. The camera's pacing (RetrieveBuffer waiting for the next frame)
// is not processing and is left out: every figure is taken on a frame already
// retrieved. Prints the median of each step, its share of the disparity
// frame, and the ratio of the disparity frame to the library path (goal: at
// most 2). Then the disparity frame with the point cloud open beside the one
// without, in interleaved rounds (the cores are shared): the frame rates,
// their ratio (goal: the cloud costs at most 10 %) and the spread of rounds.
//
//   build/release/bench/steloxDemo_bench [iterations]
#include "CameraManager.h"
#include "DisparityProcessor.h"
#include "DisplayBitmap.h"
#include "FrameManager.h"
#include "PointCloudData.h"
#include "SteloxDemoTypes.h"
#include "StereoCamera.h"
#include "StereoData.h"
#include "StereoManager.h"

#include "Vantix2VirtualBus.h"
#include "Vx2Stelox.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace SteloxDemo;

namespace {

double MedianMs(int iterations, const std::function<void()>& work)
{
  std::vector<double> times;
  work();  // warm: tables, buffers, workers
  for (int i = 0; i < iterations; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

bool Check(bool ok, const char* what)
{
  if (!ok)
    std::fprintf(stderr, "steloxDemo_bench: %s failed\n", what);
  return ok;
}

}  // namespace

int main(int argc, char** argv)
{
  const int iterations = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  // Message boxes of the camera classes need an application object; none is shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  SteloxDemo::RegisterMetaTypes();
  QApplication application(argc, argv);
  Vantix2::SetVirtualBusConfiguration("camera gm2 7000001\n  model Gemlo GM2 virtual\n  size 640 480\n  fps 240\n");

  StereoCamera camera;
  StereoData data;
  Vantix2::BusManager bus;
  if (!Check(bus.GetCameraFromSerialNumber(7000001, &camera.guid) == Vantix2::ErrorCode::Ok, "finding the GM2") ||
      !Check(CameraManager::InitialiseCamera(camera) && CameraManager::DefaultCameraConfiguration(camera),
             "connecting the GM2") ||
      !Check(StereoManager::InitialiseStereoData(data, camera.cameraInfo.serialNumber, camera.cameraResolution,
                                                 camera.model),
             "the GM2's stereo context") ||
      !Check(camera.StartCapture() == Vantix2::ErrorCode::Ok, "capture"))
    return 1;

  DisplayBitmaps bitmaps;
  PointCloudData cloud(bitmaps[RECTIFIED_RIGHT], data);
  PixelInfo_t hovered, second;
  CentreOfRotation_t clicked;
  FrameManager frames(data, bitmaps, cloud, hovered, second, clicked);
  // The settings the demo starts with (masks 11 and 9, range 0 to 240).
  UserPreferences preferences;
  data.ReadParameters(preferences);
  preferences.minDisparity = 0;
  preferences.maxDisparity = 240;
  frames.UpdateParameters(preferences);
  Vantix2::Error retrieval;
  if (!Check(frames.RetrieveFrame(camera, retrieval), "retrieving a frame"))
    return 1;

  // The retrieved frame's images, for the steps on their own.
  Vantix2::Image frame, right, left, rgb, grey;
  if (!Check(camera.RetrieveBuffer(&frame) == Vantix2::ErrorCode::Ok, "retrieving a frame"))
    return 1;
  const bool byteOrder = camera.rightLensFirst;
  Vx2Stelox::unpackUnprocessedRawOrMono16Image(frame, byteOrder, right, left);
  camera.StopCapture();

  const double unpack =
      MedianMs(iterations, [&] { Vx2Stelox::unpackUnprocessedRawOrMono16Image(frame, byteOrder, right, left); });
  const double convert = MedianMs(iterations, [&] {
    right.Convert(Vantix2::PixelFormatRgb8, &rgb);
    left.Convert(Vantix2::PixelFormatRgb8, &rgb);
    right.Convert(Vantix2::PixelFormatMono8, &grey);
    left.Convert(Vantix2::PixelFormatMono8, &grey);
  });

  frames.UpdateBitmapList({RAW_SIDE_BY_SIDE});
  const double rawOnly = MedianMs(iterations, [&] { frames.ProcessRawFrame(false); });
  frames.UpdateBitmapList({DISPARITY});
  const double rawForDisparity = MedianMs(iterations, [&] { frames.ProcessRawFrame(false); });
  const double stereoStep = MedianMs(iterations, [&] { frames.ProcessStereo(false); });

  // The live frame with and without the point cloud: rounds of a few frames
  // each way, alternating, so that a busy neighbour slows both sides alike.
  constexpr int ROUNDS = 9;
  const int perRound = std::max(3, iterations / ROUNDS);
  std::vector<double> withoutCloud, withCloud, ratios;
  for (int round = 0; round < ROUNDS; ++round) {
    frames.SetThreeD(false);
    const double plain = unpack + rawForDisparity + MedianMs(perRound, [&] { frames.ProcessStereo(false); });
    frames.SetThreeD(true);
    const double cloudOpen = unpack + rawForDisparity + MedianMs(perRound, [&] { frames.ProcessStereo(false); });
    withoutCloud.push_back(1000.0 / plain);
    withCloud.push_back(1000.0 / cloudOpen);
    ratios.push_back(cloudOpen / plain);
  }
  frames.SetThreeD(false);
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const auto spread = [](const std::vector<double>& v) {
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return std::make_pair(*low, *high);
  };
  const std::size_t points = cloud.Points().size() / PointCloudData::FLOATS_PER_POINT;
  // The points alone: one library call for the frame (what the cloud does)
  // beside one call per valid pixel, interleaved the same way.
  SteloxImage16 disparityImage{};
  data.DisparityImage16(disparityImage);
  std::vector<double> bulkMs, perPixelMs;
  for (int round = 0; round < ROUNDS; ++round) {
    bulkMs.push_back(MedianMs(perRound, [&] { cloud.Update(); }));
    perPixelMs.push_back(MedianMs(perRound, [&] {
      float sum = 0.0f;
      for (int row = 0; row < disparityImage.rows; ++row) {
        const auto* line =
            reinterpret_cast<const unsigned short*>(reinterpret_cast<const unsigned char*>(disparityImage.data) +
                                                    static_cast<std::ptrdiff_t>(row) * disparityImage.rowIncrement);
        for (int col = 0; col < disparityImage.cols; ++col)
          if (line[col] != 0 && line[col] <= 0xFEFF)
            sum += data.PointFromDisparity(col, row, line[col]).z;
      }
      volatile float keep = sum;
      (void)keep;
    }));
  }

  // The library's frame path on the same grey images.
  Vantix2::Image greyRight, greyLeft;
  right.Convert(Vantix2::PixelFormatMono8, &greyRight);
  left.Convert(Vantix2::PixelFormatMono8, &greyLeft);
  SteloxContext context = data.GetCurrentContext();
  SteloxMonoStereoPair pair{};
  pair.right = {static_cast<int32_t>(greyRight.GetRows()), static_cast<int32_t>(greyRight.GetCols()),
                static_cast<int32_t>(greyRight.GetStride()), greyRight.GetData()};
  pair.left = {static_cast<int32_t>(greyLeft.GetRows()), static_cast<int32_t>(greyLeft.GetCols()),
               static_cast<int32_t>(greyLeft.GetStride()), greyLeft.GetData()};
  const double rectify = MedianMs(iterations, [&] { steloxRectify(context, &pair); });
  const double stereo = MedianMs(iterations, [&] { steloxStereo(context); });
  const double library = MedianMs(iterations, [&] {
    steloxRectify(context, &pair);
    steloxStereo(context);
  });

  // The colouring alone, on the last disparity image.
  PixelInfo_t h2, s2;
  CentreOfRotation_t c2;
  DisparityProcessor processor(0, 240, data, h2, s2, c2);
  DisplayBitmap disparityBitmap;
  const double colour = MedianMs(iterations, [&] { processor.Colour(disparityBitmap, false, false, {}, true, true); });

  const double rawFrame = unpack + rawOnly;
  const double disparityFrame = unpack + rawForDisparity + stereoStep;
  const auto share = [&](double ms) { return 100.0 * ms / disparityFrame; };
  std::printf("steloxDemo frame pipeline, virtual GM2 640 x 480, median of %d runs (ms)\n\n", iterations);
  std::printf("  %-46s %8.3f\n", "raw-only frame (unpack + raw processing)", rawFrame);
  std::printf("  %-46s %8.3f   %5.1f %%\n", "disparity frame", disparityFrame, 100.0);
  std::printf("    %-44s %8.3f   %5.1f %%\n", "unpack (bridge)", unpack, share(unpack));
  std::printf("    %-44s %8.3f   %5.1f %%\n", "raw processing (grey for stereo)", rawForDisparity,
              share(rawForDisparity));
  std::printf("    %-44s %8.3f   %5.1f %%\n", "stereo step (rectify, edges, stereo, colour)", stereoStep,
              share(stereoStep));
  std::printf("      %-42s %8.3f   %5.1f %%\n", "rectify + edges (library)", rectify, share(rectify));
  std::printf("      %-42s %8.3f   %5.1f %%\n", "stereo (library)", stereo, share(stereo));
  std::printf("      %-42s %8.3f   %5.1f %%\n", "colouring", colour, share(colour));
  std::printf("  %-46s %8.3f\n", "camera image conversions (2 x RGB, 2 x grey)", convert);
  std::printf("\n  %-46s %8.3f\n", "library frame path (steloxRectify + steloxStereo)", library);
  std::printf("  %-46s %8.2f   (goal <= 2)\n", "disparity frame / library frame path", disparityFrame / library);
  std::printf("  %-46s %8.0f   (goal >= 60)\n", "disparity frames per second of processing", 1000.0 / disparityFrame);

  const auto [plainLow, plainHigh] = spread(withoutCloud);
  const auto [cloudLow, cloudHigh] = spread(withCloud);
  const auto [ratioLow, ratioHigh] = spread(ratios);
  std::printf("\nlive disparity frame with the point cloud open (%zu points), %d interleaved rounds of %d frames\n\n",
              points, ROUNDS, perRound);
  std::printf("  %-46s %8.1f   (rounds %.1f .. %.1f)\n", "frames per second, cloud closed", median(withoutCloud),
              plainLow, plainHigh);
  std::printf("  %-46s %8.1f   (rounds %.1f .. %.1f)\n", "frames per second, cloud open", median(withCloud), cloudLow,
              cloudHigh);
  std::printf("  %-46s %8.3f   (rounds %.3f .. %.3f; goal <= 1.10)\n", "frame time, cloud open / closed",
              median(ratios), ratioLow, ratioHigh);
  const auto [bulkLow, bulkHigh] = spread(bulkMs);
  const auto [pixelLow, pixelHigh] = spread(perPixelMs);
  std::printf("  %-46s %8.3f   (rounds %.3f .. %.3f)\n", "points: one library call a frame (ms)", median(bulkMs),
              bulkLow, bulkHigh);
  std::printf("  %-46s %8.3f   (rounds %.3f .. %.3f)\n", "points: one library call a pixel (ms)", median(perPixelMs),
              pixelLow, pixelHigh);
  return 0;
}
