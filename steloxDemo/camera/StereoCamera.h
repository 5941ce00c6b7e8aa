// The demo's camera: an SDK camera with the model, mode and sizes the demo
// needs. One per camera context; used from the GUI thread, except that the
// frame-processing thread retrieves frames and records the per-frame fields
// (processing resolution, byte order, stride).
#ifndef STELOXDEMO_STEREOCAMERA_H
#define STELOXDEMO_STEREOCAMERA_H

#include "SteloxDemoTypes.h"

#include "Vantix2.h"

#include <atomic>

namespace SteloxDemo {

// Supported stereo camera models; -1 while a camera is not identified.
enum GemloVersion_t {
  GEMLO_UNKNOWN = -1,
  GM2 = 2,
  GM3 = 3
};

class StereoCamera : public Vantix2::Camera {
public:
  StereoCamera() = default;
  ~StereoCamera() override;

  // Clears both flags, the model and the GUID, stops capture (ignoring the
  // result), then disconnects.
  Vantix2::Error Disconnect() override;
  // Sets bConnected on success.
  Vantix2::Error Connect(Vantix2::ZorGuid* guid = nullptr) override;
  // Sets the capturing flag on success.
  Vantix2::Error StartCapture(Vantix2::ImageEventCallback callback = nullptr, const void* userData = nullptr) override;
  // Clears the capturing flag.
  Vantix2::Error StopCapture() override;

  bool bConnected = false;
  std::atomic<bool> capturing{false};
  Vantix2::ZorGuid guid;
  Vantix2::CameraInfo cameraInfo;
  int stereoMode = 0;
  GemloVersion_t model = GEMLO_UNKNOWN;
  Resolution_t cameraResolution;      // image size after the default configuration
  Resolution_t processingResolution;  // the stereo context's output, refreshed per frame
  bool rightLensFirst = true;         // byte order of 16-bit stereo frames, read per frame
  unsigned stride = 0;                // bytes per row of the last retrieved frame
};

}  // namespace SteloxDemo

#endif
