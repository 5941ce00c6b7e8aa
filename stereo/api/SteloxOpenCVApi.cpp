// Stereo algorithm and OpenCV matcher functions of the C interface. OpenCV
// may raise inside any of them: every call is guarded.
#include "api/SteloxApiCall.h"
#include "stelox.h"

using SteloxApi::withGuardedContext;

namespace {

// A guarded getter: reading a matcher's setting may raise inside OpenCV.
template <typename T, typename Read>
SteloxError get(SteloxContext context, T* out, Read read)
{
  // readInto checks the context and the output, then writes *out only after read has returned, so
  // an exception from the matcher leaves *out unchanged and becomes a code.
  return SteloxApi::guard([&] { return SteloxApi::readInto(context, out, read); });
}

// A getter of two values; both outputs are written or neither.
template <typename Read>
SteloxError getPair(SteloxContext context, int* first, int* second, Read read)
{
  // Reads into locals first, so an exception or a null output leaves both caller values untouched.
  return withGuardedContext(context, [&](SteloxMgr& mgr) {
    if (first == nullptr || second == nullptr)
      return SteloxErrorNullBuffer;
    // The locals start at zero in case read leaves one of them unset.
    int a = 0, b = 0;
    read(mgr, a, b);
    *first = a;
    *second = b;
    return SteloxErrorOk;
  });
}

template <typename Write>
SteloxError set(SteloxContext context, Write write)
{
  // Write returns the code itself, so a setter's rejection or an exception each come back as a
  // code.
  return withGuardedContext(context, write);
}

}  // namespace

SteloxError steloxSetStereoAlgorithm(SteloxContext context, SteloxStereoAlgorithm algorithm)
{
  return set(context, [&](SteloxMgr& mgr) {
    // Setting the algorithm cannot report a failure, so this call returns success whenever the
    // context is valid.
    mgr.settings().setStereoAlgorithm(algorithm);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetStereoAlgorithm(SteloxContext context, SteloxStereoAlgorithm* algorithm)
{
  // Like the other getters, reads through a const manager and returns the value through the output
  // pointer.
  return get(context, algorithm, [](const SteloxMgr& mgr) { return mgr.settings().getStereoAlgorithm(); });
}

SteloxError steloxSetOpenCVStereoMaskSize(SteloxContext context, int size)
{
  // The active geometry is passed to the matcher along with the size.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setStereoMaskSize(size, mgr.geometry()); });
}

SteloxError steloxGetOpenCVStereoMaskSize(SteloxContext context, int* size)
{
  return get(context, size, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getStereoMaskSize(); });
}

SteloxError steloxSetOpenCVMinDisparity(SteloxContext context, int minimum)
{
  // The minimum disparity is set on its own; the next calls set the count, the maximum, or a pair
  // of values at once.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setMinDisparity(minimum); });
}

SteloxError steloxGetOpenCVMinDisparity(SteloxContext context, int* minimum)
{
  return get(context, minimum, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getMinDisparity(); });
}

SteloxError steloxSetOpenCVNumDisparities(SteloxContext context, int count)
{
  // The number of disparities sets the width of the matchers' search range.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setNumDisparities(count); });
}

SteloxError steloxGetOpenCVNumDisparities(SteloxContext context, int* count)
{
  return get(context, count, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getNumDisparities(); });
}

SteloxError steloxSetOpenCVMaxDisparity(SteloxContext context, int maximum)
{
  // The maximum is set on its own, apart from the minimum.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setMaxDisparity(maximum); });
}

SteloxError steloxGetOpenCVMaxDisparity(SteloxContext context, int* maximum)
{
  return get(context, maximum, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getMaxDisparity(); });
}

SteloxError steloxSetOpenCVMinMaxDisparities(SteloxContext context, int minimum, int maximum)
{
  // Sets minimum and maximum in one call, with the matcher's code returned as is.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setMinMaxDisparities(minimum, maximum); });
}

SteloxError steloxGetOpenCVMinMaxDisparities(SteloxContext context, int* minimum, int* maximum)
{
  // Both values come back through getPair, so they are written together or not at all.
  return getPair(context, minimum, maximum,
                 [](const SteloxMgr& mgr, int& a, int& b) { mgr.openCvMatchers().getMinMaxDisparities(a, b); });
}

SteloxError steloxSetOpenCVDisparityRange(SteloxContext context, int minimum, int count)
{
  // This pair is a minimum and a count, unlike the minimum and maximum of the call above.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setDisparityRange(minimum, count); });
}

SteloxError steloxGetOpenCVDisparityRange(SteloxContext context, int* minimum, int* count)
{
  // Uses getPair like the min/max getter, so a null for either output writes neither.
  return getPair(context, minimum, count,
                 [](const SteloxMgr& mgr, int& a, int& b) { mgr.openCvMatchers().getDisparityRange(a, b); });
}

SteloxError steloxSetOpenCVSpeckleWindowSize(SteloxContext context, int size)
{
  // The speckle window size is passed to the matchers unchanged.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setSpeckleWindowSize(size); });
}

SteloxError steloxGetOpenCVSpeckleWindowSize(SteloxContext context, int* size)
{
  return get(context, size, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getSpeckleWindowSize(); });
}

SteloxError steloxSetOpenCVSpeckleRange(SteloxContext context, int range)
{
  // The speckle range is passed on unchanged, and the matchers decide whether to accept it.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setSpeckleRange(range); });
}

SteloxError steloxGetOpenCVSpeckleRange(SteloxContext context, int* range)
{
  return get(context, range, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getSpeckleRange(); });
}

SteloxError steloxSetOpenCVDisp12MaxDiff(SteloxContext context, int difference)
{
  // Stores the largest allowed left-right disparity difference in the matchers.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setDisp12MaxDiff(difference); });
}

SteloxError steloxGetOpenCVDisp12MaxDiff(SteloxContext context, int* difference)
{
  return get(context, difference, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getDisp12MaxDiff(); });
}

SteloxError steloxSetOpenCVBMPreFilterType(SteloxContext context, int type)
{
  // The block-matching prefilter type is passed through as a plain int.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setBMPreFilterType(type); });
}

SteloxError steloxGetOpenCVBMPreFilterType(SteloxContext context, int* type)
{
  return get(context, type, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getBMPreFilterType(); });
}

SteloxError steloxSetOpenCVBMPreFilterSize(SteloxContext context, int size)
{
  // Like the mask size, the prefilter size is set together with the active geometry.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setBMPreFilterSize(size, mgr.geometry()); });
}

SteloxError steloxGetOpenCVBMPreFilterSize(SteloxContext context, int* size)
{
  return get(context, size, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getBMPreFilterSize(); });
}

SteloxError steloxSetOpenCVPreFilterCap(SteloxContext context, int cap)
{
  // The prefilter cap goes to the matchers through the same guarded path as every setter.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setPreFilterCap(cap); });
}

SteloxError steloxGetOpenCVPreFilterCap(SteloxContext context, int* cap)
{
  return get(context, cap, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getPreFilterCap(); });
}

SteloxError steloxSetOpenCVBMTextureThreshold(SteloxContext context, int threshold)
{
  // The block-matching texture threshold is passed to the matchers unchanged.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setBMTextureThreshold(threshold); });
}

SteloxError steloxGetOpenCVBMTextureThreshold(SteloxContext context, int* threshold)
{
  return get(context, threshold, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getBMTextureThreshold(); });
}

SteloxError steloxSetOpenCVUniquenessRatio(SteloxContext context, int ratio)
{
  // The uniqueness ratio is passed to the matchers unchanged.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setUniquenessRatio(ratio); });
}

SteloxError steloxGetOpenCVUniquenessRatio(SteloxContext context, int* ratio)
{
  return get(context, ratio, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getUniquenessRatio(); });
}

SteloxError steloxSetOpenCVSGBMP1(SteloxContext context, int p1)
{
  // P1 and P2 are set by separate calls, each returning the matchers' own code.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setSGBMP1(p1); });
}

SteloxError steloxGetOpenCVSGBMP1(SteloxContext context, int* p1)
{
  return get(context, p1, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getSGBMP1(); });
}

SteloxError steloxSetOpenCVSGBMP2(SteloxContext context, int p2)
{
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setSGBMP2(p2); });
}

SteloxError steloxGetOpenCVSGBMP2(SteloxContext context, int* p2)
{
  return get(context, p2, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getSGBMP2(); });
}

SteloxError steloxSetOpenCVSGBMMode(SteloxContext context, int mode)
{
  // The SGBM mode is passed through as a plain int.
  return set(context, [&](SteloxMgr& mgr) { return mgr.openCvMatchers().setSGBMMode(mode); });
}

SteloxError steloxGetOpenCVSGBMMode(SteloxContext context, int* mode)
{
  // Reading the mode is guarded like every getter in this file.
  return get(context, mode, [](const SteloxMgr& mgr) { return mgr.openCvMatchers().getSGBMMode(); });
}
