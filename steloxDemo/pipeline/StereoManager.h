// Builds a view context's stereo context from the calibration stored in its
// camera (GUI thread).
#ifndef STELOXDEMO_STEREOMANAGER_H
#define STELOXDEMO_STEREOMANAGER_H

#include "StereoCamera.h"
#include "StereoData.h"

namespace SteloxDemo {

class StereoManager {
public:
  // Reads the camera's calibration, sets the validation mappings and texture
  // validation, selects the configuration of the model (a GM3 prepares both)
  // and prepares the rectification tables for `resolution`. False, after a
  // message box, when the camera holds no usable calibration.
  static bool InitialiseStereoData(StereoData& data, unsigned serialNumber, Resolution_t resolution,
                                   GemloVersion_t model);
};

}  // namespace SteloxDemo

#endif
