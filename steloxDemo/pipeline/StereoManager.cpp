/*
 * Reads the calibration stored in the camera with the given serial number into a new stereo
 * context, sets its validation mappings, texture validation and camera configuration, and prepares
 * the rectification tables for the processing resolution. StereoData then receives a copy of that
 * context, and the local handle is destroyed.
 */
#include "StereoManager.h"

#include "Precondition.h"
#include "Vx2Stelox.h"

#include <QMessageBox>

namespace SteloxDemo {

bool StereoManager::InitialiseStereoData(StereoData& data, unsigned serialNumber, Resolution_t resolution,
                                         GemloVersion_t model)
{
  STELOX_DEMO_REQUIRE(model == GM2 || model == GM3);
  SteloxContext context = nullptr;
  // A call that succeeds but yields a null context is also treated as "no calibration" in the
  // check below.
  const Vx2Stelox::ErrorType result = Vx2Stelox::getContextFromCamera(serialNumber, &context);
  STELOX_DEMO_REQUIRE(result != Vx2Stelox::ERRORTYPE_NO_CAMERA);
  if (result != Vx2Stelox::ERRORTYPE_OK || !context) {
    QMessageBox::critical(
        nullptr, QStringLiteral("Stelox Demo"),
        QStringLiteral("No calibration data found on camera.\n Loading from file still not implemented"));
    return false;
  }

  const int rows = static_cast<int>(resolution.height);
  const int cols = static_cast<int>(resolution.width);
  STELOX_DEMO_REQUIRE_OK(steloxSetRectify(context, 1));
  steloxSetTextureValidationMapping(context, 255);
  steloxSetSubpixelValidationMapping(context, 253);
  steloxSetSurfaceValidationMapping(context, 252);
  steloxSetBackForthValidationMapping(context, 251);
  steloxSetTextureValidation(context, 1);
  steloxSetTextureValidationThreshold(context, 0.2f);
  STELOX_DEMO_REQUIRE_OK(steloxSetCameraConfiguration(context, SteloxCameraConfigurationNarrow));
  // A GM3 first prepares the narrow configuration, then switches to wide and prepares again, so
  // tables exist for both and wide stays selected; a GM2 prepares narrow only.
  if (model == GM3) {
    steloxPrepareRectificationData(context, rows, cols, rows, cols);
    STELOX_DEMO_REQUIRE_OK(steloxSetCameraConfiguration(context, SteloxCameraConfigurationWide));
  }
  steloxPrepareRectificationData(context, rows, cols, rows, cols);
  // SetCurrentContext copies the handle, so the local one must still be alive here and is
  // destroyed only afterwards.
  data.SetCurrentContext(context);
  steloxDestroyContext(context);
  return true;
}

}  // namespace SteloxDemo
