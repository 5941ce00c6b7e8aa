// Scalar definition of the semi-global kernels (see SemiGlobal.h for the
// arithmetic): byte costs, saturation at 255 where the header says min(255,
// ...), 16-bit sums. The vector levels are held to these results bit for bit.
#include "match/semiglobal/SemiGlobal.h"

#include <algorithm>

namespace {

int popcount8(unsigned value)
{
  int bits = 0;
  for (; value != 0; value &= value - 1)
    ++bits;
  return bits;
}

void censusScalar(const CensusRow& row)
{
  for (int x = 0; x < row.count; ++x) {
    const unsigned char* centre = row.centre + x;
    unsigned bits[kCensusPlanes] = {};
    int k = 0;
    for (int dy = -kCensusRadius; dy <= kCensusRadius; ++dy)
      for (int dx = -kCensusRadius; dx <= kCensusRadius; ++dx) {
        if (dy == 0 && dx == 0)
          continue;
        const unsigned char neighbour = centre[dy * row.stride + dx];
        if (neighbour < *centre)
          bits[k / 8] |= 1u << (k % 8);
        if (neighbour > *centre)
          bits[kCensusNeighbourBytes + k / 8] |= 1u << (k % 8);
        ++k;
      }
    for (int p = 0; p < kCensusPlanes; ++p)
      row.planes[p][x] = static_cast<uint8_t>(bits[p]);
  }
}

void costScalar(const CostRow& row)
{
  for (int x = 0; x < row.count; ++x)
    for (int d = 0; d < row.lanes; ++d) {
      int cost = row.bInvalid[x + d] + row.laneInvalid[d];
      for (int p = 0; p < kCensusPlanes; ++p)
        cost += popcount8(static_cast<unsigned>(row.a[p][x] ^ row.b[p][x + d]));
      row.cost[static_cast<size_t>(x) * row.lanes + d] = static_cast<uint8_t>(std::min(cost, 255));
    }
}

// L_r(p, .) from the predecessor's block P; returns min over the lanes of L.
uint8_t pathStep(const uint8_t* cost, const uint8_t* previous, uint8_t* out, const PathRow& row)
{
  const int lanes = row.lanes;
  const int m = *std::min_element(previous, previous + lanes);
  int outMin = 255;
  for (int d = 0; d < lanes; ++d) {
    const int before = d > 0 ? previous[d - 1] : 255;
    const int after = d + 1 < lanes ? previous[d + 1] : 255;
    const int step =
        std::min({previous[d] - m, std::min(255, before - m + row.p1), std::min(255, after - m + row.p1), row.p2});
    const int value = std::min(255, cost[d] + step);
    out[d] = static_cast<uint8_t>(value);
    outMin = std::min(outMin, value);
  }
  return static_cast<uint8_t>(outMin);
}

void aggregateScalar(const PathRow& row)
{
  const size_t lanes = static_cast<size_t>(row.lanes);
  uint8_t* leftToRight = row.horizontal;
  uint8_t* rightToLeft = row.horizontal + lanes;
  uint8_t* path = row.horizontal + 2 * lanes;
  for (int x = 0; x < row.count; ++x) {
    const uint8_t* cost = row.cost + x * lanes;
    uint16_t* sum = row.sum + static_cast<size_t>(x) * row.sumStride;
    std::fill(sum, sum + lanes, 0);
    // Vertical paths: the predecessor of pixel x in block j = x + 1 lies in
    // block x (top-left), x + 1 (top) or x + 2 (top-right) of the row above.
    for (int r = 0; r < 3; ++r) {
      if (!row.diagonals && r != 1)
        continue;
      const uint8_t* previous = row.previous[r] + (x + r) * lanes;
      uint8_t* current = row.current[r] + (x + 1) * lanes;
      row.currentMin[r][x + 1] = pathStep(cost, previous, current, row);
      for (size_t d = 0; d < lanes; ++d)
        sum[d] = static_cast<uint16_t>(sum[d] + current[d]);
    }
    pathStep(cost, x == 0 ? row.absent : leftToRight, path, row);
    std::copy(path, path + lanes, leftToRight);
    for (size_t d = 0; d < lanes; ++d)
      sum[d] = static_cast<uint16_t>(sum[d] + path[d]);
  }
  for (int x = row.count - 1; x >= 0; --x) {
    const uint8_t* cost = row.cost + x * lanes;
    uint16_t* sum = row.sum + static_cast<size_t>(x) * row.sumStride;
    pathStep(cost, x == row.count - 1 ? row.absent : rightToLeft, path, row);
    std::copy(path, path + lanes, rightToLeft);
    for (size_t d = 0; d < lanes; ++d)
      sum[d] = cost[d] == kUnmatchable ? kUnmatchableSum : static_cast<uint16_t>(sum[d] + path[d]);
  }
}

}  // namespace

const SemiGlobalKernels kSemiGlobalScalar = {CPU_EXTENSION_NONE, 1, censusScalar, costScalar, aggregateScalar};
