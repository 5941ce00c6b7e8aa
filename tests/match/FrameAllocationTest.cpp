// A frame after the first allocates nothing: every block the process takes
// from the C allocator (malloc and its kin, which operator new and the
// aligned allocations end in), of any size and on any thread, is counted
// while the second and third frames of a context run through the C
// interface: rectification (whole frame, with the low-pass copy, and a
// region of interest), edge filtering, matching on the workers and surface
// validation, mono and colour. Sanitizer builds keep their own allocator and
// skip the count.
#include "context/ContextFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define STELOX_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#    define STELOX_COUNTS_ALLOCATIONS 0
#  endif
#endif
#ifndef STELOX_COUNTS_ALLOCATIONS
#  define STELOX_COUNTS_ALLOCATIONS 1
#endif

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

#if STELOX_COUNTS_ALLOCATIONS
void countAllocation()
{
  if (g_counting.load(std::memory_order_relaxed))
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
#endif

}  // namespace

#if STELOX_COUNTS_ALLOCATIONS
// The C library's own entry points; this program's definitions below take the
// place of the public names for every library it loads, and free() stays the
// C library's.
extern "C" {
void* __libc_malloc(std::size_t bytes) noexcept;
void* __libc_calloc(std::size_t count, std::size_t bytes) noexcept;
void* __libc_realloc(void* memory, std::size_t bytes) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t bytes) noexcept;

void* malloc(std::size_t bytes) noexcept
{
  countAllocation();
  return __libc_malloc(bytes);
}
void* calloc(std::size_t count, std::size_t bytes) noexcept
{
  countAllocation();
  return __libc_calloc(count, bytes);
}
void* realloc(void* memory, std::size_t bytes) noexcept
{
  countAllocation();
  return __libc_realloc(memory, bytes);
}
void* memalign(std::size_t alignment, std::size_t bytes) noexcept
{
  countAllocation();
  return __libc_memalign(alignment, bytes);
}
void* aligned_alloc(std::size_t alignment, std::size_t bytes) noexcept
{
  countAllocation();
  return __libc_memalign(alignment, bytes);
}
int posix_memalign(void** memory, std::size_t alignment, std::size_t bytes) noexcept
{
  countAllocation();
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
    return EINVAL;
  void* block = __libc_memalign(alignment, bytes);
  if (block == nullptr)
    return ENOMEM;
  *memory = block;
  return 0;
}
}
#endif

namespace {

using context_fixtures::configuration;
using context_fixtures::ContextHandle;

// Blocks allocated while `run` executes.
template <class Run>
long allocationsDuring(Run run)
{
  g_allocations = 0;
  g_counting = true;
  run();
  g_counting = false;
  return g_allocations.load();
}

}  // namespace

TEST(FrameAllocation, FramesAfterTheFirstAllocateNothing)
{
  if (!STELOX_COUNTS_ALLOCATIONS)
    GTEST_SKIP() << "the sanitizer's allocator is not counted";
  // The count sees the blocks of the C library and of operator new.
  EXPECT_EQ(allocationsDuring([] {
              void* volatile block = std::malloc(16);
              std::free(block);
              int* volatile object = new int(1);
              delete object;
            }),
            2);

  constexpr int kRows = 480, kCols = 640;
  std::mt19937 random(20);
  std::vector<unsigned char> grey[2];
  std::vector<SteloxColorPixel> colour[2];
  for (int lens = 0; lens < 2; ++lens) {
    grey[lens].resize(kRows * kCols);
    colour[lens].resize(kRows * kCols);
    for (int i = 0; i < kRows * kCols; ++i) {
      grey[lens][i] = static_cast<unsigned char>(random());
      colour[lens][i] = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                         static_cast<unsigned char>(random()), 255};
    }
  }
  SteloxMonoStereoPair mono{{kRows, kCols, kCols, grey[0].data()}, {kRows, kCols, kCols, grey[1].data()}};
  SteloxColorStereoPair packed{{kRows, kCols, 4 * kCols, colour[0].data()},
                               {kRows, kCols, 4 * kCols, colour[1].data()}};

  enum class Output {
    Whole,
    Lowpass,
    Window
  };
  for (const Output output : {Output::Whole, Output::Lowpass, Output::Window}) {
    for (const bool colourPath : {false, true}) {
      for (const bool surfaceValidation : {true, false}) {
        SCOPED_TRACE(std::string(colourPath ? "colour" : "mono") + " output " +
                     (output == Output::Whole     ? "whole"
                      : output == Output::Lowpass ? "half size (low-pass copy)"
                                                  : "window") +
                     (surfaceValidation ? ", surface validation" : ""));
        ContextHandle context(configuration());
        ASSERT_NE(context.get(), nullptr);
        if (output == Output::Window) {
          ASSERT_EQ(steloxSetRoi(context, SteloxROI{120, 160, kRows / 2, kCols / 2}), SteloxErrorOk);
          ASSERT_EQ(steloxSetRoiOn(context, 1), SteloxErrorOk);
        }
        const int divisor = output == Output::Whole ? 1 : 2;
        ASSERT_EQ(steloxSetResolution(context, kRows / divisor, kCols / divisor), SteloxErrorOk);
        ASSERT_EQ(steloxSetDisparity(context, 0, 32), SteloxErrorOk);
        ASSERT_EQ(steloxSetSurfaceValidation(context, surfaceValidation ? 1 : 0), SteloxErrorOk);
        const auto frame = [&] {
          const SteloxError rectified =
              colourPath ? steloxColorRectify(context, &packed) : steloxRectify(context, &mono);
          ASSERT_EQ(rectified, SteloxErrorOk);
          ASSERT_EQ(steloxStereo(context), SteloxErrorOk);
        };
        frame();
        EXPECT_EQ(allocationsDuring(frame), 0) << "second frame, surface validation " << surfaceValidation;
        EXPECT_EQ(allocationsDuring(frame), 0) << "third frame, surface validation " << surfaceValidation;
      }
    }
  }
}
