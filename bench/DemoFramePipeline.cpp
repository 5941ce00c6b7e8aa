// The demo's frame pipeline (FrameManager) on the virtual GM2 at 640 x 480,
// beside the library's own frame path on the same images.
//
// A raw-only frame: unpack + raw processing (conversions, side-by-side
// picture). A disparity frame: the same, then rectification, edges, stereo and
// colouring. The camera's pacing (RetrieveBuffer waiting for the next frame)
// is not processing and is left out: every figure is taken on a frame already
// retrieved. Prints the median of each step, its share of the disparity
// frame, and the ratio of the disparity frame to the library path (goal: at
// most 2).
//
//   build/release/bench/steloxDemo_bench [iterations]
#include "DisparityProcessor.h"
#include "DisplayBitmap.h"
#include "FrameManager.h"
#include "PointCloudData.h"
#include "StereoCamera.h"
#include "StereoData.h"
#include "StereoManager.h"
#include "CameraManager.h"
#include "SteloxDemoTypes.h"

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
  if (!Check(frames.RetrieveFrame(camera), "retrieving a frame"))
    return 1;

  // The retrieved frame's images, for the steps on their own.
  Vantix2::Image frame, right, left, rgb, grey;
  if (!Check(camera.RetrieveBuffer(&frame) == Vantix2::ErrorCode::Ok, "retrieving a frame"))
    return 1;
  const bool byteOrder = !camera.byteOrder;
  Vx2Stelox::unpackUnprocessedRawOrMono16Image(frame, byteOrder, right, left);
  camera.StopCapture();

  const double unpack = MedianMs(iterations, [&] { Vx2Stelox::unpackUnprocessedRawOrMono16Image(frame, byteOrder, right, left); });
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
  std::printf("    %-44s %8.3f   %5.1f %%\n", "raw processing (grey for stereo)", rawForDisparity, share(rawForDisparity));
  std::printf("    %-44s %8.3f   %5.1f %%\n", "stereo step (rectify, edges, stereo, colour)", stereoStep, share(stereoStep));
  std::printf("      %-42s %8.3f   %5.1f %%\n", "rectify + edges (library)", rectify, share(rectify));
  std::printf("      %-42s %8.3f   %5.1f %%\n", "stereo (library)", stereo, share(stereo));
  std::printf("      %-42s %8.3f   %5.1f %%\n", "colouring", colour, share(colour));
  std::printf("  %-46s %8.3f\n", "camera image conversions (2 x RGB, 2 x grey)", convert);
  std::printf("\n  %-46s %8.3f\n", "library frame path (steloxRectify + steloxStereo)", library);
  std::printf("  %-46s %8.2f   (goal <= 2)\n", "disparity frame / library frame path", disparityFrame / library);
  std::printf("  %-46s %8.0f   (goal >= 60)\n", "disparity frames per second of processing", 1000.0 / disparityFrame);
  return 0;
}
