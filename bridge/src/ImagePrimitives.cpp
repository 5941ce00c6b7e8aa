// Chooses the row primitives from the processor's features, once. Compiled
// for the baseline: only the chosen functions use the vector extensions.

#include "ImagePrimitives.h"

namespace Vx2SteloxPrimitives {

const PrimitiveSet& scalarPrimitives()
{
  static const PrimitiveSet set = {"scalar", Scalar::scaleWords, Scalar::extractChannel, Scalar::copyRow};
  return set;
}

std::vector<PrimitiveSet> availablePrimitives()
{
  std::vector<PrimitiveSet> sets = {scalarPrimitives()};
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) {
    const bool ssse3 = __builtin_cpu_supports("ssse3");
    sets.push_back({ssse3 ? "sse2+ssse3" : "sse2", Sse2::scaleWords,
                    ssse3 ? Ssse3::extractChannel : Scalar::extractChannel, Sse2::copyRow});
  }
  if (__builtin_cpu_supports("avx2"))
    sets.push_back({"avx2", Avx2::scaleWords, Avx2::extractChannel, Avx2::copyRow});
  return sets;
}

const PrimitiveSet& primitives()
{
  static const PrimitiveSet chosen = availablePrimitives().back();
  return chosen;
}

}  // namespace Vx2SteloxPrimitives
