// Band driver of the correlation core: set-up and rejection of a call, then
// the pass that matches its rows.
#include "match/CorrelationCore.h"

#include "match/CoreScratch.h"
#include "match/RowPass.h"
#include "match/StoredRowPass.h"
#include "match/UniquenessCheck.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The work arrays of a row hold this many entries; wider rows are not matched.
constexpr int kMaxReferenceColumns = 5120;

unsigned short invalid(unsigned short mapping)
{
  return static_cast<unsigned short>(0xFF00u + mapping);
}

// Tile width W, tiles and the last valid slot L of a call.
struct Tiling {
  long long groups;
  long long lastSlot;
};

Tiling tiling(long long n, long long m, long long colsB, bool texture, cpu_extension_t cpu)
{
  const long long tileWidth = cpu >= CPU_EXTENSION_SSE2 ? 8 : 4;
  const long long tilesNeeded = texture ? (n + tileWidth) / tileWidth : (n + tileWidth - 1) / tileWidth;
  const long long tilesFit = (colsB - (m - 1)) / tileWidth;
  Tiling t;
  long long tiles;
  if (tilesNeeded > tilesFit) {
    tiles = tilesFit;
    t.lastSlot = tileWidth * tiles - 1;
  } else {
    tiles = tilesNeeded;
    t.lastSlot = texture ? n : n - 1;
  }
  t.groups = tileWidth == 8 ? 2 * tiles : tiles;
  return t;
}

// The call plan of the 4/8-slot kernels and the pixels each call computes:
// those whose windows at the call's widest offset still lie inside B. Fills
// band.plan, band.calls, band.slotLimit and band.coveredSlots; returns the
// score slots evaluated per row.
long long planCalls(BandSetup& band, CoreScratch& scratch)
{
  PlannedCall* plan = scratch.take(static_cast<size_t>(band.groups), PlannedCall{});
  uint16_t* slotLimit = scratch.take<uint16_t>(static_cast<size_t>(band.slots) + 32, 0);
  int calls = 0, coveredSlots = 0;
  long long evaluated = 0;
  int group = 0;
  while (group < band.groups) {
    PlannedCall call;
    call.firstSlot = 4 * group;
    call.texture = band.texture && group == 0;
    call.lanes = (!call.texture && band.groups - group >= 2) ? 8 : 4;
    const int widestOffset = call.firstSlot + call.lanes - 1 - band.shift;
    call.pixels = std::min(band.ca, band.cb - widestOffset) - band.m + 1;
    if (call.pixels < 0)
      break;
    plan[calls++] = call;
    std::fill(slotLimit + call.firstSlot, slotLimit + call.firstSlot + call.lanes, static_cast<uint16_t>(call.pixels));
    coveredSlots = call.firstSlot + call.lanes;
    evaluated += static_cast<long long>(call.pixels) * call.lanes;
    group += call.lanes / 4;
  }
  band.plan = plan;
  band.calls = calls;
  band.slotLimit = slotLimit;
  band.coveredSlots = coveredSlots;
  return evaluated;
}

// Runs the register row pass of `kernels` when the band's range fits it;
// false leaves the band to the stored-row pass.
bool matchBandInRegisters(const BandSetup& setup, DiffKernelSet kernels, CoreScratch& scratch)
{
  if (kernels != DiffKernelSet::Avx512Rows && kernels != DiffKernelSet::Avx2Rows && kernels != DiffKernelSet::AvxRows &&
      kernels != DiffKernelSet::Sse41Rows && kernels != DiffKernelSet::Sse2Rows)
    return false;
  // Offsets of the forward search (slots shift .. min(N, 4G-1)) and of the
  // inverse search (slots shift .. min(N-1, 4G-1)).
  const int n = setup.n, slots = setup.slots;
  const int offsets = std::min(n, slots - 1) + 1 - setup.shift;
  if (offsets < 1 || offsets > kRowPassMaxOffsets)
    return false;
  RowPassBand band;
  band.setup = setup;
  band.offsets = offsets;
  band.inverseOffsets = std::max(setup.texture ? std::min(n - 1, slots - 1) : std::min(n, slots), 0);
  uint16_t* offsetLimit = scratch.take<uint16_t>(kRowPassMaxOffsets, 0);
  for (int o = 0; o < offsets; ++o)
    offsetLimit[o] = setup.slotLimit[o + setup.shift];
  band.offsetLimit = offsetLimit;
  band.textureLimit = setup.slotLimit[0];

  const size_t ca = static_cast<size_t>(setup.ca);
  // Each pass keeps whole registers of column sums: 16 or 32 offsets (the
  // SSE2 pass pairs of 8).
  const size_t offsetsHeld = static_cast<size_t>((offsets + 31) / 32 * 32);
  band.columns = scratch.take<uint16_t>(ca * offsetsHeld, 0);
  band.rowLength = std::max(setup.ca, setup.cb) + kRowPassMaxOffsets + 64;
  // Room for 16-bit copies: the AVX2 pass widens the rows of B once.
  band.copiesB = scratch.take<uint8_t>(2 * static_cast<size_t>(band.rowLength) * (setup.m + 1), 0);
  band.zeroRow = scratch.take<uint8_t>(2 * static_cast<size_t>(band.rowLength), 0);
  band.textureColumns = scratch.take<uint16_t>(ca + 64 + setup.m, 0);
  band.recordLength = setup.count + 32;
  band.records = scratch.take<uint16_t>(5 * static_cast<size_t>(band.recordLength), 0);
  band.inverse = setup.backForth
                     ? scratch.take(static_cast<size_t>(setup.count) + n + 64, static_cast<uint16_t>(setup.shift))
                     : nullptr;
  band.runnerUp = setup.unique ? scratch.take<uint16_t>(static_cast<size_t>(band.recordLength), 0xFFFF) : nullptr;
  if (kernels == DiffKernelSet::Avx512Rows)
    matchBandRowPassAvx512(band);
  else if (kernels == DiffKernelSet::Avx2Rows)
    matchBandRowPassAvx2(band);
  else if (kernels == DiffKernelSet::AvxRows)
    matchBandRowPassAvx(band);
  else if (kernels == DiffKernelSet::Sse41Rows)
    matchBandRowPassSse41(band);
  else
    matchBandRowPassSse2(band);
  return true;
}

}  // namespace

// A level between two searches (SSSE3, SSE4.2, AVX, AVX-512) never falls
// back to the scalar search.
cpu_extension_t rowSearchLevel(cpu_extension_t cpu)
{
  if (cpu >= CPU_EXTENSION_AVX2)
    return CPU_EXTENSION_AVX2;
  if (cpu >= CPU_EXTENSION_SSE4_1)
    return CPU_EXTENSION_SSE4_1;
  if (cpu >= CPU_EXTENSION_SSE2)
    return CPU_EXTENSION_SSE2;
  return CPU_EXTENSION_NONE;
}

DiffKernelSet diffKernelsForLevel(cpu_extension_t cpu)
{
  if (cpu >= CPU_EXTENSION_AVX512BW && diffKernelsSupported(DiffKernelSet::Avx512Rows))
    return DiffKernelSet::Avx512Rows;
  if (cpu >= CPU_EXTENSION_AVX2)
    return DiffKernelSet::Avx2Rows;
  if (cpu >= CPU_EXTENSION_AVX)
    return DiffKernelSet::AvxRows;
  if (cpu >= CPU_EXTENSION_SSE4_1)
    return DiffKernelSet::Sse41Rows;
  if (cpu >= CPU_EXTENSION_SSE2)
    return DiffKernelSet::Sse2Rows;
  if (cpu >= CPU_EXTENSION_MMX)
    return DiffKernelSet::Mmx;
  return DiffKernelSet::Scalar;
}

bool diffKernelsSupported(DiffKernelSet set)
{
  switch (set) {
  case DiffKernelSet::Avx512:
  case DiffKernelSet::Avx512Rows:
    return SimdDetector::processLevel() >= CPU_EXTENSION_AVX512BW;
  case DiffKernelSet::Avx2:
  case DiffKernelSet::Avx2Rows:
    return SimdDetector::processLevel() >= CPU_EXTENSION_AVX2;
  case DiffKernelSet::AvxRows:
    return SimdDetector::processLevel() >= CPU_EXTENSION_AVX;
  case DiffKernelSet::Sse41Rows:
    return SimdDetector::processLevel() >= CPU_EXTENSION_SSE4_1;
  default:
    return true;
  }
}

int twofast_subpix_stereo(Image<unsigned short>& D, const Image<unsigned char>& A, const Image<unsigned char>& B,
                          unsigned d0, unsigned N, unsigned M, cpu_extension_t cpu, double textureThreshold,
                          unsigned short textureMapping, bool backForth, unsigned short backForthMapping,
                          unsigned short subpixelMapping, const UniquenessSettings& uniqueness)
{
  return twofastSubpixStereoWith(D, A, B, d0, N, M, cpu, diffKernelsForLevel(cpu), textureThreshold, textureMapping,
                                 backForth, backForthMapping, subpixelMapping, uniqueness);
}

int twofastSubpixStereoWith(Image<unsigned short>& D, const Image<unsigned char>& A, const Image<unsigned char>& B,
                            unsigned d0, unsigned N, unsigned M, cpu_extension_t cpu, DiffKernelSet kernels,
                            double textureThreshold, unsigned short textureMapping, bool backForth,
                            unsigned short backForthMapping, unsigned short subpixelMapping,
                            const UniquenessSettings& uniqueness)
{
  const long long rowsA = A.nRows(), colsA = A.nCols();
  const long long rowsB = B.nRows(), colsB = B.nCols();
  const long long rowsD = D.nRows(), colsD = D.nCols();
  const long long m = std::max(M, 1u);

  // A texture count below one unit turns texture validation off. Counts
  // beyond any window's texture all reject alike; the cap keeps the product
  // below 64 bits.
  const double textureCount = std::trunc(static_cast<double>(m) * (textureThreshold * m));
  const bool texture = textureCount >= 1.0;
  const long long textureUnits = texture ? static_cast<long long>(std::min(textureCount, 1e15)) : 0;
  const Tiling t = tiling(N, m, colsB, texture, cpu);

  if (m > rowsA || m > colsA || rowsD + m - 1 < rowsA || colsD + m - 1 < colsA || rowsB < rowsA || colsA > colsB ||
      t.groups < 1 || N > 65535 || colsA > kMaxReferenceColumns)
    return 0;

  CoreScratch& scratch = CoreScratch::ofThisThread();
  scratch.begin();
  BandSetup band;
  band.a = &A;
  band.b = &B;
  band.d = &D;
  band.m = static_cast<int>(m);
  band.rows = static_cast<int>(rowsA);
  band.ca = static_cast<int>(colsA);
  band.cb = static_cast<int>(colsB);
  band.n = static_cast<int>(N);
  band.groups = static_cast<int>(t.groups);
  band.slots = 4 * band.groups;
  band.count = band.ca - band.m + 1;
  band.texture = texture;
  band.shift = texture ? 1 : 0;
  band.backForth = backForth;
  band.unique = uniqueness.on;
  const long long evaluatedPerRow = planCalls(band, scratch);

  RowFinish& finish = band.finish;
  finish.scores = nullptr;
  finish.count = band.count;
  finish.pixels = band.ca;
  finish.groups = band.groups;
  finish.slotsSearched = band.n;
  finish.lastSlot = static_cast<int>(t.lastSlot);
  finish.d0 = d0;
  finish.textureValue = 16 * textureUnits;
  finish.textureCode = invalid(textureMapping);
  finish.backForthCode = invalid(backForthMapping);
  finish.subpixelCode = invalid(subpixelMapping);
  finish.uniqueCode = invalid(uniqueness.mapping);
  finish.uniqueQ8 = uniquenessThresholdQ8(uniqueness.threshold);
  finish.inverse = nullptr;
  finish.runnerUp = nullptr;
  finish.cpu = rowSearchLevel(cpu);
  finish.avx512 = false;

  if (!matchBandInRegisters(band, kernels, scratch)) {
    // Beyond the register passes' range each falls back to its wide kernels.
    if (kernels == DiffKernelSet::Avx512Rows)
      kernels = DiffKernelSet::Avx512;
    else if (kernels == DiffKernelSet::Avx2Rows)
      kernels = DiffKernelSet::Avx2;
    else if (kernels == DiffKernelSet::Sse2Rows || kernels == DiffKernelSet::Sse41Rows ||
             kernels == DiffKernelSet::AvxRows)
      kernels = DiffKernelSet::Sse2;
    matchBandStoredRows(band, kernels, scratch);
  }
  return static_cast<int>(std::min<long long>(evaluatedPerRow * rowsA, INT_MAX));
}
