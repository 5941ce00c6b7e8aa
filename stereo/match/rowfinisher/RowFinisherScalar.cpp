// Scalar definition of the row finisher: each pixel's validations in their
// order, then the equiangular fit in 64-bit integers with the reciprocal
// table (the rounding of each layout is stated at the fit).
#include "match/rowfinisher/RowFinisher.h"

#include "match/uniqueness/UniquenessCheck.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

long long floorShift20(long long value)
{
  return value >= 0 ? value >> 20 : -((-value + (1 << 20) - 1) >> 20);
}

unsigned short disparityValue(unsigned d0, int v, long long delta)
{
  return static_cast<unsigned short>(16u * (d0 + static_cast<unsigned>(v)) + static_cast<unsigned>(delta));
}

}  // namespace

const uint32_t* reciprocalTable()
{
  static const std::array<uint32_t, 4097> table = [] {
    std::array<uint32_t, 4097> t{};
    for (uint32_t k = 1; k <= 4096; ++k)
      t[k] = 8388608u / k;
    return t;
  }();
  return table.data();
}

void finishRowScalar(const RowFinish& row, bool textureLayout)
{
  const uint32_t* table = reciprocalTable();
  for (int i = 0; i < row.count; ++i) {
    const int v = row.forward[i];
    const long long c = row.best[i];
    unsigned short& out = row.out[i];
    if (textureLayout) {
      // Slot 0 holds 1 + the window's summed deviation from the edge zero level.
      const long long texture = 16LL * row.texture[i];
      if (texture < row.textureValue || c > texture) {
        out = row.textureCode;
        continue;
      }
    }
    // Slot 0 of the texture layout is no offset: there is nothing to compare.
    if (row.runnerUp && v >= (textureLayout ? 1 : 0) &&
        uniquenessRejects(row.runnerUp[i], static_cast<uint32_t>(c), row.uniqueQ8)) {
      out = row.uniqueCode;
      continue;
    }
    if (textureLayout) {
      if (row.inverse && v >= 1 && v <= kMaxBackForthOffset && std::abs(v - row.inverse[i + v - 1]) > 1) {
        out = row.backForthCode;
        continue;
      }
    } else if (row.inverse && v <= kMaxBackForthOffset && std::abs(v - row.inverse[i + v]) > 1) {
      out = row.backForthCode;
      continue;
    }
    if (v >= row.lastSlot) {
      out = row.subpixelCode;
      continue;
    }
    if (textureLayout ? v <= 1 : v == 0) {
      out = (row.d0 == 0 && v == (textureLayout ? 1 : 0)) ? 0 : row.subpixelCode;
      continue;
    }
    const long long p = row.before[i], q = row.after[i];
    if (q == 0xFFFF || p < c || c > q) {
      out = row.subpixelCode;
      continue;
    }
    // Equiangular line fit: the minimum lies (p - q) / (2 (max(p, q) - c))
    // slots from v, and T[k] / 2^20 = 8 / k turns that into sixteenths. The
    // plain layout truncates toward zero, the texture layout floors.
    if (textureLayout) {
      const long long k = std::max(p, q) - c;
      const long long delta = (k > 4096 || k == 0) ? 0 : floorShift20((p - q) * table[k]);
      out = disparityValue(row.d0, v - 1, delta);
    } else if (p > q) {
      const long long k = p - c;
      const long long delta = k > 4096 ? 0 : ((p - q) * table[k]) >> 20;
      out = disparityValue(row.d0, v, delta);
    } else {
      const long long k = q - c;
      const long long delta = (k > 4096 || k == 0) ? 0 : ((q - p) * table[k]) >> 20;
      out = disparityValue(row.d0, v, -delta);
    }
  }
}
