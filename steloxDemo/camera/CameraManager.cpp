/*
 * Walks a camera through selection, connection and default set-up with the SDK and the stereo
 * bridge. SDK and bridge failures after selection show a critical message box and disconnect the
 * camera through the two helpers, so the caller only sees false.
 */
#include "CameraManager.h"

#include "Precondition.h"
#include "Vantix2Ui.h"
#include "Vx2Stelox.h"

#include <QMessageBox>

namespace SteloxDemo {

namespace {

bool FailWithSdkError(StereoCamera& camera, const Vantix2::Error& error)
{
  QMessageBox::critical(nullptr, QStringLiteral("Stelox Demo"), QString::fromLocal8Bit(error.GetDescription()));
  camera.Disconnect();
  return false;
}

bool FailWithMessage(StereoCamera& camera, const char* message)
{
  QMessageBox::critical(nullptr, QStringLiteral("Stelox Demo"), QString::fromUtf8(message));
  camera.Disconnect();
  return false;
}

}  // namespace

bool CameraManager::SelectCamera(StereoCamera& camera)
{
  // Room for up to 64 GUIDs; count goes in as that capacity and is then used as the number chosen,
  // and only the first GUID is taken.
  constexpr unsigned GUID_ROOM = 64;
  Vantix2::ZorGuid guids[GUID_ROOM];
  unsigned count = GUID_ROOM;
  bool ok = false;
  Vantix2::CameraSelectionDlg dialog;
  const Vantix2::Error error = dialog.ShowModal(&ok, guids, &count);
  if (error != Vantix2::ErrorCode::Ok || !ok || count == 0)
    return false;
  if (camera.bConnected) {
    // Choosing the camera that is already connected counts as no new selection.
    if (camera.guid == guids[0])
      return false;
    camera.Disconnect();
  }
  camera.guid = guids[0];
  return true;
}

bool CameraManager::InitialiseCamera(StereoCamera& camera)
{
  Vantix2::ZorGuid guid = camera.guid;
  // Connect receives a copy of the GUID, and the value it leaves there is what gets stored.
  Vantix2::Error error = camera.Connect(&guid);
  if (error != Vantix2::ErrorCode::Ok)
    return FailWithSdkError(camera, error);
  camera.guid = guid;
  error = camera.GetCameraInfo(&camera.cameraInfo);
  if (error != Vantix2::ErrorCode::Ok)
    return FailWithSdkError(camera, error);

  // The bridge's model checks return true when they could not ask the camera.
  bool isGM2 = false, isGMQ3 = false;
  if (Vx2Stelox::isGM2(camera, isGM2) || Vx2Stelox::isGMQ3(camera, isGMQ3))
    return FailWithMessage(camera, "Problems while setting stereo parameters");
  // Both false or both true means the camera is not exactly one of the two stereo models.
  if (isGM2 == isGMQ3)
    return FailWithMessage(camera, "Selected camera is not a Stereo Camera, disconnecting.");
  camera.model = isGM2 ? GM2 : GM3;
  // The stereo mode follows the model: 1 for GM2, 2 for GM3.
  camera.stereoMode = isGM2 ? 1 : 2;

  Vx2Stelox::StereoCameraMode mode = camera.stereoMode;
  // setStereoMode takes the mode by reference, and the value it leaves becomes the camera's mode.
  if (Vx2Stelox::setStereoMode(camera, mode) != Vx2Stelox::ERRORTYPE_OK)
    return FailWithMessage(camera, "Problems while setting stereo parameters");
  camera.stereoMode = mode;
  STELOX_DEMO_REQUIRE(camera.bConnected);
  return camera.bConnected;
}

bool CameraManager::DefaultCameraConfiguration(StereoCamera& camera)
{
  // An unknown model is disconnected before the precondition is checked.
  if (camera.model != GM2 && camera.model != GM3) {
    camera.Disconnect();
    STELOX_DEMO_REQUIRE(camera.model == GM2 || camera.model == GM3);
  }
  // Lens pair: 0 the two lenses of a GM2, 1 the outer pair of a GM3.
  Vantix2::Property lensPair;
  lensPair.type = Vantix2::PropertyType::LensPair;
  lensPair.present = true;
  lensPair.onOff = true;
  lensPair.autoManualMode = false;
  lensPair.valueA = camera.model == GM2 ? 0 : 1;
  camera.SetProperty(&lensPair, false);

  Vantix2::CustomModeSettings settings;
  unsigned packetSize = 0;
  float percentage = 0.0f;
  Vantix2::Error error = camera.GetFormat7Configuration(&settings, &packetSize, &percentage);
  if (error != Vantix2::ErrorCode::Ok)
    return FailWithSdkError(camera, error);

  // The usable size is the configured size less its offset.
  unsigned width = settings.width - settings.offsetX;
  unsigned height = settings.height - settings.offsetY;
  // Example: 1600 x 1200 is too large and becomes 1280 x 960 at offset 0, and 160 x 120 becomes
  // 320 x 240. A size too small in one dimension and too large in the other is treated as too
  // small.
  const bool tooSmall = height < 240 || width < 320;
  const bool tooLarge = width > 1280 || height > 960;
  if (tooSmall || tooLarge) {
    settings.offsetX = 0;
    settings.offsetY = 0;
    settings.width = tooSmall ? 320 : 1280;
    settings.height = tooSmall ? 240 : 960;
    error = camera.SetFormat7Configuration(&settings, percentage);
    if (error != Vantix2::ErrorCode::Ok)
      return FailWithSdkError(camera, error);
    width = settings.width;
    height = settings.height;
  }
  // Processing starts at the full camera resolution.
  camera.cameraResolution = {width, height};
  camera.processingResolution = {width, height};
  return true;
}

}  // namespace SteloxDemo
