#include "match/StoredRowPass.h"

#include "image/PixelTypes.h"
#include "match/CoreScratch.h"
#include "match/diffkernels/DiffKernels.h"
#include "match/inversesearch/InverseSearch.h"
#include "match/mincorr/MinCorr.h"
#include "match/uniqueness/UniquenessCheck.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes of zeros around the copy of a B row: texture calls read one byte
// before offset 0, wide kernels up to 31 bytes past their last column.
constexpr int kRowPadFront = 32;
constexpr int kRowPadBack = 64;
// Slots past the end of the score row that the vector searches may read.
constexpr int kScorePad = 32;

// A run of lanes handed to one wide kernel.
struct WideBlock {
  int firstSlot;
  int lanes;
  int nMin;
  int nMax;
};

// Records of the stored score row for finishRow.
void recordScores(const RowFinish& row)
{
  const int slots = 4 * row.groups;
  for (int i = 0; i < row.count; ++i) {
    const unsigned short* s = row.scores + static_cast<long>(i) * slots;
    const int v = row.forward[i];
    row.best[i] = s[v];
    row.before[i] = v >= 1 ? s[v - 1] : 0;
    row.after[i] = v + 1 < slots ? s[v + 1] : 0xFFFF;
    row.texture[i] = s[0];
  }
}

// Splits the covered slots into runs for the 32-, 16-, 8- and 4-lane
// kernels; returns the number of runs.
int planWideBlocks(const BandSetup& band, DiffKernelSet kernels, WideBlock* blocks)
{
  int count = 0;
  int slot = 0;
  while (slot < band.coveredSlots) {
    const int left = band.coveredSlots - slot;
    WideBlock& block = blocks[count++];
    block.firstSlot = slot;
    block.lanes = (kernels == DiffKernelSet::Avx512 && left >= 32) ? 32 : left >= 16 ? 16 : left >= 8 ? 8 : 4;
    const uint16_t* first = band.slotLimit + slot;
    block.nMin = *std::min_element(first, first + block.lanes);
    block.nMax = *std::max_element(first, first + block.lanes);
    slot += block.lanes;
  }
  return count;
}

// The ring and B row of image row r for every kernel call.
struct RowInput {
  uint8_t* ringNew;
  const uint8_t* ringOld;
  const unsigned char* a;
  const uint8_t* b;  // padded copy of row r of B, offset 0
  size_t regionPerSlot;
  uint16_t* scores;
};

void addRowWide(const BandSetup& band, const RowInput& in, const WideBlock* blocks, int blockCount)
{
  for (int i = 0; i < blockCount; ++i) {
    const WideBlock& block = blocks[i];
    DiffCall call;
    call.score = in.scores + block.firstSlot;
    call.ringNew = in.ringNew + block.firstSlot * in.regionPerSlot;
    call.ringOld = in.ringOld + block.firstSlot * in.regionPerSlot;
    call.a = in.a;
    call.b = in.b + block.firstSlot - band.shift;
    call.m = band.m;
    call.stride = band.slots;
    call.textureLane0 = band.texture && block.firstSlot == 0;
    call.nMin = block.nMin;
    call.nMax = block.nMax;
    call.laneLimit = band.slotLimit + block.firstSlot;
    switch (block.lanes) {
    case 32:
      mongoLanes32Avx512(call);
      break;
    case 16:
      mongoLanes16Avx2(call);
      break;
    case 8:
      mongoLanes8Sse2(call);
      break;
    default:
      mongoLanes4Sse2(call);
      break;
    }
  }
}

void addRowPlanned(const BandSetup& band, const RowInput& in, DiffKernelSet kernels)
{
  for (int i = 0; i < band.calls; ++i) {
    const PlannedCall& planned = band.plan[i];
    const size_t region = planned.firstSlot * in.regionPerSlot;
    const unsigned char* b = in.b + planned.firstSlot - band.shift;
    if (kernels == DiffKernelSet::Scalar) {
      DiffCall call;
      call.score = in.scores + planned.firstSlot;
      call.ringNew = in.ringNew + region;
      call.ringOld = in.ringOld + region;
      call.a = in.a;
      call.b = b;
      call.m = band.m;
      call.stride = band.slots;
      call.textureLane0 = planned.texture;
      call.nMin = call.nMax = planned.pixels;
      call.laneLimit = band.slotLimit + planned.firstSlot;
      mongoLanesScalar(call, planned.lanes);
      continue;
    }
    Pixel16x4* score = reinterpret_cast<Pixel16x4*>(in.scores + planned.firstSlot);
    Pixel8x4* regionNew = reinterpret_cast<Pixel8x4*>(in.ringNew + region);
    const Pixel8x4* regionOld = reinterpret_cast<const Pixel8x4*>(in.ringOld + region);
    if (planned.texture)
      mongo_4x4_val(score, regionNew, regionOld, in.a, in.b, band.m, planned.pixels, band.groups);
    else if (planned.lanes == 8)
      mongo_8x8(score, regionNew, regionOld, in.a, b, band.m, planned.pixels, band.groups,
                kernels == DiffKernelSet::Sse2);
    else
      mongo_4x4(score, regionNew, regionOld, in.a, b, band.m, planned.pixels, band.groups);
  }
}

// Row 0 only: the slots of pixels past each call's count read 0xFFFF for good.
void markUncomputedSlots(const BandSetup& band, uint16_t* scores)
{
  const Pixel16x4 unmatched = {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
  for (int i = 0; i < band.calls; ++i) {
    const PlannedCall& planned = band.plan[i];
    Pixel16x4* score = reinterpret_cast<Pixel16x4*>(scores + planned.firstSlot);
    for (int group = 0; group < planned.lanes / 4; ++group)
      mongo_init_16x4(score + group + static_cast<long>(planned.pixels) * band.groups, &unmatched,
                      band.ca - planned.pixels, band.groups);
  }
}

// The runner-up of every pixel over the offsets of the forward search (slots
// firstSlot .. min(N, 4G - 1)).
void recordRunnerUps(const RowFinish& row, const UniquenessKernels& uniqueness, int firstSlot)
{
  if (!row.runnerUp)
    return;
  const int slots = 4 * row.groups;
  uniqueness.runnerUpRow(
      {row.runnerUp, row.scores, row.forward, row.count, slots, firstSlot, std::min(row.slotsSearched, slots - 1)});
}

}  // namespace

StoredRowSearches::StoredRowSearches(cpu_extension_t level)
    : minCorr(minCorrKernelsFor(level)),
      uniqueness(uniquenessKernelsFor(level)),
      inverse(inverseSearchKernelsFor(level)),
      finisher(rowFinisherKernelsFor(level))
{}

void searchStoredRow(const RowFinish& row, const StoredRowSearches& searches, bool textureLayout)
{
  // Slot 0 of the texture layout holds the texture measure, not an offset.
  const int firstSlot = textureLayout ? 1 : 0;
  searches.minCorr.row(row.forward, reinterpret_cast<const Pixel16x4*>(row.scores), row.count, row.groups,
                       row.slotsSearched);
  recordRunnerUps(row, searches.uniqueness, firstSlot);
  if (row.inverse)
    searches.inverse.search(row.inverse, row.inverse + row.pixels + row.slotsSearched + 32, row.scores,
                            row.pixels + row.slotsSearched, row.pixels, row.slotsSearched, row.groups, firstSlot);
  recordScores(row);
  searches.finisher.finish(row, textureLayout);
}

void matchBandStoredRows(const BandSetup& band, DiffKernelSet kernels, CoreScratch& scratch)
{
  const int mw = band.m, ca = band.ca, cb = band.cb;
  const bool wide = kernels == DiffKernelSet::Avx2 || kernels == DiffKernelSet::Avx512;
  WideBlock* blocks = wide ? scratch.take(static_cast<size_t>(band.coveredSlots / 4 + 1), WideBlock{}) : nullptr;
  const int blockCount = wide ? planWideBlocks(band, kernels, blocks) : 0;

  // Score row (all slots 1), difference ring (zero), a padded copy of the
  // current B row and the row work arrays: records with 16 spare entries for
  // the vector finisher, the inverse result with 32 spare positions before
  // the search's scratch.
  const size_t scoreSlots = static_cast<size_t>(ca) * band.slots;
  uint16_t* scores = scratch.take<uint16_t>(scoreSlots + kScorePad, 1);
  std::fill(scores + scoreSlots, scores + scoreSlots + kScorePad, 0xFFFF);
  const size_t ringRowBytes = static_cast<size_t>(band.slots) * (ca + mw);
  uint8_t* ring = scratch.take<uint8_t>(ringRowBytes * (mw + 1), 0);
  uint8_t* rowB = scratch.take<uint8_t>(kRowPadFront + cb + kRowPadBack, 0);
  const size_t recordLength = static_cast<size_t>(band.count) + 16;
  const int positions = ca + band.n;

  RowFinish finish = band.finish;
  finish.scores = scores;
  finish.useRecords(scratch.take<unsigned short>(5 * recordLength, 0), recordLength);
  finish.inverse = band.backForth ? scratch.take<unsigned short>(2 * static_cast<size_t>(positions) + 48, 0) : nullptr;
  finish.runnerUp = band.unique ? scratch.take<unsigned short>(recordLength, 0xFFFF) : nullptr;
  // The AVX-512BW kernels come with that level's searches and finisher.
  if (kernels == DiffKernelSet::Avx512)
    finish.cpu = CPU_EXTENSION_AVX512BW;
  const StoredRowSearches searches(finish.cpu);

  RowInput in;
  in.b = rowB + kRowPadFront;
  in.regionPerSlot = static_cast<size_t>(ca + mw);
  in.scores = scores;
  for (int r = 0; r < band.rows; ++r) {
    std::memcpy(rowB + kRowPadFront, (*band.b)[r].data(), static_cast<size_t>(cb));
    in.a = (*band.a)[r].data();
    in.ringNew = ring + ((r + mw) % (mw + 1)) * ringRowBytes;
    in.ringOld = ring + (r % (mw + 1)) * ringRowBytes;
    if (wide)
      addRowWide(band, in, blocks, blockCount);
    else
      addRowPlanned(band, in, kernels);
    if (r == 0)
      markUncomputedSlots(band, scores);
    if (r >= mw - 1) {
      finish.out = (*band.d)[r - (mw - 1)].data();
      searchStoredRow(finish, searches, band.texture);
    }
  }
}
