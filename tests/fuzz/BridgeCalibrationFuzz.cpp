// The calibration read from camera memory: a virtual replay camera serves the
// input as its calibration text, optionally with a forged length register,
// location register and failing register reads (the first input byte says
// which, the next bytes give the values); getContextFromCamera reads it with
// readConfig and builds a context when the loader accepts it.
#include "FuzzSupport.h"
#include "Vantix2VirtualBus.h"
#include "Vx2Stelox.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned long kSerial = 4242;

// A one-frame side-by-side recording (two 32 x 24 lenses) for the replay camera.
const std::string& recordingFolder()
{
  static const std::string folder = [] {
    const std::string path = fuzz::scratchPath("recording");
    if (mkdir(path.c_str(), 0700) != 0)
      std::abort();
    std::string pgm = "P5\n64 24\n255\n";
    for (int i = 0; i < 64 * 24; ++i)
      pgm.push_back(static_cast<char>(i * 7));
    fuzz::writeScratch("recording/frame_Raw_SideBySide.pgm", reinterpret_cast<const uint8_t*>(pgm.data()), pgm.size());
    return path;
  }();
  return folder;
}

unsigned word(const uint8_t* bytes)
{
  unsigned value = 0;
  std::memcpy(&value, bytes, 4);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 10)
    return 0;
  const uint8_t faults = data[0];
  const std::string calibration = fuzz::writeScratch("calibration.txt", data + 10, size - 10);
  std::string bus = "camera replay " + std::to_string(kSerial) + "\nfolder " + recordingFolder() + "\ncalibration " +
                    calibration + "\n";
  // Forged lengths stay below 64 KiB beyond the text so one input cannot ask
  // for gigabytes; the bridge's own limit is tested with the normal tests.
  if (faults & 1)
    bus += "calibration-length " + std::to_string(word(data + 1) % (size + 65536)) + "\n";
  if (faults & 2)
    bus += "calibration-location " + std::to_string(word(data + 5)) + "\n";
  if (faults & 4)
    bus += "fail-register-reads " + std::to_string(data[9] % 24) + "\n";
  if (Vantix2::SetVirtualBusConfiguration(bus.c_str()) != Vantix2::ErrorCode::Ok)
    return 0;

  SteloxContext context = nullptr;
  if (Vx2Stelox::getContextFromCamera(kSerial, &context) == Vx2Stelox::ERRORTYPE_OK) {
    fuzz::check(context != nullptr);
    steloxDestroyContext(context);
  }
  return 0;
}
