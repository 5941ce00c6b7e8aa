// The frame loop of the soak runs: every frame goes through the C interface
// while the schedule below keeps changing what a long-running caller
// changes: output resolution, stereo algorithm, camera configuration, caller
// buffers, copies of the context and fresh contexts. Any call that fails
// where it must succeed is counted and printed.
#ifndef STELOX_TESTS_SOAK_SOAKDRIVER_H
#define STELOX_TESTS_SOAK_SOAKDRIVER_H

#include "stelox.h"

#include <string>
#include <vector>

namespace soak {

class Driver {
public:
  // calibration: the text fresh contexts are loaded from. The context is
  // loaded at once; loaded() tells whether that worked.
  explicit Driver(std::string calibration);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  bool loaded() const { return m_context != nullptr; }
  // One frame: the mono pair, and the colour pair when not null (used on
  // every other frame). frame numbers the frame in the whole run and picks
  // the changes made before it.
  void process(long frame, const SteloxMonoStereoPair& mono, const SteloxColorStereoPair* colour);
  long failures() const { return m_failures; }

private:
  bool expectOk(SteloxError code, const char* call, long frame);
  void reload(long frame);
  void toggleBuffers(long frame);

  std::string m_calibration;
  SteloxContext m_context = nullptr;
  bool m_buffersSet = false;
  int m_sourceRows = 0;
  int m_sourceCols = 0;
  // Caller buffers, large enough for any rectified size of the run.
  std::vector<unsigned char> m_rectified, m_edge;
  std::vector<unsigned short> m_disparity;
  std::vector<SteloxColorPixel> m_colour;
  long m_failures = 0;
};

// By this frame every combination of the schedule's changes has occurred
// and the caches are warm: resident memory stays flat from here on, give or
// take the allocator's (and a sanitizer's quarantine's) swings of some tens
// of MiB. A leak shows as a rising floor: the lowest reading of the run's
// second half above the lowest of its settled first half.
constexpr long kSettledFrame = 2000;
constexpr long kAllowedGrowthKiB = 32 * 1024;

class MemoryTrend {
public:
  explicit MemoryTrend(long frames) : m_frames(frames) {}
  // Takes and prints a reading.
  void sample(long frame);
  // The rise of the floor in KiB (0 for runs too short to tell).
  long floorRiseKiB() const;

private:
  long m_frames;
  long m_firstFloor = 0;
  long m_secondFloor = 0;
};

// Resident memory now and at its peak, in KiB.
long residentKiB();
long peakResidentKiB();

}  // namespace soak

#endif
