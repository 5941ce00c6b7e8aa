// ThreadSanitizer stress: several contexts process frames on threads of their
// own while other threads change their parameters between frames under the
// context's lock (as the demo's interface thread does), a thread loads and
// destroys contexts (each with a worker pool of its own) all the while, and a
// worker pool is grown and shrunk between batches of work.
//   stelox_thread_stress [seconds]   (default 20)
// Exits non-zero when a call fails; the sanitizer reports races itself
// (scripts/tsan.sh builds and runs it).
#include "SoakRig.h"
#include "match/ThreadPool.h"
#include "stelox.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long> g_failures{0};
std::atomic<long> g_frames{0};

void expectOk(SteloxError code, const char* call)
{
  if (code == SteloxErrorOk)
    return;
  ++g_failures;
  std::fprintf(stderr, "%s: %s\n", call, steloxErrorToString(code));
}

// A context with the lock its users share.
struct SharedContext {
  std::mutex lock;
  SteloxContext context = nullptr;
};

void processFrames(SharedContext& shared, const SteloxMonoStereoPair& pair, Clock::time_point end)
{
  while (Clock::now() < end) {
    std::lock_guard<std::mutex> hold(shared.lock);
    SteloxMonoStereoPair frame = pair;
    expectOk(steloxRectify(shared.context, &frame), "rectify");
    expectOk(steloxStereo(shared.context), "stereo");
    SteloxImage16 disparity{};
    expectOk(steloxGetImage16(shared.context, SteloxImage16TypeDisparity, SteloxCameraReference, &disparity),
             "disparity");
    ++g_frames;
  }
}

// Changes settings between frames, as a settings panel does.
void changeSettings(SharedContext& shared, unsigned seed, Clock::time_point end)
{
  std::mt19937 random(seed);
  while (Clock::now() < end) {
    {
      std::lock_guard<std::mutex> hold(shared.lock);
      switch (random() % 6) {
      case 0: {
        const int divisor = 1 + int(random() % 2);
        expectOk(steloxSetResolution(shared.context, 240 / divisor, 320 / divisor), "resolution");
        break;
      }
      case 1:
        expectOk(steloxSetStereoMask(shared.context, 5 + 2 * int(random() % 4)), "mask");
        break;
      case 2:
        expectOk(steloxSetDisparity(shared.context, 0, 16 + 16 * int(random() % 2)), "disparity");
        break;
      case 3:
        expectOk(steloxSetTextureValidationThreshold(shared.context, float(random() % 8)), "texture");
        break;
      case 4:
        expectOk(steloxSetSurfaceValidation(shared.context, int(random() % 2)), "surface");
        break;
      default:
        expectOk(steloxSetEdgeMask(shared.context, 3 + 2 * int(random() % 4)), "edge mask");
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
  }
}

// Loads, uses and destroys contexts: worker pools start and end while the
// other contexts process.
void churnContexts(const std::string& calibration, const SteloxMonoStereoPair& pair, Clock::time_point end)
{
  while (Clock::now() < end) {
    SteloxContext context = nullptr;
    expectOk(steloxGetDefaultContextFromMemory(&context, calibration.c_str()), "load");
    if (context == nullptr)
      continue;
    expectOk(steloxSetResolution(context, 120, 160), "resolution");
    expectOk(steloxSetDisparity(context, 0, 16), "disparity");
    SteloxMonoStereoPair frame = pair;
    expectOk(steloxRectify(context, &frame), "rectify");
    expectOk(steloxStereo(context), "stereo");
    SteloxContext copy = nullptr;
    expectOk(steloxCopyContext(context, &copy), "copy");
    steloxDestroyContext(context);
    expectOk(steloxStereo(copy), "stereo on copy");
    steloxDestroyContext(copy);
  }
}

// A pool serving batches of work from one thread while another grows and
// shrinks it between batches.
void poolResizing(Clock::time_point end)
{
  ThreadPool pool(2);
  std::mutex lock;
  std::atomic<bool> done{false};
  std::thread resizer([&] {
    std::mt19937 random(99);
    while (!done.load()) {
      {
        std::lock_guard<std::mutex> hold(lock);
        pool.resize(1 + random() % 6);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<long> sums(64);
  long batches = 0;
  while (Clock::now() < end) {
    std::lock_guard<std::mutex> hold(lock);
    pool.forEach(unsigned(sums.size()), [&](unsigned i) { sums[i] += i; });
    auto future = pool.submit([&] { return sums[3]; });
    if (future.valid() && future.get() != 3 * (batches + 1))
      ++g_failures;
    ++batches;
  }
  done = true;
  resizer.join();
  std::printf("pool: %ld batches with the pool resized between them\n", batches);
}

}  // namespace

int main(int argc, char** argv)
{
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const soak::RenderedCamera camera = soak::renderCamera(240, 320, false);
  const std::string& calibration = camera.calibration;
  const SteloxMonoStereoPair& pair = camera.mono;

  constexpr int kContexts = 3;
  std::vector<SharedContext> contexts(kContexts);
  for (SharedContext& shared : contexts) {
    expectOk(steloxGetDefaultContextFromMemory(&shared.context, calibration.c_str()), "load");
    if (shared.context == nullptr)
      return 1;
    expectOk(steloxSetResolution(shared.context, 240, 320), "resolution");
    expectOk(steloxSetDisparity(shared.context, 0, 32), "disparity");
  }
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < kContexts; ++i) {
    threads.emplace_back(processFrames, std::ref(contexts[i]), std::cref(pair), end);
    threads.emplace_back(changeSettings, std::ref(contexts[i]), 17u + unsigned(i), end);
  }
  threads.emplace_back(churnContexts, std::cref(calibration), std::cref(pair), end);
  threads.emplace_back(poolResizing, end);
  for (std::thread& thread : threads)
    thread.join();
  for (SharedContext& shared : contexts)
    steloxDestroyContext(shared.context);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("thread stress: %d contexts, %ld frames in %.1f s, %ld failed calls\n", kContexts, g_frames.load(),
              elapsed, g_failures.load());
  return g_failures.load() == 0 ? 0 : 1;
}
