// Picking, connecting and configuring a stereo camera (GUI thread; stateless).
#ifndef STELOXDEMO_CAMERAMANAGER_H
#define STELOXDEMO_CAMERAMANAGER_H

#include "StereoCamera.h"

namespace SteloxDemo {

class CameraManager {
public:
  // The SDK's camera selection dialog; false when cancelled, nothing was
  // chosen, or the camera is already connected to the chosen one.
  static bool SelectCamera(StereoCamera& camera);
  // Connects the chosen camera, checks that it is exactly one of the two
  // stereo models and switches it to its stereo mode. Problems are shown in a
  // message box and leave the camera disconnected.
  static bool InitialiseCamera(StereoCamera& camera);
  // Selects the camera's lens pair and brings its custom-mode image size into
  // 320 x 240 .. 1280 x 960; stores it as camera and processing resolution.
  static bool DefaultCameraConfiguration(StereoCamera& camera);
};

}  // namespace SteloxDemo

#endif
