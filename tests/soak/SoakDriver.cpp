/*
 * Drives one context through the C interface, with the frame number choosing each change. Each
 * frame applies, in order, reloads, context copies, resolution, camera configuration, caller
 * buffers and algorithm, then rectifies, runs stereo and reads the results back. Most calls go
 * through expectOk, which counts and prints failures. m_sourceRows and m_sourceCols hold the size
 * the resolution was last set for, and m_buffersSet tells whether the caller's buffers are
 * attached; reloads, copies and configuration switches reset them. MemoryTrend keeps the lowest
 * resident reading of each half of the settled run.
 */
#include "SoakDriver.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace soak {

namespace {

// Every nth frame the schedule changes one thing; the periods are primes so
// that the changes meet in every combination over a long run.
constexpr long kResolutionPeriod = 7;
constexpr long kBufferPeriod = 11;
constexpr long kAlgorithmPeriod = 13;
constexpr long kCopyPeriod = 41;
constexpr long kConfigurationPeriod = 53;
constexpr long kReloadPeriod = 211;
constexpr long kImage3dPeriod = 17;
// Buffers for rectified images up to this many pixels (a rectified image
// keeps the calibration's aspect and contains the output).
constexpr std::size_t kMaxRectifiedPixels = std::size_t(1600) * 1200;

}  // namespace

Driver::Driver(std::string calibration)
    : m_calibration(std::move(calibration)),
      m_rectified(kMaxRectifiedPixels),
      m_edge(kMaxRectifiedPixels),
      m_disparity(kMaxRectifiedPixels),
      m_colour(kMaxRectifiedPixels)
{
  // Loads the first context at once; if that fails, m_context stays null, loaded() reports false
  // and one failure is counted.
  reload(0);
}

Driver::~Driver()
{
  steloxDestroyContext(m_context);
}

bool Driver::expectOk(SteloxError code, const char* call, long frame)
{
  if (code == SteloxErrorOk)
    return true;
  ++m_failures;
  std::fprintf(stderr, "frame %ld: %s: %s\n", frame, call, steloxErrorToString(code));
  return false;
}

void Driver::reload(long frame)
{
  steloxDestroyContext(m_context);
  m_context = nullptr;
  m_buffersSet = false;
  // A zero source size makes the next process call treat its frame as a new source, so the fresh
  // context gets full resolution and a disparity range again.
  m_sourceRows = m_sourceCols = 0;
  if (!expectOk(steloxGetDefaultContextFromMemory(&m_context, m_calibration.c_str()), "load", frame))
    m_context = nullptr;
}

void Driver::toggleBuffers(long frame)
{
  // m_buffersSet alternates the two branches, so each call after a reset sets the buffers and the
  // next one unsets them.
  if (m_buffersSet) {
    expectOk(steloxUnsetImageBuffer(m_context, SteloxImageTypeRectified, SteloxCameraRight), "unset rectified", frame);
    expectOk(steloxUnsetImageBuffer(m_context, SteloxImageTypeEdge, SteloxCameraLeft), "unset edge", frame);
    expectOk(steloxUnsetImage16Buffer(m_context, SteloxImage16TypeDisparity, SteloxCameraReference), "unset disparity",
             frame);
    expectOk(steloxUnsetColorImageBuffer(m_context, SteloxCameraRight), "unset colour", frame);
  } else {
    expectOk(steloxSetImageBuffer(m_context, m_rectified.data(), SteloxImageTypeRectified, SteloxCameraRight),
             "set rectified", frame);
    expectOk(steloxSetImageBuffer(m_context, m_edge.data(), SteloxImageTypeEdge, SteloxCameraLeft), "set edge", frame);
    expectOk(steloxSetImage16Buffer(m_context, m_disparity.data(), SteloxImage16TypeDisparity, SteloxCameraReference),
             "set disparity", frame);
    expectOk(steloxSetColorImageBuffer(m_context, m_colour.data(), SteloxCameraRight), "set colour", frame);
  }
  m_buffersSet = !m_buffersSet;
}

void Driver::process(long frame, const SteloxMonoStereoPair& mono, const SteloxColorStereoPair* colour)
{
  // Reloads on frames 211, 422 and so on; frame 0 is skipped because the constructor has just
  // loaded.
  if (frame > 0 && frame % kReloadPeriod == 0)
    reload(frame);
  // Without a context, each frame until the next reload counts one failure and does nothing else.
  if (m_context == nullptr) {
    ++m_failures;
    return;
  }
  if (frame % kCopyPeriod == kCopyPeriod - 1) {
    // The copy carries on; the original goes (the copy shares its tables).
    SteloxContext copy = nullptr;
    // Runs on frames 40, 81, 122 and so on; if the copy fails, the original context carries on.
    if (expectOk(steloxCopyContext(m_context, &copy), "copy", frame)) {
      steloxDestroyContext(m_context);
      m_context = copy;
      m_buffersSet = false;  // a copy starts without the caller's buffers
    }
  }
  // A new source size (another camera) starts from the full resolution.
  const bool newSource = mono.right.rows != m_sourceRows || mono.right.cols != m_sourceCols;
  if (newSource || frame % kResolutionPeriod == 0) {
    static const int divisors[] = {1, 2, 4, 2};
    // Example on a 320 x 240 source: frame 7 gives (7 / 7) % 4 = 1, divisor 2, 160 columns and a
    // range of 16; frame 14 gives divisor 4; frame 28 gives divisor 1, 320 columns and a range of
    // 48.
    const int divisor = newSource ? 1 : divisors[(frame / kResolutionPeriod) % 4];
    m_sourceRows = mono.right.rows;
    m_sourceCols = mono.right.cols;
    expectOk(steloxSetResolution(m_context, m_sourceRows / divisor, m_sourceCols / divisor), "resolution", frame);
    const int cols = m_sourceCols / divisor;
    expectOk(steloxSetDisparity(m_context, 0, cols >= 320 ? 48 : 16), "disparity", frame);
  }
  if (frame % kConfigurationPeriod == 0) {
    // Alternates configuration 0 on frames 0, 106, ... and configuration 1 on frames 53, 159, ....
    const auto configuration = static_cast<SteloxCameraConfiguration>((frame / kConfigurationPeriod) % 2);
    const SteloxError switched = steloxSetCameraConfiguration(m_context, configuration);
    // A one-configuration calibration has no wide slot.
    if (switched != SteloxErrorCameraConfigurationNotSet)
      expectOk(switched, "configuration", frame);
    if (switched == SteloxErrorOk) {
      m_buffersSet = false;
      m_sourceRows = m_sourceCols = 0;
      int rows = 0, cols = 0;
      steloxGetResolution(m_context, &rows, &cols);
      // After a switch, the resolution goes back to the full source size, with a range of 16.
      expectOk(steloxSetResolution(m_context, mono.right.rows, mono.right.cols), "resolution", frame);
      expectOk(steloxSetDisparity(m_context, 0, 16), "disparity", frame);
      m_sourceRows = mono.right.rows;
      m_sourceCols = mono.right.cols;
    }
  }
  if (frame % kBufferPeriod == 0)
    toggleBuffers(frame);
  // The OpenCV algorithms on every 13th frame, each in turn.
  const auto algorithm = static_cast<SteloxStereoAlgorithm>(
      frame % kAlgorithmPeriod == kAlgorithmPeriod - 1 ? 1 + (frame / kAlgorithmPeriod) % 4 : 0);
  expectOk(steloxSetStereoAlgorithm(m_context, algorithm), "algorithm", frame);

  const bool useColour = colour != nullptr && frame % 2 == 1;
  SteloxMonoStereoPair monoPair = mono;
  // The rectify calls take non-const pointers, so they get copies and the caller's pairs stay the
  // same for later frames.
  SteloxColorStereoPair colourPair = useColour ? *colour : SteloxColorStereoPair{};
  const SteloxError rectified =
      useColour ? steloxColorRectify(m_context, &colourPair) : steloxRectify(m_context, &monoPair);
  if (!expectOk(rectified, useColour ? "colour rectify" : "rectify", frame))
    return;
  if (!expectOk(steloxStereo(m_context), "stereo", frame))
    return;

  SteloxImage16 disparity{};
  SteloxImage image{};
  if (expectOk(steloxGetImage16(m_context, SteloxImage16TypeDisparity, SteloxCameraReference, &disparity),
               "disparity image", frame)) {
    // Read the whole image as a caller does.
    volatile unsigned sum = 0;
    for (int r = 0; r < disparity.rows; ++r)
      sum = sum + disparity.data[std::size_t(r) * (disparity.rowIncrement / 2) + disparity.cols - 1];
    float x = 0, y = 0, z = 0;
    steloxRCD16ToXYZ(m_context, disparity.rows / 2, disparity.cols / 2, 160, &x, &y, &z);
  }
  expectOk(steloxGetImage(m_context, SteloxImageTypeEdge, SteloxCameraLeft, &image), "edge image", frame);
  expectOk(steloxGetImage(m_context, SteloxImageTypeRectified, SteloxCameraRight, &image), "rectified image", frame);
  if (useColour) {
    SteloxColorImage colourImage{};
    expectOk(steloxGetColorImage(m_context, SteloxColorImageTypeRectified, SteloxCameraRight, &colourImage),
             "colour image", frame);
  }
  // 3D images on frames 0, 17, 34 and so on; destroyed only when creation succeeded.
  if (frame % kImage3dPeriod == 0) {
    SteloxImage3d* points = nullptr;
    if (expectOk(steloxCreateImage3d(m_context, &points), "create 3D image", frame)) {
      expectOk(steloxExtractImage3d(m_context, points), "3D image", frame);
      expectOk(steloxExtractWorldImage3d(m_context, points), "world 3D image", frame);
      steloxDestroyImage3d(&points);
    }
  }
}

void MemoryTrend::sample(long frame)
{
  const long resident = residentKiB();
  std::printf("frame %ld: resident %ld KiB\n", frame, resident);
  // Readings before kSettledFrame are only printed.
  if (frame < kSettledFrame)
    return;
  // With m_frames = 10000, the halves split at 2000 + 4000 = 6000: readings from 2000 to 5999 set
  // the first floor and later ones the second. A floor of 0 means no reading yet.
  long& floor = frame < kSettledFrame + (m_frames - kSettledFrame) / 2 ? m_firstFloor : m_secondFloor;
  if (floor == 0 || resident < floor)
    floor = resident;
}

long MemoryTrend::floorRiseKiB() const
{
  // A half with no reading, as in a run of 2000 frames or fewer, makes the rise 0.
  return m_firstFloor > 0 && m_secondFloor > 0 ? m_secondFloor - m_firstFloor : 0;
}

long residentKiB()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return 0;
}

long peakResidentKiB()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux, ru_maxrss is already in kilobytes.
  return usage.ru_maxrss;
}

}  // namespace soak
