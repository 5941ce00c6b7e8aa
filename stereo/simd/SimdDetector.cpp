/*
 * Finds which x86 instruction-set extensions both the processor and the operating system support,
 * by running CPUID and XGETBV through a replaceable CpuIdSource. CpuIdFeatures reads the highest
 * basic and extended leaves once at construction, then queries leaf 1 or leaf 7 again on every
 * support_* call, so its register fields hold whatever the last query returned. SimdDetector maps
 * each cpu_extension_t level to those bits, adds the XCR0 state checks for AVX and AVX-512, and
 * clamps answers to a process-wide ceiling held in an atomic. processLevel probes the hardware
 * once per process and applies the current ceiling on every call.
 */
#include "simd/SimdDetector.h"

#include <cpuid.h>
#include <atomic>

namespace {

void hardwareCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])
{
  __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
}

uint64_t hardwareXgetbv(uint32_t index)
{
  uint32_t low = 0;
  uint32_t high = 0;
  // Encoded as bytes so that the file needs no -mxsave; the caller has checked
  // OSXSAVE, without which the instruction faults.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(index));
  // XGETBV returns the register split over EDX (high half) and EAX (low half).
  return (static_cast<uint64_t>(high) << 32) | low;
}

// Starts at the highest level, so until setLevelCeiling lowers it no answer is clamped.
std::atomic<int> g_levelCeiling{CPU_EXTENSION_AVX512BW};

}  // namespace

const CpuIdSource& hardwareCpuIdSource()
{
  static const CpuIdSource source{&hardwareCpuid, &hardwareXgetbv};
  return source;
}

CpuIdFeatures::CpuIdFeatures(const CpuIdSource& source) : m_source(&source)
{
  // Leaf 0 EAX is the highest basic leaf and leaf 0x80000000 EAX the highest extended leaf; the
  // registers are cleared afterwards so no value from these two queries can be read as a feature
  // bit.
  retrieve_cpuid_info(0);
  m_maxBasicLeaf = m_eax;
  retrieve_cpuid_info(m_extendedBase);
  m_maxExtendedLeaf = m_eax;
  m_eax = m_ebx = m_ecx = m_edx = 0;
}

void CpuIdFeatures::retrieve_cpuid_info(uint32_t leaf, uint32_t subleaf)
{
  uint32_t regs[4] = {0, 0, 0, 0};
  m_source->cpuid(leaf, subleaf, regs);
  m_eax = regs[0];
  m_ebx = regs[1];
  m_ecx = regs[2];
  m_edx = regs[3];
}

// reg refers to one of the member registers, so it is read after retrieve_cpuid_info(1) has
// refilled it; taking it by value would test whatever the previous query left there.
int CpuIdFeatures::leaf1Bit(const uint32_t& reg, int bit)
{
  if (m_maxBasicLeaf == 0)
    return 0;
  retrieve_cpuid_info(1);
  return (reg >> bit) & 1u;
}

int CpuIdFeatures::support_avx2()
{
  // Leaf 7 exists only when the highest basic leaf is at least 7.
  if (m_maxBasicLeaf <= 6)
    return 0;
  retrieve_cpuid_info(7, 0);
  return (m_ebx >> 5) & 1u;
}

int CpuIdFeatures::support_avx512bw()
{
  if (m_maxBasicLeaf <= 6)
    return 0;
  retrieve_cpuid_info(7, 0);
  // Each term is 0 or 1, so the product is 1 only when both bits are set.
  return ((m_ebx >> 16) & 1u) & ((m_ebx >> 30) & 1u);
}

const char* cpuExtensionName(cpu_extension_t level)
{
  switch (level) {
  case CPU_EXTENSION_NONE:
    return "none";
  case CPU_EXTENSION_MMX:
    return "mmx";
  case CPU_EXTENSION_SSE:
    return "sse";
  case CPU_EXTENSION_SSE2:
    return "sse2";
  case CPU_EXTENSION_SSE3:
    return "sse3";
  case CPU_EXTENSION_SSSE3:
    return "ssse3";
  case CPU_EXTENSION_SSE4_1:
    return "sse4.1";
  case CPU_EXTENSION_SSE4_2:
    return "sse4.2";
  case CPU_EXTENSION_AVX:
    return "avx";
  case CPU_EXTENSION_AVX2:
    return "avx2";
  case CPU_EXTENSION_AVX512BW:
    return "avx512bw";
  }
  return "unknown";
}

SimdDetector::SimdDetector(const CpuIdSource& source) : m_features(source)
{}

SimdDetector::~SimdDetector() = default;

bool SimdDetector::checkOsSaveYmm()
{
  // XGETBV is undefined without OSXSAVE: such a processor has no YMM state.
  if (!m_features.support_osxsave())
    return false;
  const uint64_t xcr0 = m_features.xgetbv(0);
  // 0x6 is bits 1 and 2: XMM and YMM state enabled in XCR0.
  return (xcr0 & 0x6u) == 0x6u;
}

bool SimdDetector::checkOsSaveZmm()
{
  if (!m_features.support_osxsave())
    return false;
  const uint64_t xcr0 = m_features.xgetbv(0);
  // 0xE6 is bits 1, 2, 5, 6 and 7, all of which must be set.
  return (xcr0 & 0xE6u) == 0xE6u;
}

bool SimdDetector::detected(cpu_extension_t level, bool limited)
{
  // Compared by the enum's integer order, so a level above the ceiling is refused before any CPUID
  // query runs.
  if (limited && level > g_levelCeiling.load(std::memory_order_relaxed))
    return false;
  switch (level) {
  case CPU_EXTENSION_NONE:
    return true;
  case CPU_EXTENSION_MMX:
    return m_features.support_mmx() != 0;
  case CPU_EXTENSION_SSE:
    return m_features.support_sse() != 0;
  case CPU_EXTENSION_SSE2:
    return m_features.support_sse2() != 0;
  case CPU_EXTENSION_SSE3:
    return m_features.support_sse3() != 0;
  case CPU_EXTENSION_SSSE3:
    return m_features.support_ssse3() != 0;
  case CPU_EXTENSION_SSE4_1:
    return m_features.support_sse4_1() != 0;
  case CPU_EXTENSION_SSE4_2:
    return m_features.support_sse4_2() != 0;
  case CPU_EXTENSION_AVX:
    return m_features.support_osxsave() && m_features.support_avx() && checkOsSaveYmm();
  case CPU_EXTENSION_AVX2:
    // The same limited flag is passed on, so AVX2 also requires AVX, under the same ceiling.
    return detected(CPU_EXTENSION_AVX, limited) && m_features.support_avx2() != 0;
  case CPU_EXTENSION_AVX512BW:
    return detected(CPU_EXTENSION_AVX2, limited) && m_features.support_avx512bw() != 0 && checkOsSaveZmm();
  }
  // Reached only for an integer value outside the enumerators.
  return false;
}

bool SimdDetector::mmxDetected()
{
  return detected(CPU_EXTENSION_MMX, true);
}
bool SimdDetector::sseDetected()
{
  return detected(CPU_EXTENSION_SSE, true);
}
bool SimdDetector::sse2Detected()
{
  return detected(CPU_EXTENSION_SSE2, true);
}
bool SimdDetector::sse3Detected()
{
  return detected(CPU_EXTENSION_SSE3, true);
}
bool SimdDetector::ssse3Detected()
{
  return detected(CPU_EXTENSION_SSSE3, true);
}
bool SimdDetector::sse4_1Detected()
{
  return detected(CPU_EXTENSION_SSE4_1, true);
}
bool SimdDetector::sse4_2Detected()
{
  return detected(CPU_EXTENSION_SSE4_2, true);
}
bool SimdDetector::avxDetected()
{
  return detected(CPU_EXTENSION_AVX, true);
}
bool SimdDetector::avx2Detected()
{
  return detected(CPU_EXTENSION_AVX2, true);
}
bool SimdDetector::avx512bwDetected()
{
  return detected(CPU_EXTENSION_AVX512BW, true);
}

cpu_extension_t SimdDetector::highestLevel(bool limited)
{
  // Highest first: the first extension whose own test succeeds wins, so a
  // processor whose system does not save YMM state falls through to SSE4.2
  // (and one that does not save ZMM state to AVX2).
  for (int level = CPU_EXTENSION_AVX512BW; level >= CPU_EXTENSION_MMX; --level) {
    if (detected(static_cast<cpu_extension_t>(level), limited)) {
      return static_cast<cpu_extension_t>(level);
    }
  }
  return CPU_EXTENSION_NONE;
}

cpu_extension_t SimdDetector::higher_instruction_set()
{
  return highestLevel(true);
}

void SimdDetector::setLevelCeiling(cpu_extension_t ceiling)
{
  g_levelCeiling.store(ceiling, std::memory_order_relaxed);
}

cpu_extension_t SimdDetector::levelCeiling()
{
  return static_cast<cpu_extension_t>(g_levelCeiling.load(std::memory_order_relaxed));
}

cpu_extension_t SimdDetector::processLevel()
{
  // A function-local static, so detection with limited false runs once, on the first call; a later
  // change of ceiling is still applied because the ceiling is read on every call. Example:
  // hardware AVX2 (9) under ceiling SSE4_2 (7) gives SSE4_2.
  static const cpu_extension_t hardwareLevel = SimdDetector().highestLevel(false);
  const cpu_extension_t ceiling = levelCeiling();
  return hardwareLevel < ceiling ? hardwareLevel : ceiling;
}
