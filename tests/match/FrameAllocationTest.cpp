// A frame after the first allocates no image memory: every operator new of
// the process asking for 1 KiB or more (a row of a small image) is counted
// while the second and third frames of a context run (rectification with and
// without the low-pass copy, edge filtering, matching on the workers, surface
// validation), mono and colour. Sanitizer builds keep their own allocator and
// skip the count. The small bookkeeping blocks of a frame (image views over
// the caller's pixels, the worker pool's tasks) are not counted here.
#include "context/ContextFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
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
constexpr std::size_t kImageSized = 1024;

#if STELOX_COUNTS_ALLOCATIONS
void* countedAllocation(std::size_t bytes, std::size_t alignment)
{
  if (bytes >= kImageSized && g_counting.load(std::memory_order_relaxed))
    g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (bytes == 0)
    bytes = 1;
  void* memory = nullptr;
  if (alignment <= alignof(std::max_align_t))
    memory = std::malloc(bytes);
  else if (posix_memalign(&memory, alignment, bytes) != 0)
    memory = nullptr;
  if (memory == nullptr)
    throw std::bad_alloc();
  return memory;
}
#endif

}  // namespace

#if STELOX_COUNTS_ALLOCATIONS
void* operator new(std::size_t bytes)
{
  return countedAllocation(bytes, 0);
}
void* operator new[](std::size_t bytes)
{
  return countedAllocation(bytes, 0);
}
void* operator new(std::size_t bytes, std::align_val_t alignment)
{
  return countedAllocation(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment)
{
  return countedAllocation(bytes, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
  try {
    return countedAllocation(bytes, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
  try {
    return countedAllocation(bytes, 0);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* memory) noexcept
{
  std::free(memory);
}
void operator delete[](void* memory) noexcept
{
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
  std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
  std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
  std::free(memory);
}
#endif

namespace {

using context_fixtures::configuration;
using context_fixtures::ContextHandle;

// Image-sized allocations made while `run` executes.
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

TEST(FrameAllocation, FramesAfterTheFirstAllocateNoImageMemory)
{
  if (!STELOX_COUNTS_ALLOCATIONS)
    GTEST_SKIP() << "the sanitizer's allocator is not counted";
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

  // Output at the calibration's size and at half of it (the low-pass copy).
  for (const int divisor : {1, 2}) {
    for (const bool colourPath : {false, true}) {
      SCOPED_TRACE(std::string(colourPath ? "colour" : "mono") + " output 1/" + std::to_string(divisor));
      ContextHandle context(configuration());
      ASSERT_NE(context.get(), nullptr);
      ASSERT_EQ(steloxSetResolution(context, kRows / divisor, kCols / divisor), SteloxErrorOk);
      ASSERT_EQ(steloxSetDisparity(context, 0, 32), SteloxErrorOk);
      const auto frame = [&] {
        const SteloxError rectified = colourPath ? steloxColorRectify(context, &packed) : steloxRectify(context, &mono);
        ASSERT_EQ(rectified, SteloxErrorOk);
        ASSERT_EQ(steloxStereo(context), SteloxErrorOk);
      };
      frame();
      EXPECT_EQ(allocationsDuring(frame), 0);
      EXPECT_EQ(allocationsDuring(frame), 0);
    }
  }
}
