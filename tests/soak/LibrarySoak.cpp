// Soak run of the library alone: frames of two synthetic rigs (a 320 x 240
// and a 640 x 480 camera, taking turns every 250 frames; the first with a
// narrow and a wide configuration), mono and colour, through the C interface
// with the driver's schedule of changes.
//   stelox_soak [frames]   (default 10000)
// Prints frames, seconds and resident memory; exits non-zero when a call
// failed or memory kept growing. Run under LeakSanitizer for leaks
// (scripts/soak.sh).
#include "SoakDriver.h"
#include "SoakRig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Camera {
  soak::RenderedCamera frames;
  std::unique_ptr<soak::Driver> driver;
};

std::unique_ptr<Camera> makeCamera(int rows, int cols, bool twoConfigurations)
{
  auto camera = std::make_unique<Camera>();
  camera->frames = soak::renderCamera(rows, cols, twoConfigurations);
  camera->driver = std::make_unique<soak::Driver>(camera->frames.calibration);
  return camera;
}

}  // namespace

int main(int argc, char** argv)
{
  const long frames = argc > 1 ? std::atol(argv[1]) : 10000;
  constexpr long kTurn = 250;
  std::unique_ptr<Camera> cameras[2] = {makeCamera(240, 320, true), makeCamera(480, 640, false)};
  for (const auto& camera : cameras)
    if (!camera->driver->loaded())
      return 1;

  const auto start = std::chrono::steady_clock::now();
  soak::MemoryTrend memory(frames);
  for (long frame = 0; frame < frames; ++frame) {
    Camera& camera = *cameras[(frame / kTurn) % 2];
    camera.driver->process(frame, camera.frames.mono, &camera.frames.colour);
    if (frame % 500 == 499)
      memory.sample(frame + 1);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long failures = cameras[0]->driver->failures() + cameras[1]->driver->failures();
  const long rise = memory.floorRiseKiB();
  std::printf(
      "library soak: %ld frames in %.1f s (%.1f frames/s), %ld failed calls, resident %ld KiB at the end, "
      "peak %ld KiB, floor of the second half %+ld KiB against the first\n",
      frames, seconds, frames / seconds, failures, soak::residentKiB(), soak::peakResidentKiB(), rise);
  // A rising floor is a leak the sanitizer cannot see (memory still owned at
  // exit).
  const bool grew = rise > soak::kAllowedGrowthKiB;
  return failures == 0 && !grew ? 0 : 1;
}
