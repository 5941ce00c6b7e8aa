// The OpenCV matchers of a stereo context and their settings.
#include "context/OpenCvMatchers.h"

#include "context/ContextGeometry.h"
#include "context/ContextSettings.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <climits>
#include <iostream>

namespace {

// Warnings are single lines, flushed at once so that they interleave
// correctly with the caller's own output.
void warn(const char* text)
{
  std::cerr << text << std::endl;
}

const char* const kMaskWarning = "OpenCV masks should be odd values in the range 5..255 and smaller than the picture!";
const char* const kRangeMultipleWarning =
    "[Stelox - Warning] OpenCV accepts only disparity ranges that are multiple of 16!";

bool isPositiveMultipleOf16(int count)
{
  // The lower bound refuses zero and negative counts such as -16, whose remainder is also 0.
  return count >= 16 && count % 16 == 0;
}

// The minimum takes any value, so minimum + count may lie beyond an int.
int saturatedSum(int a, int b)
{
  const long long sum = static_cast<long long>(a) + b;
  // For a = INT_MAX - 8 and b = 16, the 64-bit sum exceeds INT_MAX and is clamped to INT_MAX
  // instead of wrapping negative.
  return static_cast<int>(std::min<long long>(std::max<long long>(sum, INT_MIN), INT_MAX));
}

}  // namespace

// The number of disparities covers the context's range, rounded up to the
// multiple of 16 that OpenCV requires.
OpenCvMatchers::OpenCvMatchers(const ContextSettings& settings)
{
  const int range = settings.getMaxDisparity() - settings.getMinDisparity();
  // A range of 40 (minimum 0, maximum 40) gives (40 + 15) / 16 * 16 = 48. Any range up to 16,
  // including negative ones, gives 16.
  const int count = range <= 16 ? 16 : (range + 15) / 16 * 16;
  const int mask = settings.getStereoMask();
  // Adding 0.5 before truncation rounds non-negative differences to the nearest integer: 2.5 gives
  // 3, 2.4 gives 2.
  const int speckleRange = static_cast<int>(settings.getSurfaceValidationDifference() + 0.5);

  const cv::Ptr<cv::StereoBM> blockMatcher = cv::StereoBM::create(count, mask);
  // The minimum starts at 1 here and in the semi-global matcher below (its first argument); the
  // settings' minimum enters only through the count.
  blockMatcher->setMinDisparity(1);
  // The threshold is scaled by 16 and truncated, so 0.5 becomes 8 and 0.06 becomes 0.
  blockMatcher->setTextureThreshold(static_cast<int>(16.0 * settings.getTextureValidationThreshold()));
  blockMatcher->setPreFilterCap(31);
  blockMatcher->setPreFilterSize(settings.getEdgeMask());
  blockMatcher->setUniquenessRatio(10);
  blockMatcher->setSpeckleWindowSize(settings.getSurfaceValidationSize());
  blockMatcher->setSpeckleRange(speckleRange);
  blockMatcher->setDisp12MaxDiff(1);
  m_blockMatcher = blockMatcher;

  // The arguments in OpenCV's order are: minimum 1, the count, block size mask, P1 = 8·mask², P2 =
  // 32·mask², left-right difference 1, prefilter cap 31, uniqueness 10, then the speckle window
  // and range. With mask 5, P1 = 200 and P2 = 800.
  m_semiGlobalMatcher =
      cv::StereoSGBM::create(1, count, mask, 8 * mask * mask, 32 * mask * mask, 1, 31, 10,
                             settings.getSurfaceValidationSize(), speckleRange, cv::StereoSGBM::MODE_SGBM);
}

OpenCvMatchers::OpenCvMatchers(const OpenCvMatchers& other)
{
  // Every parameter is read back from the source's matchers and new matchers are created, so the
  // two contexts never share a matcher object.
  const cv::StereoBM& bm = *other.m_blockMatcher;
  const cv::Ptr<cv::StereoBM> blockMatcher = cv::StereoBM::create(bm.getNumDisparities(), bm.getBlockSize());
  blockMatcher->setMinDisparity(bm.getMinDisparity());
  blockMatcher->setTextureThreshold(bm.getTextureThreshold());
  blockMatcher->setPreFilterType(bm.getPreFilterType());
  blockMatcher->setPreFilterCap(bm.getPreFilterCap());
  blockMatcher->setPreFilterSize(bm.getPreFilterSize());
  blockMatcher->setUniquenessRatio(bm.getUniquenessRatio());
  blockMatcher->setSpeckleWindowSize(bm.getSpeckleWindowSize());
  blockMatcher->setSpeckleRange(bm.getSpeckleRange());
  blockMatcher->setDisp12MaxDiff(bm.getDisp12MaxDiff());
  m_blockMatcher = blockMatcher;

  const cv::StereoSGBM& sgbm = *other.m_semiGlobalMatcher;
  // The semi-global matcher is rebuilt through its factory with the source's values in the
  // factory's argument order.
  m_semiGlobalMatcher =
      cv::StereoSGBM::create(sgbm.getMinDisparity(), sgbm.getNumDisparities(), sgbm.getBlockSize(), sgbm.getP1(),
                             sgbm.getP2(), sgbm.getDisp12MaxDiff(), sgbm.getPreFilterCap(), sgbm.getUniquenessRatio(),
                             sgbm.getSpeckleWindowSize(), sgbm.getSpeckleRange(), sgbm.getMode());
}

std::shared_ptr<cv::StereoMatcher> OpenCvMatchers::matcherFor(SteloxStereoAlgorithm algorithm) const
{
  // Mirrored and plain variants of an algorithm share one matcher, so a setting changed for one
  // applies to the other.
  switch (algorithm) {
  case SteloxStereoAlgorithmBlockMatchingMirrored:
  case SteloxStereoAlgorithmBlockMatching:
    return m_blockMatcher;
  case SteloxStereoAlgorithmSemiGlobalMirrored:
  case SteloxStereoAlgorithmSemiGlobal:
    return m_semiGlobalMatcher;
  default:
    return nullptr;
  }
}

// The mask must fit the output image; a fresh context has no output yet and
// refuses every size.
bool OpenCvMatchers::acceptsMask(int size, const ContextGeometry& geometry)
{
  // With an output of 480x640, 7 is accepted, while 4 (even) and 257 (above 255) are refused. An
  // output with 0 rows refuses 5 and above, hence every size.
  return size >= 5 && size <= 255 && size % 2 == 1 && size < geometry.outputRows() && size < geometry.outputCols();
}

SteloxError OpenCvMatchers::setStereoMaskSize(int size, const ContextGeometry& geometry)
{
  if (!acceptsMask(size, geometry)) {
    warn(kMaskWarning);
    return SteloxErrorInvalidSetting;
  }
  // Only the block size changes; the semi-global P1 and P2 keep the values computed from the mask
  // at construction.
  m_blockMatcher->setBlockSize(size);
  m_semiGlobalMatcher->setBlockSize(size);
  return SteloxErrorOk;
}

int OpenCvMatchers::getStereoMaskSize() const
{
  // The block matcher stands for both, since this setter always gives them the same size.
  return m_blockMatcher->getBlockSize();
}

// OpenCV takes any minimum today; should a version refuse one, its message is
// reported on the standard output.
SteloxError OpenCvMatchers::setMinDisparity(int minimum)
{
  try {
    m_blockMatcher->setMinDisparity(minimum);
    m_semiGlobalMatcher->setMinDisparity(minimum);
  } catch (const cv::Exception& exception) {
    std::cout << "OCV exception caught while trying to set minimum disparity: " << exception.what() << std::endl;
    return SteloxErrorUnknown;
  }
  return SteloxErrorOk;
}

int OpenCvMatchers::getMinDisparity() const
{
  return m_blockMatcher->getMinDisparity();
}

SteloxError OpenCvMatchers::setNumDisparities(int count)
{
  // 48 passes; 40 (not a multiple), 0 and -16 are refused with a warning and the matchers keep
  // their count.
  if (!isPositiveMultipleOf16(count)) {
    warn("[Stelox - Warning] OpenCV accepts only disparity ranges that are positive multiples of 16!");
    return SteloxErrorInvalidSetting;
  }
  m_blockMatcher->setNumDisparities(count);
  m_semiGlobalMatcher->setNumDisparities(count);
  return SteloxErrorOk;
}

int OpenCvMatchers::getNumDisparities() const
{
  return m_blockMatcher->getNumDisparities();
}

// The difference is taken in 64 bits so that extreme arguments cannot wrap
// into an accepted range.
SteloxError OpenCvMatchers::setMaxDisparity(int maximum)
{
  const int minimum = getMinDisparity();
  // Starting from the constructor's minimum of 1, a maximum of 65 gives range 64 and is accepted,
  // while a maximum of 60 gives 59 and is refused.
  const long long range = static_cast<long long>(maximum) - minimum;
  // A maximum equal to the minimum gives range 0 and is reported as SteloxErrorInvalidRequest, not
  // as a bad multiple.
  if (range <= 0) {
    warn("[Stelox - Warning] Provided a max dispatiy smaller than the current minimum!");
    return SteloxErrorInvalidRequest;
  }
  // With 64-bit arithmetic, INT_MAX minus INT_MIN is about 2^32 and lands here instead of wrapping
  // to a small int.
  if (range % 16 != 0 || range > INT_MAX) {
    warn(kRangeMultipleWarning);
    std::cerr << "\tCurrent minimum: " << minimum << "; Provided Maximum disparity: " << maximum
              << "; Disparity Range: " << range << std::endl;
    return SteloxErrorInvalidSetting;
  }
  return setNumDisparities(static_cast<int>(range));
}

int OpenCvMatchers::getMaxDisparity() const
{
  // With minimum 1 and count 48, the maximum is 49, which matches what setMaxDisparity(49) stored.
  return saturatedSum(getMinDisparity(), getNumDisparities());
}

SteloxError OpenCvMatchers::setMinMaxDisparities(int minimum, int maximum)
{
  const long long range = static_cast<long long>(maximum) - minimum;
  if (range <= 0) {
    warn("[Stelox - Warning] Provided a max dispatiy smaller than min disparity!");
    return SteloxErrorInvalidRequest;
  }
  if (range % 16 != 0 || range > INT_MAX) {
    warn(kRangeMultipleWarning);
    std::cerr << "\tDisparity Range: " << range << std::endl;
    return SteloxErrorInvalidSetting;
  }
  // The range is passed on as a count, so the minimum and count are set together under
  // setDisparityRange's ordering.
  return setDisparityRange(minimum, static_cast<int>(range));
}

void OpenCvMatchers::getMinMaxDisparities(int& minimum, int& maximum) const
{
  minimum = getMinDisparity();
  maximum = saturatedSum(minimum, getNumDisparities());
}

// The count is checked before the minimum is set, so a refused count leaves
// both as they were.
SteloxError OpenCvMatchers::setDisparityRange(int minimum, int count)
{
  // Going through setNumDisparities gives a bad count its usual warning and
  // SteloxErrorInvalidSetting without touching the minimum.
  if (!isPositiveMultipleOf16(count))
    return setNumDisparities(count);
  // A refused minimum returns before the count is set, so the count keeps its old value.
  if (const SteloxError result = setMinDisparity(minimum))
    return result;
  return setNumDisparities(count);
}

void OpenCvMatchers::getDisparityRange(int& minimum, int& count) const
{
  minimum = getMinDisparity();
  count = getNumDisparities();
}

SteloxError OpenCvMatchers::setSpeckleWindowSize(int size)
{
  // No range check is made here; the value goes to both matchers as given.
  m_blockMatcher->setSpeckleWindowSize(size);
  m_semiGlobalMatcher->setSpeckleWindowSize(size);
  return SteloxErrorOk;
}

int OpenCvMatchers::getSpeckleWindowSize() const
{
  return m_blockMatcher->getSpeckleWindowSize();
}

SteloxError OpenCvMatchers::setSpeckleRange(int range)
{
  m_blockMatcher->setSpeckleRange(range);
  m_semiGlobalMatcher->setSpeckleRange(range);
  return SteloxErrorOk;
}

int OpenCvMatchers::getSpeckleRange() const
{
  return m_blockMatcher->getSpeckleRange();
}

SteloxError OpenCvMatchers::setDisp12MaxDiff(int difference)
{
  m_blockMatcher->setDisp12MaxDiff(difference);
  m_semiGlobalMatcher->setDisp12MaxDiff(difference);
  return SteloxErrorOk;
}

int OpenCvMatchers::getDisp12MaxDiff() const
{
  return m_blockMatcher->getDisp12MaxDiff();
}

SteloxError OpenCvMatchers::setBMPreFilterType(int type)
{
  // A negative type is taken as no change: the prefilter stays as it is and SteloxErrorOk is
  // returned.
  if (type < 0)
    return SteloxErrorOk;
  if (type > 1) {
    warn("[Stelox - Warning] OCV only accepts either XSOBEL or NORMALIZED_RESPONSE prefilters!");
    return SteloxErrorInvalidRequest;
  }
  m_blockMatcher->setPreFilterType(type == 0 ? cv::StereoBM::PREFILTER_XSOBEL
                                             : cv::StereoBM::PREFILTER_NORMALIZED_RESPONSE);
  return SteloxErrorOk;
}

int OpenCvMatchers::getBMPreFilterType() const
{
  switch (m_blockMatcher->getPreFilterType()) {
  case cv::StereoBM::PREFILTER_XSOBEL:
    return 0;
  case cv::StereoBM::PREFILTER_NORMALIZED_RESPONSE:
    return 1;
  default:
    warn(
        "[Stelox - Warning] OpenCV might have implemented a new version of the library, returning a new "
        "prefilter!");
    // Any prefilter type outside the two known ones is reported as 2 after a warning.
    return 2;
  }
}

SteloxError OpenCvMatchers::setBMPreFilterSize(int size, const ContextGeometry& geometry)
{
  if (!acceptsMask(size, geometry)) {
    warn(kMaskWarning);
    return SteloxErrorInvalidSetting;
  }
  // Only the block matcher has a prefilter size; the semi-global matcher is left alone.
  m_blockMatcher->setPreFilterSize(size);
  return SteloxErrorOk;
}

int OpenCvMatchers::getBMPreFilterSize() const
{
  return m_blockMatcher->getPreFilterSize();
}

SteloxError OpenCvMatchers::setPreFilterCap(int cap)
{
  // The bounds are inclusive, so 1 and 63 pass while 0 and 64 are refused.
  if (cap < 1 || cap > 63) {
    warn("[Stelox - Warning] Prefiltercap must be in the range 1..63!");
    return SteloxErrorInvalidSetting;
  }
  m_blockMatcher->setPreFilterCap(cap);
  m_semiGlobalMatcher->setPreFilterCap(cap);
  return SteloxErrorOk;
}

int OpenCvMatchers::getPreFilterCap() const
{
  return m_blockMatcher->getPreFilterCap();
}

SteloxError OpenCvMatchers::setBMTextureThreshold(int threshold)
{
  // Zero is accepted; only negative thresholds are refused.
  if (threshold < 0) {
    warn("[Stelox - Warning] Texture must be a non-negative value!");
    return SteloxErrorInvalidSetting;
  }
  m_blockMatcher->setTextureThreshold(threshold);
  return SteloxErrorOk;
}

int OpenCvMatchers::getBMTextureThreshold() const
{
  return m_blockMatcher->getTextureThreshold();
}

SteloxError OpenCvMatchers::setUniquenessRatio(int ratio)
{
  if (ratio < 0) {
    warn("[Stelox - Warning] Uniqueness ration must be a povitive integer!");
    return SteloxErrorInvalidSetting;
  }
  m_blockMatcher->setUniquenessRatio(ratio);
  m_semiGlobalMatcher->setUniquenessRatio(ratio);
  return SteloxErrorOk;
}

int OpenCvMatchers::getUniquenessRatio() const
{
  return m_blockMatcher->getUniquenessRatio();
}

// OpenCV itself raises P2 to P1 + 1 when it computes; the value is stored as
// given.
SteloxError OpenCvMatchers::setSGBMP1(int p1)
{
  // The value is stored and SteloxErrorOk returned even when the warning fires, for example P1 800
  // against P2 800.
  if (p1 >= m_semiGlobalMatcher->getP2())
    warn(
        "[Stelox - Warning] Setting a P1 greater or equal than P2 will result in P2 equal to P1+1 during "
        "stereo computation.");
  m_semiGlobalMatcher->setP1(p1);
  return SteloxErrorOk;
}

int OpenCvMatchers::getSGBMP1() const
{
  return m_semiGlobalMatcher->getP1();
}

SteloxError OpenCvMatchers::setSGBMP2(int p2)
{
  // As with P1, a P2 at or below P1 only warns and is still stored.
  if (m_semiGlobalMatcher->getP1() >= p2)
    warn(
        "[Stelox - Warning] Setting a P2 smaller or equal than P1 will result in P2 equal to P1+1 during "
        "stereo computation.");
  m_semiGlobalMatcher->setP2(p2);
  return SteloxErrorOk;
}

int OpenCvMatchers::getSGBMP2() const
{
  return m_semiGlobalMatcher->getP2();
}

// The three modes are numbered as OpenCV numbers them.
SteloxError OpenCvMatchers::setSGBMMode(int mode)
{
  // A negative mode is taken as no change and reported as success.
  if (mode < 0)
    return SteloxErrorOk;
  if (mode > 2) {
    warn(
        "[Stelox - Warning] OCV only accepts Standard SGBM, Double-pass SGBM (i.e. HH) and Three-way SGBM "
        "modes!");
    return SteloxErrorInvalidRequest;
  }
  m_semiGlobalMatcher->setMode(mode);
  return SteloxErrorOk;
}

int OpenCvMatchers::getSGBMMode() const
{
  const int mode = m_semiGlobalMatcher->getMode();
  switch (mode) {
  case cv::StereoSGBM::MODE_SGBM:
  case cv::StereoSGBM::MODE_HH:
  case cv::StereoSGBM::MODE_SGBM_3WAY:
    return mode;
  default:
    warn("[Stelox - Warning] OCV might have implemented a yet-non-supported mode.");
    // Any mode other than the three known ones is reported as 3 after a warning.
    return 3;
  }
}
