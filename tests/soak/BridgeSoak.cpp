// Soak run through the bridge: a two-lens and a three-lens virtual camera
// take turns (every 500 frames, each at another size); each turn connects
// the camera, switches its stereo mode, reads its calibration into a context
// and streams frames that the bridge splits and the driver processes.
//   vantix2_soak [frames]   (default 10000)
// Prints frames, seconds and resident memory; exits non-zero when a call
// failed or memory kept growing.
#include "SoakDriver.h"
#include "Vantix2VirtualBus.h"
#include "Vx2Stelox.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr unsigned kTwoLens = 7400001, kThreeLens = 7400002;
constexpr const char* kBus =
    "camera gm2 7400001\n  size 320 240\n  fps 240\n"
    "camera gmq3 7400002\n  size 640 480\n  fps 240\n";

SteloxImage lensRecord(Vantix2::Image& lens)
{
  return SteloxImage{int(lens.GetRows()), int(lens.GetCols()), int(lens.GetStride()), lens.GetData()};
}

// One camera's turn of `count` frames from frame `first`; false when the
// camera could not be set up.
bool turn(unsigned serial, long first, long count, long& failures)
{
  Vantix2::BusManager bus;
  Vantix2::ZorGuid guid;
  Vantix2::Camera camera;
  if (bus.GetCameraFromSerialNumber(serial, &guid) != Vantix2::ErrorCode::Ok ||
      camera.Connect(&guid) != Vantix2::ErrorCode::Ok)
    return false;
  Vx2Stelox::StereoCameraMode mode = 1;
  SteloxContext context = nullptr;
  if (Vx2Stelox::setStereoMode(camera, mode) != Vx2Stelox::ERRORTYPE_OK ||
      Vx2Stelox::getContextFromCamera(serial, &context) != Vx2Stelox::ERRORTYPE_OK)
    return false;
  // The driver loads its own contexts from the camera's text; the bridge's
  // context is checked and released here.
  unsigned length = 0;
  camera.ReadRegister(0x1FFC, &length);
  std::vector<unsigned char> text(length + 8, 0);
  unsigned read = 0;
  if (Vx2Stelox::readConfig(camera, 0x2000, text.data(), length + 1, &read) != Vx2Stelox::ERRORTYPE_OK)
    return false;
  steloxDestroyContext(context);
  soak::Driver driver(reinterpret_cast<const char*>(text.data()));
  if (!driver.loaded())
    return false;

  if (camera.StartCapture() != Vantix2::ErrorCode::Ok)
    return false;
  Vantix2::Image frame, lens[3];
  for (long i = 0; i < count; ++i) {
    if (camera.RetrieveBuffer(&frame) != Vantix2::ErrorCode::Ok) {
      ++failures;
      continue;
    }
    Vx2Stelox::ErrorType split;
    if (serial == kThreeLens) {
      split = Vx2Stelox::unpackUnprocessedRgbImage(frame, lens[0], lens[1], lens[2]);
    } else {
      unsigned order = 0;
      camera.ReadRegister(0x1048, &order);
      split = Vx2Stelox::unpackUnprocessedRawOrMono16Image(frame, (order & 1) == 0, lens[0], lens[1]);
    }
    if (split != Vx2Stelox::ERRORTYPE_OK) {
      ++failures;
      continue;
    }
    SteloxMonoStereoPair pair{lensRecord(lens[0]), lensRecord(lens[1])};
    driver.process(first + i, pair, nullptr);
  }
  camera.StopCapture();
  camera.Disconnect();
  failures += driver.failures();
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  const long frames = argc > 1 ? std::atol(argv[1]) : 10000;
  constexpr long kTurn = 500;
  if (Vantix2::SetVirtualBusConfiguration(kBus) != Vantix2::ErrorCode::Ok)
    return 1;
  const auto start = std::chrono::steady_clock::now();
  long failures = 0;
  soak::MemoryTrend memory(frames);
  for (long first = 0; first < frames; first += kTurn) {
    const unsigned serial = (first / kTurn) % 2 == 0 ? kTwoLens : kThreeLens;
    if (!turn(serial, first, std::min(kTurn, frames - first), failures)) {
      std::fprintf(stderr, "camera %u could not be set up\n", serial);
      return 1;
    }
    memory.sample(first + kTurn);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long rise = memory.floorRiseKiB();
  std::printf(
      "bridge soak: %ld frames in %.1f s (%.1f frames/s), %ld failed calls, resident %ld KiB at the end, "
      "peak %ld KiB, floor of the second half %+ld KiB against the first\n",
      frames, seconds, frames / seconds, failures, soak::residentKiB(), soak::peakResidentKiB(), rise);
  // A rising floor is a leak the sanitizer cannot see (memory still owned at
  // exit).
  const bool grew = rise > soak::kAllowedGrowthKiB;
  Vantix2::ResetVirtualBusConfiguration();
  return failures == 0 && !grew ? 0 : 1;
}
