/*
 * Runs the stereo engine's built-in matchers: process() picks the block matcher, the semi-global
 * matcher or the OpenCV path from stereo.stereoAlgorithm. The block matcher splits the output rows
 * into one band per worker and matches each band on the shared pool with its own lent scratch and
 * result slot. The semi-global matcher splits rows by image height, so the split does not depend
 * on the worker count. Both paths then run surface validation through the segmentation context.
 * m_bands, m_bandResults and m_bandScratch are sized to the worker count and reused by every run,
 * and setMaxNumThreads() resizes them together with the pool.
 */
#include "match/StereoProcessMgr.h"

#include "match/CorrelationCore.h"
#include "match/semiglobal/SemiGlobalBand.h"

#include <algorithm>
#include <thread>

namespace {

unsigned hardwareThreads()
{
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency() may report 0 when the count is unknown, so at least one worker is
  // assumed.
  return n == 0 ? 1 : n;
}

}  // namespace

unsigned StereoProcessMgr::m_sMaxNumThreads = hardwareThreads();
unsigned StereoProcessMgr::m_sDefaultNumThreads = 4;

// m_pool and the per-band vectors are built from m_numThreads, and m_semiGlobal from m_cpu, so
// this relies on those members being declared after the ones they read. For example, 16 hardware
// threads with a default of 4 gives 4 workers, while 2 hardware threads give 2.
StereoProcessMgr::StereoProcessMgr()
    : m_numThreads(std::min(m_sMaxNumThreads, m_sDefaultNumThreads)),
      m_pool(m_numThreads),
      m_bandResults(m_numThreads, SteloxErrorOk),
      m_bandScratch(m_numThreads),
      m_cpu(SimdDetector().higher_instruction_set()),
      m_semiGlobal(semiGlobalKernelsFor(m_cpu))
{}

StereoProcessMgr::~StereoProcessMgr() = default;

SteloxError StereoProcessMgr::process(const Image<unsigned char>* images, Image<unsigned short>& disparity,
                                      Image<unsigned int>& surfaceMap, const SteloxROI& region,
                                      const Stelox::PreprocessParameters& preprocess,
                                      const Stelox::StereoParameters& stereo)
{
  // Algorithm 0 is the built-in path, 1 to 4 go to OpenCV, and any other value is refused.
  if (stereo.stereoAlgorithm == 0)
    return SteloxBM(images, disparity, surfaceMap, region, preprocess, stereo);
  if (stereo.stereoAlgorithm >= 1 && stereo.stereoAlgorithm <= 4)
    return OCVStereo(images, disparity, region, preprocess, stereo);
  return SteloxErrorUnsupportedStereoAlgorithm;
}

void StereoProcessMgr::determineRois(const SteloxROI& region, std::vector<SteloxROI>& bands) const
{
  bands.clear();
  const int rows = region.rows;
  if (rows <= 0)
    return;
  // There are never more bands than rows, so each band gets at least one row. For example, 10 rows
  // and 4 workers give a height of 2 and bands starting at rows 0, 2, 4 and 6, where the last one
  // takes the remaining 4 rows.
  const int count = std::min(rows, static_cast<int>(m_numThreads));
  const int height = std::max(rows / count, 1);
  for (int i = 0; i < count; ++i) {
    SteloxROI band;
    band.row = i * height;
    band.col = region.col;
    band.rows = i == count - 1 ? rows - (count - 1) * height : height;
    band.cols = region.cols;
    bands.push_back(band);
  }
}

SteloxError StereoProcessMgr::SteloxBM(const Image<unsigned char>* images, Image<unsigned short>& disparity,
                                       Image<unsigned int>& surfaceMap, const SteloxROI& region,
                                       const Stelox::PreprocessParameters& preprocess,
                                       const Stelox::StereoParameters& stereo)
{
  if (stereo.costAggregation == SteloxCostAggregationSemiGlobal) {
    // Configurations above 1 are refused only when there is something to match, so an empty region
    // still succeeds.
    if (region.rows > 0 && stereo.cameraConfiguration > 1)
      return SteloxErrorInvalidCameraConfiguration;
    const SteloxError result = semiGlobalBM(images, disparity, region, preprocess, stereo);
    if (result != SteloxErrorOk)
      return result;
    if (stereo.surfaceValidation)
      validateSurfaces(disparity, surfaceMap, preprocess, stereo);
    return SteloxErrorOk;
  }
  determineRois(region, m_bands);
  m_bandCount = m_bands.size();
  if (!m_bands.empty() && stereo.cameraConfiguration > 1)
    return SteloxErrorInvalidCameraConfiguration;
  // Every band finishes before the first failure is raised, so no band still
  // writes into the disparity image when the caller sees the exception.
  m_pool.forEach(static_cast<unsigned>(m_bands.size()), [&](unsigned i) {
    // Each index has its own scratch and result slot, so no two tasks share work memory whichever
    // thread runs them.
    const CoreScratch::Lend scratch(m_bandScratch[i]);
    m_bandResults[i] = fastStereoROI(images, disparity, region, m_bands[i], preprocess, stereo);
  });
  SteloxError result = SteloxErrorOk;
  // When several bands fail, the error of the highest-numbered failing band is returned.
  for (size_t i = 0; i < m_bands.size(); ++i)
    if (m_bandResults[i] != SteloxErrorOk)
      result = m_bandResults[i];
  if (result != SteloxErrorOk)
    return result;

  if (stereo.surfaceValidation)
    validateSurfaces(disparity, surfaceMap, preprocess, stereo);
  return SteloxErrorOk;
}

SteloxError StereoProcessMgr::fastStereoROI(const Image<unsigned char>* images, Image<unsigned short> disparity,
                                            const SteloxROI& fullRegion, const SteloxROI& band,
                                            Stelox::PreprocessParameters preprocess, Stelox::StereoParameters stereo)
{
  const int m = stereo.stereoMaskSize;
  const int e = preprocess.edgeCorrelation ? preprocess.edgeMaskSize : 0;
  // The margin is half of each mask. For example, a 7-pixel window with a 3-pixel edge mask gives
  // 3 + 1 = 4 rows and columns that cannot be matched on each side.
  const int margin = e / 2 + m / 2;
  const int d0 = stereo.minimumDisparity;
  const int rows = fullRegion.rows, cols = fullRegion.cols;
  // A region outside the images (or a negative first disparity, which would
  // look left of the second image) leaves nothing that can be matched.
  const bool inside = rows <= images[0].nRows() && cols <= images[0].nCols() && rows <= images[1].nRows() &&
                      cols <= images[1].nCols() && rows <= disparity.nRows() && cols <= disparity.nCols() && m >= 1 &&
                      d0 >= 0;
  const int start = std::max(margin, band.row);
  const int end = std::min(rows - margin, band.rows + start);
  const int cstart = std::max(margin, band.col);
  // The right edge also loses d0 columns, because the second image is read d0 columns further to
  // the right.
  const int cend = std::min(cols - d0 - margin, band.cols + cstart);
  if (!inside || start >= end || cstart >= cend)
    return SteloxErrorInvalidStereoRoi;
  // A band whose start was raised to the margin reaches into the next band.
  // The later band writes those rows (same values); writing them here too
  // would race with it, so each band stops where the next one begins.
  const int last = std::min(end, band.row + band.rows);
  // For example, a band covering rows 0 and 1 with a margin of 4 gets start 4 but last 2, so it
  // writes nothing and reports success.
  if (start >= last)
    return SteloxErrorOk;

  Image<unsigned short> out = disparity.region(start, cstart, last - start, cend - cstart);
  // The reference view starts m/2 above and left of the first output pixel and is m-1 larger in
  // each direction, so every window fits inside it.
  const Image<unsigned char> reference =
      images[0].region(start - m / 2, cstart - m / 2, (last - start) + m - 1, (cend - cstart) + m - 1);
  const int secondRow = start - m / 2, secondCol = cstart + d0 - m / 2;
  const Image<unsigned char> second =
      images[1].region(secondRow, secondCol, images[1].nRows() - secondRow, std::max(images[1].nCols() - secondCol, 0));
  // The range is inclusive: minimum 0 and maximum 63 search 64 disparities.
  const unsigned count = static_cast<unsigned>(stereo.maximumDisparity - stereo.minimumDisparity + 1);
  twofast_subpix_stereo(out, reference, second, static_cast<unsigned>(d0), count, static_cast<unsigned>(m), m_cpu,
                        stereo.textureValidation ? stereo.textureThreshold : 0.0, stereo.textureMapping,
                        stereo.backForthValidation, stereo.backForthMapping, stereo.subpixelMapping,
                        UniquenessSettings{stereo.uniqueValidation, stereo.uniqueThreshold, stereo.uniqueMapping});
  return SteloxErrorOk;
}

void StereoProcessMgr::determineSemiGlobalBands(int firstRow, int lastRow, std::vector<SteloxROI>& bands) const
{
  // Two bands from 128 rows and four from 512 keep two or four workers busy
  // while the warm-up rows stay a small share of a band.
  bands.clear();
  const int rows = lastRow - firstRow;
  if (rows <= 0)
    return;
  // Splitting at rows*i/count, computed in 64 bits so the product cannot overflow, spreads the
  // remainder across the bands. For example, 300 rows from row 5 give two bands of 150 rows,
  // starting at 5 and 155.
  const int count = rows >= 512 ? 4 : rows >= 128 ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    SteloxROI band;
    band.row = firstRow + static_cast<int>(static_cast<long long>(rows) * i / count);
    band.rows = firstRow + static_cast<int>(static_cast<long long>(rows) * (i + 1) / count) - band.row;
    // The columns are left at 0 here; semiGlobalBM takes the column range from the region instead.
    band.col = 0;
    band.cols = 0;
    bands.push_back(band);
  }
}

SteloxError StereoProcessMgr::semiGlobalBM(const Image<unsigned char>* images, Image<unsigned short>& disparity,
                                           const SteloxROI& region, const Stelox::PreprocessParameters& preprocess,
                                           const Stelox::StereoParameters& stereo)
{
  const int e = preprocess.edgeCorrelation ? preprocess.edgeMaskSize : 0;
  const int margin = semiGlobalMargin(e, stereo);
  const int d0 = stereo.minimumDisparity;
  const int rows = region.rows, cols = region.cols;
  const bool inside = rows <= images[0].nRows() && cols <= images[0].nCols() && rows <= images[1].nRows() &&
                      cols <= images[1].nCols() && rows <= disparity.nRows() && cols <= disparity.nCols() && d0 >= 0 &&
                      region.row == 0;
  const int firstRow = margin, lastRow = rows - margin;
  const int firstCol = std::max(margin, region.col);
  const int lastCol = std::min(cols - d0 - margin, region.col + region.cols);
  // The count is reset before the checks so that a refused run reports no bands.
  m_bandCount = 0;
  if (!inside || firstRow >= lastRow || firstCol >= lastCol)
    return SteloxErrorInvalidStereoRoi;
  // Unlike the block matcher, this count is max - min without the +1, and it must be at least 1.
  const int disparities = stereo.maximumDisparity - stereo.minimumDisparity;
  if (disparities < 1 || semiGlobalBandBytes(lastCol - firstCol, disparities, m_semiGlobal) > kSemiGlobalMaxBandBytes)
    return SteloxErrorInvalidNumberOfDisparities;

  determineSemiGlobalBands(firstRow, lastRow, m_bands);
  m_bandCount = m_bands.size();
  if (m_bandScratch.size() < m_bands.size())
    m_bandScratch.resize(m_bands.size());
  const cpu_extension_t searches = rowSearchLevel(m_cpu);
  // AVX-512 kernels are used only when both the engine's level and the process level reach
  // AVX512BW.
  const bool avx512 = m_cpu >= CPU_EXTENSION_AVX512BW && SimdDetector::processLevel() >= CPU_EXTENSION_AVX512BW;
  m_pool.forEach(static_cast<unsigned>(m_bands.size()), [&](unsigned i) {
    SemiGlobalBand band;
    band.reference = &images[0];
    band.second = &images[1];
    band.disparity = &disparity;
    band.firstRow = m_bands[i].row;
    band.lastRow = m_bands[i].row + m_bands[i].rows;
    // Paths start up to 24 rows above the band but never above the first processed row. For
    // example, a band starting at row 155 warms up from row 131.
    band.warmUpRow = std::max(firstRow, band.firstRow - kSemiGlobalWarmUpRows);
    band.firstCol = firstCol;
    band.count = lastCol - firstCol;
    matchSemiGlobalBand(band, stereo, m_semiGlobal, searches, avx512, m_bandScratch[i]);
  });
  return SteloxErrorOk;
}

void StereoProcessMgr::validateSurfaces(Image<unsigned short>& disparity, Image<unsigned int>& surfaceMap,
                                        const Stelox::PreprocessParameters& preprocess,
                                        const Stelox::StereoParameters& stereo)
{
  if (surfaceMap.nRows() != disparity.nRows() || surfaceMap.nCols() != disparity.nCols())
    surfaceMap = Image<unsigned int>(disparity.nRows(), disparity.nCols());
  // The mapping value is stored offset by 256, so a mapping of 256 gives code 0.
  const unsigned short code = static_cast<unsigned short>(stereo.surfaceMapping - 256);
  const unsigned border = static_cast<unsigned>(stereo.stereoMaskSize / 2 + preprocess.edgeMaskSize / 2);
  // The marked pixels are those of a one-band run; a lone worker takes one
  // band, since joining bands only pays when they run side by side.
  const unsigned bands = m_numThreads > 1 ? m_numThreads * kSurfaceBandsPerWorker : 1;
  m_segmentation.SegmentIntoRegions(disparity, surfaceMap, stereo.surfaceDifference,
                                    static_cast<unsigned>(std::max(stereo.surfaceSize, 0)), code, border, m_pool,
                                    bands);
}

SteloxError StereoProcessMgr::setMaxNumThreads(unsigned n)
{
  if (n == 0 || n > m_sMaxNumThreads)
    return SteloxErrorInvalidSetting;
  m_pool.resize(n);
  // The worker count is read back from the pool, so the per-band vectors match the pool's actual
  // size.
  m_numThreads = m_pool.size();
  m_bandResults.resize(m_numThreads, SteloxErrorOk);
  m_bandScratch.resize(m_numThreads);
  return SteloxErrorOk;
}
