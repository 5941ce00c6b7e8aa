// Entry point of the benchmark executable. Besides Google Benchmark's own
// options it takes --simd-level=<name>, which caps every kernel of the
// library at that instruction-set level for the whole run (avx512bw, avx2,
// avx, sse4.1, sse2, none, ...), so that each level can be measured on one
// processor. The level the run uses is printed first and recorded in the
// benchmark context as "simd_level".
#include "simd/SimdDetector.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kLevelOption = "--simd-level=";

// Returns false when the name is no level.
bool capLevel(const char* name)
{
  for (int level = CPU_EXTENSION_NONE; level <= CPU_EXTENSION_AVX512BW; ++level) {
    const auto candidate = static_cast<cpu_extension_t>(level);
    if (std::strcmp(name, cpuExtensionName(candidate)) == 0) {
      SimdDetector::setLevelCeiling(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv)
{
  std::vector<char*> kept;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], kLevelOption, std::strlen(kLevelOption)) == 0) {
      if (!capLevel(argv[i] + std::strlen(kLevelOption))) {
        std::fprintf(stderr,
                     "unknown instruction-set level in %s (avx512bw, avx2, avx, sse4.2, sse4.1, ssse3, "
                     "sse3, sse2, none)\n",
                     argv[i]);
        return 2;
      }
      continue;
    }
    kept.push_back(argv[i]);
  }
  int keptCount = static_cast<int>(kept.size());
  kept.push_back(nullptr);

  const std::string level = cpuExtensionName(SimdDetector::processLevel());
  std::printf("Instruction-set level of this run: %s\n", level.c_str());
  std::fflush(stdout);
  benchmark::AddCustomContext("simd_level", level);

  benchmark::Initialize(&keptCount, kept.data());
  if (benchmark::ReportUnrecognizedArguments(keptCount, kept.data()))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
