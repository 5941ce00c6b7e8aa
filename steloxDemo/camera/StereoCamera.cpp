/*
 * Keeps the bConnected and capturing flags in step with the results of the SDK's connect and
 * capture calls, and resets the camera's identity on disconnect.
 */
#include "StereoCamera.h"

#include "DemoLogging.h"

namespace SteloxDemo {

StereoCamera::~StereoCamera()
{
  qCDebug(logCamera) << "Disconnecting camera " << cameraInfo.serialNumber;
  Disconnect();
  // Both resolutions are zeroed only after the camera has been disconnected.
  cameraResolution = {};
  processingResolution = {};
}

Vantix2::Error StereoCamera::Connect(Vantix2::ZorGuid* guidToConnect)
{
  const Vantix2::Error error = Vantix2::Camera::Connect(guidToConnect);
  bConnected = error == Vantix2::ErrorCode::Ok;
  return error;
}

Vantix2::Error StereoCamera::Disconnect()
{
  // The flags, model and GUID are cleared before the SDK calls, so they read as disconnected even
  // when stopping or disconnecting fails.
  bConnected = false;
  model = GEMLO_UNKNOWN;
  guid = Vantix2::ZorGuid();
  StopCapture();
  return Vantix2::Camera::Disconnect();
}

Vantix2::Error StereoCamera::StartCapture(Vantix2::ImageEventCallback callback, const void* userData)
{
  const Vantix2::Error error = Vantix2::Camera::StartCapture(callback, userData);
  if (error == Vantix2::ErrorCode::Ok)
    capturing = true;
  return error;
}

Vantix2::Error StereoCamera::StopCapture()
{
  capturing = false;
  return Vantix2::Camera::StopCapture();
}

}  // namespace SteloxDemo
