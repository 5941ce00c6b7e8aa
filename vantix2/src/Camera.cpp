// BusManager and Camera: the SDK's view of the virtual bus, with capture
// pacing at the camera's frame rate.

#include "Vantix2.h"
#include "VirtualDevice.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace Vantix2 {

using Vantix2Virtual::VirtualDevice;

// ---------------------------------------------------------------- bus

BusManager::BusManager() = default;
BusManager::~BusManager() = default;

// The count is of the bus as it stands at this call; the bus can be replaced later, and each index
// lookup reads it again.
Error BusManager::GetNumOfCameras(unsigned* count)
{
  if (!count)
    return Error(ErrorCode::InvalidParameter, "null count", "BusManager::GetNumOfCameras");
  *count = unsigned(Vantix2Virtual::busDevices().size());
  return Error();
}

namespace {

// The device list is held by value for this lookup; an index past the end gives null, which every
// caller turns into NotFound. The returned shared_ptr keeps the device alive even if the bus is
// replaced meanwhile.
std::shared_ptr<VirtualDevice> deviceAt(unsigned index)
{
  const auto devices = Vantix2Virtual::busDevices();
  return index < devices.size() ? devices[index] : nullptr;
}

}  // namespace

// A null output is checked before the lookup, so InvalidParameter takes precedence over NotFound.
Error BusManager::GetCameraFromIndex(unsigned index, ZorGuid* guid)
{
  const char* origin = "BusManager::GetCameraFromIndex";
  if (!guid)
    return Error(ErrorCode::InvalidParameter, "null identifier", origin);
  const auto device = deviceAt(index);
  if (!device)
    return Error(ErrorCode::NotFound, "no camera at index " + std::to_string(index), origin);
  *guid = device->guid();
  return Error();
}

// Linear search in bus order; if two devices share a serial number, the first one is returned.
Error BusManager::GetCameraFromSerialNumber(unsigned serialNumber, ZorGuid* guid)
{
  const char* origin = "BusManager::GetCameraFromSerialNumber";
  if (!guid)
    return Error(ErrorCode::InvalidParameter, "null identifier", origin);
  for (const auto& device : Vantix2Virtual::busDevices()) {
    if (device->setup().serial == serialNumber) {
      *guid = device->guid();
      return Error();
    }
  }
  return Error(ErrorCode::NotFound, "no camera with serial number " + std::to_string(serialNumber), origin);
}

Error BusManager::GetCameraSerialNumberFromIndex(unsigned index, unsigned* serialNumber)
{
  const char* origin = "BusManager::GetCameraSerialNumberFromIndex";
  if (!serialNumber)
    return Error(ErrorCode::InvalidParameter, "null serial number", origin);
  const auto device = deviceAt(index);
  if (!device)
    return Error(ErrorCode::NotFound, "no camera at index " + std::to_string(index), origin);
  *serialNumber = device->setup().serial;
  return Error();
}

Error BusManager::GetCameraInfoFromIndex(unsigned index, CameraInfo* info)
{
  const char* origin = "BusManager::GetCameraInfoFromIndex";
  if (!info)
    return Error(ErrorCode::InvalidParameter, "null info", origin);
  const auto device = deviceAt(index);
  if (!device)
    return Error(ErrorCode::NotFound, "no camera at index " + std::to_string(index), origin);
  *info = device->info();
  return Error();
}

// ---------------------------------------------------------------- camera

// A connection to one device, with the capture state. RetrieveBuffer waits
// on `wake` so that StopCapture and Disconnect release it from any thread.
struct Camera::Session {
  // Null while disconnected; every operation except Disconnect tests it first.
  std::shared_ptr<VirtualDevice> device;
  std::mutex mutex;
  std::condition_variable wake;
  bool capturing = false;
  // Each StartCapture, StopCapture and Disconnect increments it; RetrieveBuffer keeps the value it
  // saw and treats any change as a release.
  std::uint64_t generation = 0;  // counts StartCapture / StopCapture
  // Index of the frame the next RetrieveBuffer hands out, reset to 0 by StartCapture.
  std::uint64_t nextFrame = 0;
  // Frame n is due at epoch + (n - epochFrame) / fps; StartCapture and each frame-rate change
  // reset both epoch and epochFrame.
  std::uint64_t epochFrame = 0;  // frame shown at epoch
  std::chrono::steady_clock::time_point epoch;
  double fps = 30.0;
};

// One session per Camera for its whole life; Disconnect clears its state but keeps the object.
Camera::Camera() : m_session(std::make_shared<Session>())
{}

// Disconnecting here also wakes any RetrieveBuffer still waiting on the session.
Camera::~Camera()
{
  Disconnect();
}

// A null or all-zero identifier picks the first bus device. The lookup runs before Disconnect, so
// an unknown identifier leaves the current connection intact, but if the device refuses, the old
// connection is already gone. Connecting does not start capture.
Error Camera::Connect(ZorGuid* guid)
{
  const char* origin = "Camera::Connect";
  std::shared_ptr<VirtualDevice> device;
  if (guid && !guid->IsZero()) {
    device = Vantix2Virtual::findDevice(*guid);
  } else {
    const auto devices = Vantix2Virtual::busDevices();
    if (!devices.empty())
      device = devices.front();
  }
  if (!device)
    return Error(ErrorCode::NotFound, "no such camera on the bus", origin);
  Disconnect();
  const Error error = device->connect();
  if (error != ErrorCode::Ok)
    return error;
  std::lock_guard<std::mutex> lock(m_session->mutex);
  m_session->device = device;
  return Error();
}

// Always returns Ok, even when nothing was connected; it stops capture and increments the
// generation so blocked callers return CaptureStopped.
Error Camera::Disconnect()
{
  std::unique_lock<std::mutex> lock(m_session->mutex);
  m_session->capturing = false;
  ++m_session->generation;
  m_session->device.reset();
  m_session->wake.notify_all();
  // A RetrieveBuffer on another thread still holds the session and returns
  // CaptureStopped.
  return Error();
}

// False also while the session still holds a device that has left the bus.
bool Camera::IsConnected() const
{
  std::lock_guard<std::mutex> lock(m_session->mutex);
  return m_session->device != nullptr && !m_session->device->removed();
}

namespace {

// The shared_ptr is copied under the lock, so the device stays alive for the rest of the call even
// if Disconnect runs on another thread.
template <typename Session>
std::shared_ptr<VirtualDevice> connected(Session& session)
{
  std::lock_guard<std::mutex> lock(session.mutex);
  return session.device;
}

Error notConnected(const char* origin)
{
  return Error(ErrorCode::NotConnected, std::string(), origin);
}

}  // namespace

// Being disconnected is checked before the null argument, so a disconnected camera reports
// NotConnected even for a null info.
Error Camera::GetCameraInfo(CameraInfo* info) const
{
  const char* origin = "Camera::GetCameraInfo";
  const auto device = connected(*m_session);
  if (!device)
    return notConnected(origin);
  if (!info)
    return Error(ErrorCode::InvalidParameter, "null info", origin);
  *info = device->info();
  return Error();
}

Error Camera::ReadRegister(unsigned address, unsigned* value)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::ReadRegister");
  return device->readRegister(address, value);
}

Error Camera::WriteRegister(unsigned address, unsigned value, bool)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::WriteRegister");
  return device->writeRegister(address, value);
}

Error Camera::ReadRegisterBlock(unsigned short addressHigh, unsigned addressLow, unsigned* buffer, unsigned count)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::ReadRegisterBlock");
  return device->readBlock(addressHigh, addressLow, buffer, count);
}

Error Camera::GetFormat7Info(CustomModeInfo* info, bool* supported)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::GetFormat7Info");
  return device->format7Info(info, supported);
}

Error Camera::ValidateFormat7Settings(const CustomModeSettings* settings, bool* valid, PacketInfo* packetInfo)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::ValidateFormat7Settings");
  if (!settings)
    return Error(ErrorCode::InvalidParameter, "null settings", "Camera::ValidateFormat7Settings");
  return device->validate(*settings, valid, packetInfo);
}

// A packet size of 0 is rejected here; this overload passes percentage 0 to the device, while the
// float overload passes packet size 0.
Error Camera::SetFormat7Configuration(const CustomModeSettings* settings, unsigned packetSize)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::SetFormat7Configuration");
  if (!settings)
    return Error(ErrorCode::InvalidParameter, "null settings", "Camera::SetFormat7Configuration");
  if (packetSize == 0)
    return Error(ErrorCode::InvalidParameter, "zero packet size", "Camera::SetFormat7Configuration");
  return device->configure(*settings, packetSize, 0.0f);
}

Error Camera::SetFormat7Configuration(const CustomModeSettings* settings, float percentage)
{
  const char* origin = "Camera::SetFormat7Configuration";
  const auto device = connected(*m_session);
  if (!device)
    return notConnected(origin);
  if (!settings)
    return Error(ErrorCode::InvalidParameter, "null settings", origin);
  // The range test is written as a negation so NaN fails too: 100 passes, while 0 and NaN give
  // InvalidParameter.
  if (!(percentage > 0.0f && percentage <= 100.0f))
    return Error(ErrorCode::InvalidParameter, "percentage must lie in (0, 100]", origin);
  return device->configure(*settings, 0, percentage);
}

Error Camera::GetFormat7Configuration(CustomModeSettings* settings, unsigned* packetSize, float* percentage)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::GetFormat7Configuration");
  return device->configuration(settings, packetSize, percentage);
}

Error Camera::GetPropertyInfo(PropertyInfo* info)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::GetPropertyInfo");
  return device->propertyInfo(info);
}

Error Camera::GetProperty(Property* property)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::GetProperty");
  return device->property(property);
}

Error Camera::SetProperty(const Property* property, bool)
{
  const auto device = connected(*m_session);
  if (!device)
    return notConnected("Camera::SetProperty");
  if (!property)
    return Error(ErrorCode::InvalidParameter, "null property", "Camera::SetProperty");
  return device->setProperty(*property);
}

// Only polled capture: any callback gives NotSupported. Frame numbering restarts at 0 with the
// clock set to now, so frame 0 is due at once, and the device's frame rate is sampled here.
Error Camera::StartCapture(ImageEventCallback callback, const void*)
{
  const char* origin = "Camera::StartCapture";
  if (callback)
    return Error(ErrorCode::NotSupported, "capture with a callback", origin);
  std::lock_guard<std::mutex> lock(m_session->mutex);
  if (!m_session->device)
    return notConnected(origin);
  if (m_session->capturing)
    return Error(ErrorCode::IsochronousAlreadyRunning, std::string(), origin);
  m_session->capturing = true;
  ++m_session->generation;
  m_session->nextFrame = 0;
  m_session->epochFrame = 0;
  m_session->epoch = std::chrono::steady_clock::now();
  m_session->fps = m_session->device->frameRate();
  return Error();
}

// The notify releases a RetrieveBuffer blocked on another thread, which sees the changed
// generation.
Error Camera::StopCapture()
{
  std::lock_guard<std::mutex> lock(m_session->mutex);
  if (!m_session->device)
    return notConnected("Camera::StopCapture");
  if (!m_session->capturing)
    return Error(ErrorCode::CaptureNotStarted, std::string(), "Camera::StopCapture");
  m_session->capturing = false;
  ++m_session->generation;
  m_session->wake.notify_all();
  return Error();
}

Error Camera::RetrieveBuffer(Image* image)
{
  const char* origin = "Camera::RetrieveBuffer";
  using Clock = std::chrono::steady_clock;
  Session& s = *m_session;
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!image)
    return Error(ErrorCode::InvalidParameter, "null image", origin);
  if (!s.device)
    return notConnected(origin);
  if (!s.capturing)
    return Error(ErrorCode::CaptureNotStarted, std::string(), origin);
  // The copy keeps the device alive after the lock is released below, even if Disconnect runs
  // meanwhile.
  const std::shared_ptr<VirtualDevice> device = s.device;
  // A camera that left the bus sends nothing: no frame is counted, due or
  // dropped any more, and the answer comes at once.
  if (device->removed())
    return Error(ErrorCode::CameraRemoved, std::string(), origin);
  // Snapshot taken before unlocking; comparing against it later tells whether StopCapture or
  // Disconnect ran during rendering or waiting.
  const std::uint64_t generation = s.generation;
  // A new frame rate restarts the clock at the next frame.
  const double fps = device->frameRate();
  // Setting epochFrame to nextFrame makes the next frame due now, at the new period, instead of
  // being rescheduled on the old timeline.
  if (fps != s.fps) {
    s.epoch = Clock::now();
    s.epochFrame = s.nextFrame;
    s.fps = fps;
  }
  const auto period = std::chrono::duration<double>(1.0 / s.fps);
  // Example at 30 fps: the period is about 33.3 ms, so with epochFrame 0, frame 3 is due at epoch
  // + 100 ms.
  auto due = [&](std::uint64_t frame) {
    return s.epoch + std::chrono::duration_cast<Clock::duration>(period * double(frame - s.epochFrame));
  };
  // A caller that fell more than a frame behind has missed frames, like on a
  // real bus: it gets the latest one.
  std::uint64_t frame = s.nextFrame;
  const auto now = Clock::now();
  // Worked case at 30 fps: with nextFrame 2 (due at 66.7 ms) and now at 250 ms, 250 exceeds 66.7 +
  // 33.3, so the frame becomes 250 / 33.3 = 7.5, truncated to 7. Frame 7 was due at 233 ms, so the
  // wait returns at once; frames 2 to 6 are skipped.
  if (now > due(frame) + period) {
    frame = s.epochFrame + std::uint64_t((now - s.epoch) / period);
  }
  // Advanced before unlocking, so two threads retrieving at once get different frames.
  s.nextFrame = frame + 1;
  const auto deadline = due(frame);
  const unsigned dropEvery = device->setup().dropEvery;
  // The lock is released so that rendering does not hold the mutex and StopCapture can still run.
  lock.unlock();

  // Render while waiting for the frame's time.
  const bool dropped = dropEvery != 0 && (frame + 1) % dropEvery == 0;
  Error error;
  if (!dropped)
    error = device->produceFrame(frame, image);

  lock.lock();
  // The predicate is tested before waiting, so a stop that came during rendering returns at once;
  // it also absorbs spurious wakeups. A deadline already past returns immediately.
  s.wake.wait_until(lock, deadline, [&] { return s.generation != generation; });
  // A stop takes precedence over a dropped frame or a rendering error, even though the image may
  // already hold the rendered frame.
  if (s.generation != generation)
    return Error(ErrorCode::CaptureStopped, std::string(), origin);
  lock.unlock();
  // Otherwise the result is FrameDropped with the frame number, or the rendering's own error,
  // which is Ok on success.
  if (dropped)
    return Error(ErrorCode::FrameDropped, "frame " + std::to_string(frame), origin);
  return error;
}

}  // namespace Vantix2
