// Errors, camera identifiers and pixel-format facts of the SDK.

#include "Vantix2.h"

#include <cstdio>

namespace Vantix2 {

namespace {

// Maps each code to fixed English text; a code that matches no case in the switch falls out of it
// to "Unknown error".
const char* meaning(ErrorCode code)
{
  switch (code) {
  case ErrorCode::Ok:
    return "Ok";
  case ErrorCode::Failed:
    return "Failed";
  case ErrorCode::InvalidParameter:
    return "Invalid parameter";
  case ErrorCode::NotConnected:
    return "Camera not connected";
  case ErrorCode::NotFound:
    return "Camera not found";
  case ErrorCode::ConnectFailed:
    return "Connecting to the camera failed";
  case ErrorCode::AlreadyConnected:
    return "Camera already connected";
  case ErrorCode::RegisterFailed:
    return "Register access failed";
  case ErrorCode::NotSupported:
    return "Not supported by the camera";
  case ErrorCode::CaptureNotStarted:
    return "Capture not started";
  case ErrorCode::CaptureStopped:
    return "Capture stopped";
  case ErrorCode::CameraRemoved:
    return "Camera removed from the bus";
  case ErrorCode::FrameDropped:
    return "Frame dropped";
  case ErrorCode::IsochronousAlreadyRunning:
    return "Capture already running";
  case ErrorCode::ConversionFailed:
    return "Image conversion failed";
  case ErrorCode::FileFailed:
    return "Image file could not be written";
  case ErrorCode::NotDimensioned:
    return "Image has no pixels";
  case ErrorCode::OutOfMemory:
    return "Out of memory";
  case ErrorCode::Timeout:
    return "Timeout";
  }
  return "Unknown error";
}

}  // namespace

// The description follows the code's fixed text. For example, InvalidParameter with "null source"
// gives "Invalid parameter: null source", and an empty description leaves just "Invalid
// parameter".
Error::Error(ErrorCode code, std::string description, std::string origin) : m_code(code), m_origin(std::move(origin))
{
  m_description = meaning(code);
  if (!description.empty())
    m_description += ": " + description;
}

const char* Error::GetDescription() const
{
  // Falls back to the code's fixed text whenever m_description is empty.
  return m_description.empty() ? meaning(m_code) : m_description.c_str();
}

void Error::PrintErrorTrace() const
{
  // An Ok code prints nothing, so the trace can be called after any operation.
  if (m_code == ErrorCode::Ok)
    return;
  std::printf("Vantix2 error %d in %s: %s\n", static_cast<int>(m_code),
              m_origin.empty() ? "(unknown)" : m_origin.c_str(), GetDescription());
  // The flush makes the line appear at once even when stdout is buffered, for example when it is
  // redirected to a file.
  std::fflush(stdout);
}

bool ZorGuid::operator==(const ZorGuid& other) const
{
  // Two identifiers are equal only when all four words match.
  for (int i = 0; i < 4; ++i)
    if (value[i] != other.value[i])
      return false;
  return true;
}

bool ZorGuid::IsZero() const
{
  return *this == ZorGuid();
}

unsigned BitsPerPixel(PixelFormat format)
{
  // Bytes per pixel follow as bits / 8, e.g. 24 / 8 = 3 for Rgb8. A value 0 marks PixelFormatNone
  // or any format not listed here, and SetDimensions and Convert reject that as an unknown format.
  switch (format) {
  case PixelFormatMono8:
  case PixelFormatRaw8:
    return 8;
  case PixelFormatMono16:
  case PixelFormatRaw16:
    return 16;
  case PixelFormatRgb8:
  case PixelFormatBgr8:
    return 24;
  case PixelFormatRgbu8:
  case PixelFormatBgru8:
    return 32;
  case PixelFormatNone:
    break;
  }
  return 0;
}

}  // namespace Vantix2
