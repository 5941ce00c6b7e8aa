// The row pass of each register kernel set and the set-up the passes share;
// compiled for the baseline.
#include "match/rowpass/RowPass.h"

#include <algorithm>

RowPassFunction rowPassOf(DiffKernelSet kernels)
{
  switch (kernels) {
  case DiffKernelSet::Avx512Rows:
    return &matchBandRowPassAvx512;
  case DiffKernelSet::Avx2Rows:
    return &matchBandRowPassAvx2;
  case DiffKernelSet::AvxRows:
    return &matchBandRowPassAvx;
  case DiffKernelSet::Sse41Rows:
    return &matchBandRowPassSse41;
  case DiffKernelSet::Sse2Rows:
    return &matchBandRowPassSse2;
  default:
    return nullptr;
  }
}

RowPassStart rowPassStart(const RowPassBand& band)
{
  const BandSetup& setup = band.setup;
  RowPassStart start;
  // Back-and-forth runs only when the setup asks for it and at least one offset takes part in the
  // inverse search.
  start.backForth = setup.backForth && band.inverseOffsets > 0;
  start.positions = static_cast<size_t>(setup.count) + setup.n + 2 * 32;
  start.fullPixels = setup.count;
  // fullPixels is the smallest per-offset limit: with count 100 and limits 100, 98 and 97, it is
  // 97.
  for (int o = 0; o < band.offsets; ++o)
    start.fullPixels = std::min<int>(start.fullPixels, band.offsetLimit[o]);
  start.finish = setup.finish;
  start.finish.useRecords(band.records, static_cast<size_t>(band.recordLength));
  // The inverse array is kept whenever the setup asks for back-and-forth, even when no offset
  // takes part in the inverse search.
  start.finish.inverse = setup.backForth ? band.inverse : nullptr;
  start.finish.runnerUp = band.runnerUp;
  start.finish.scores = nullptr;
  return start;
}

ExtraOffsetSums extraOffsetSums(const RowPassBand& band, int extra, bool used)
{
  // The extra offset's sums start ca * extra entries into the column memory. An unused offset gets
  // limit 0, so each score it gives is 0xFFFF.
  return ExtraOffsetSums{band.columns + static_cast<size_t>(band.setup.ca) * extra,
                         used ? band.offsetLimit[extra] : 0u};
}
