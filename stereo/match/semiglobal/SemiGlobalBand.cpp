#include "match/semiglobal/SemiGlobalBand.h"

#include "match/CoreScratch.h"
#include "match/StoredRowPass.h"
#include "match/rowfinisher/RowFinisher.h"
#include "match/uniqueness/UniquenessCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Slots per pixel of the summed row: a whole number of the widest search's
// registers, and room past the last pixel that the vector searches read.
constexpr int kSumSlotMultiple = 64;
constexpr int kSumPad = 32;
// Bytes past the B planes that the cost kernels' last register may read.
constexpr int kPlanePad = 64;
// Three paths: with the two top diagonals as well, an untextured board takes
// the disparity of the surface above it, which they carry in through its top
// edge and which outvotes the horizontal paths (see SemiGlobalTest).
constexpr bool kDiagonalPaths = false;

int sumStride(int lanes)
{
  return (lanes + kSumSlotMultiple - 1) / kSumSlotMultiple * kSumSlotMultiple;
}

unsigned short invalid(unsigned char mapping)
{
  return static_cast<unsigned short>(0xFF00u + mapping);
}

// Texture count of the window matcher: t = trunc(M * (threshold * M)); a
// count below 1 means texture validation off.
long long textureUnits(const Stelox::StereoParameters& stereo)
{
  if (!stereo.textureValidation)
    return 0;
  const double m = std::max(stereo.stereoMaskSize, 1);
  const double units = std::trunc(m * (stereo.textureThreshold * m));
  return units >= 1.0 ? static_cast<long long>(std::min(units, 1e15)) : 0;
}

// Texture validation of a finished row: a pixel whose M x M window (top-left
// at (y - M/2, x - M/2)) holds 1 + sum |A - 128| below the texture count
// gets the texture code, whatever the searches found (texture comes first).
void rejectUntextured(const SemiGlobalBand& band, int y, int mask, long long units, unsigned short code,
                      long long* columns)
{
  const Image<unsigned char>& a = *band.reference;
  const int top = y - mask / 2, left = band.firstCol - mask / 2;
  const int width = band.count + mask - 1;
  std::fill(columns, columns + width, 0LL);
  for (int r = 0; r < mask; ++r) {
    const unsigned char* row = a[top + r].data() + left;
    for (int c = 0; c < width; ++c)
      columns[c] += std::abs(static_cast<int>(row[c]) - 128);
  }
  unsigned short* out = (*band.disparity)[y].data() + band.firstCol;
  long long window = 0;
  for (int c = 0; c < mask - 1; ++c)
    window += columns[c];
  for (int x = 0; x < band.count; ++x) {
    window += columns[x + mask - 1];
    if (1 + window < units)
      out[x] = code;
    window -= columns[x];
  }
}

}  // namespace

int semiGlobalMargin(int edgeMask, const Stelox::StereoParameters& stereo)
{
  const int census = textureUnits(stereo) > 0 ? std::max(kCensusRadius, stereo.stereoMaskSize / 2) : kCensusRadius;
  return edgeMask / 2 + census;
}

size_t semiGlobalBandBytes(int count, int disparities, const SemiGlobalKernels& kernels)
{
  const size_t lanes = static_cast<size_t>(semiGlobalLanes(kernels, disparities));
  const size_t blocks = static_cast<size_t>(count) + 2;
  const size_t paths = 6 * blocks * lanes + 3 * lanes;  // vertical rows (previous, current), horizontal
  const size_t costs = static_cast<size_t>(count) * lanes;
  const size_t sums = 2 * (static_cast<size_t>(count) * sumStride(static_cast<int>(lanes)) + kSumPad);
  const size_t planes = 2 * kCensusPlanes * (static_cast<size_t>(count) + lanes + kPlanePad) + lanes;
  const size_t finisher = 2 * (8 * static_cast<size_t>(count) + 4 * static_cast<size_t>(disparities) + 256);
  return paths + costs + sums + planes + finisher;
}

void matchSemiGlobalBand(const SemiGlobalBand& band, const Stelox::StereoParameters& stereo,
                         const SemiGlobalKernels& kernels, cpu_extension_t searchLevel, CoreScratch& scratch)
{
  const int disparities = stereo.maximumDisparity - stereo.minimumDisparity;
  const int d0 = stereo.minimumDisparity;
  const int count = band.count;
  if (disparities < 1 || count < 1 || band.firstRow >= band.lastRow)
    return;
  const int lanes = semiGlobalLanes(kernels, disparities);
  const size_t blockBytes = static_cast<size_t>(lanes);
  const size_t rowBlocks = static_cast<size_t>(count) + 2;
  scratch.begin();

  // The absent block: no predecessor, L = C.
  uint8_t* absent = scratch.take<uint8_t>(blockBytes, 0);
  std::fill(absent + disparities, absent + lanes, kUnmatchable);
  uint8_t* laneInvalid = absent;  // the same bytes: 0 for d < D, 255 beyond

  // Vertical paths: two rows of blocks per direction (previous, current),
  // every block starting absent and the border blocks staying so.
  uint8_t* rows[2][3];
  uint8_t* mins[2][3];
  for (int which = 0; which < 2; ++which)
    for (int r = 0; r < 3; ++r) {
      rows[which][r] = scratch.take<uint8_t>(rowBlocks * blockBytes, 0);
      for (size_t j = 0; j < rowBlocks; ++j)
        std::copy(absent, absent + lanes, rows[which][r] + j * blockBytes);
      mins[which][r] = scratch.take<uint8_t>(rowBlocks, 0);
    }
  uint8_t* horizontal = scratch.take<uint8_t>(3 * blockBytes, 0);
  uint8_t* cost = scratch.take<uint8_t>(static_cast<size_t>(count) * blockBytes, 0);
  const int stride = sumStride(lanes);
  const size_t sumSlots = static_cast<size_t>(count) * stride;
  uint16_t* sum = scratch.take<uint16_t>(sumSlots + kSumPad, kUnmatchableSum);

  // Census planes: A over the band's columns, B over the columns its costs
  // read (count + lanes - 1 from firstCol + d0). A column of B can be matched
  // when its census window lies inside B.
  const Image<unsigned char>& a = *band.reference;
  const Image<unsigned char>& b = *band.second;
  uint8_t* planesA[kCensusPlanes];
  uint8_t* planesB[kCensusPlanes];
  const int columnsB = count + lanes - 1;
  for (int p = 0; p < kCensusPlanes; ++p) {
    planesA[p] = scratch.take<uint8_t>(static_cast<size_t>(count) + kPlanePad, 0);
    planesB[p] = scratch.take<uint8_t>(static_cast<size_t>(columnsB) + kPlanePad, 0);
  }
  uint8_t* invalidB = scratch.take<uint8_t>(static_cast<size_t>(columnsB) + kPlanePad, kUnmatchable);
  const int firstB = band.firstCol + d0;
  const int matchFrom = std::max(firstB, kCensusRadius);
  const int matchTo = std::min(firstB + columnsB, b.nCols() - kCensusRadius);
  for (int c = matchFrom; c < matchTo; ++c)
    invalidB[c - firstB] = 0;

  RowFinish finish{};
  const size_t recordLength = static_cast<size_t>(count) + 16;
  finish.scores = sum;
  finish.count = count;
  finish.pixels = count;
  finish.groups = stride / 4;
  finish.slotsSearched = disparities - 1;
  finish.lastSlot = disparities - 1;
  finish.d0 = static_cast<unsigned>(d0);
  finish.textureCode = invalid(stereo.textureMapping);
  finish.backForthCode = invalid(stereo.backForthMapping);
  finish.subpixelCode = invalid(stereo.subpixelMapping);
  finish.uniqueCode = invalid(stereo.uniqueMapping);
  finish.uniqueQ8 = uniquenessThresholdQ8(stereo.uniqueThreshold);
  finish.useRecords(scratch.take<unsigned short>(5 * recordLength, 0), recordLength);
  const size_t positions = static_cast<size_t>(count) + disparities;
  finish.inverse = stereo.backForthValidation ? scratch.take<unsigned short>(2 * positions + 48, 0) : nullptr;
  finish.runnerUp = stereo.uniqueValidation ? scratch.take<unsigned short>(recordLength, 0xFFFF) : nullptr;
  finish.cpu = searchLevel;
  const StoredRowSearches searches(searchLevel);

  const long long units = textureUnits(stereo);
  const int mask = std::max(stereo.stereoMaskSize, 1);
  long long* textureColumns = units > 0 ? scratch.take<long long>(static_cast<size_t>(count) + mask, 0) : nullptr;

  PathRow path;
  path.cost = cost;
  path.count = count;
  path.lanes = lanes;
  path.p1 = stereo.semiGlobalP1;
  path.p2 = stereo.semiGlobalP2;
  path.diagonals = kDiagonalPaths;
  path.absent = absent;
  path.horizontal = horizontal;
  path.sum = sum;
  path.sumStride = stride;

  int previous = 0;
  for (int y = band.warmUpRow; y < band.lastRow; ++y) {
    CensusRow censusA{a[y].data() + band.firstCol, static_cast<ptrdiff_t>(a.nRowInc()), count, {}};
    CensusRow censusB{b[y].data() + matchFrom, static_cast<ptrdiff_t>(b.nRowInc()), matchTo - matchFrom, {}};
    CostRow costs{{}, {}, invalidB, laneInvalid, count, lanes, cost};
    for (int p = 0; p < kCensusPlanes; ++p) {
      censusA.planes[p] = planesA[p];
      censusB.planes[p] = planesB[p] + (matchFrom - firstB);
      costs.a[p] = planesA[p];
      costs.b[p] = planesB[p];
    }
    kernels.census(censusA);
    if (matchFrom < matchTo)
      kernels.census(censusB);
    kernels.cost(costs);
    const int current = 1 - previous;
    for (int r = 0; r < 3; ++r) {
      path.previous[r] = rows[previous][r];
      path.previousMin[r] = mins[previous][r];
      path.current[r] = rows[current][r];
      path.currentMin[r] = mins[current][r];
    }
    kernels.aggregate(path);
    previous = current;
    if (y < band.firstRow)
      continue;
    finish.out = (*band.disparity)[y].data() + band.firstCol;
    searchStoredRow(finish, searches, false);
    if (units > 0)
      rejectUntextured(band, y, mask, units, finish.textureCode, textureColumns);
  }
}
