/*
 * Checks SimdDetector against a scripted processor: fakeCpuid and fakeXgetbv answer from the
 * global g_cpu, and kFakeSource hands them to the detector. Each test must therefore set g_cpu
 * before constructing a detector. The parameterised cases map CPUID feature bits and XCR0 state
 * bits to the highest level reported, including cases where a missing lower feature or unsaved
 * register state caps the answer. UnlimitedCeiling saves and restores the process-wide level
 * ceiling around a test, so a level forced for the whole run does not alter the probe results
 * checked here.
 */
#include "simd/SimdDetector.h"

#include <gtest/gtest.h>

namespace {

// A scripted processor: leaf 0, leaf 1 (ECX, EDX), leaf 7 (EBX) and XCR0.
struct FakeCpu {
  uint32_t maxBasicLeaf;
  uint32_t leaf1Ecx;
  uint32_t leaf1Edx;
  uint32_t leaf7Ebx;
  uint64_t xcr0;
};

FakeCpu g_cpu;
int g_xgetbvCalls = 0;

// All four registers are cleared first, so any leaf or bit not scripted reads as zero.
void fakeCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])
{
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 0)
    regs[0] = g_cpu.maxBasicLeaf;
  // Extended leaves report a fixed maximum of 0x80000008 whatever processor is scripted.
  if (leaf == 0x80000000u)
    regs[0] = 0x80000008u;
  // Leaves above the scripted maximum return zeros. This is how "Avx2BitWithoutLeaf7", with
  // maximum 6, hides its leaf-7 bits, and how "NoBasicLeaf" hides all of its set bits.
  if (leaf > g_cpu.maxBasicLeaf && leaf < 0x80000000u)
    return;
  if (leaf == 1) {
    regs[2] = g_cpu.leaf1Ecx;
    regs[3] = g_cpu.leaf1Edx;
  }
  if (leaf == 7 && subleaf == 0)
    regs[1] = g_cpu.leaf7Ebx;
}

uint64_t fakeXgetbv(uint32_t index)
{
  // Counts calls so a test can show XGETBV was never reached.
  ++g_xgetbvCalls;
  return index == 0 ? g_cpu.xcr0 : 0;
}

const CpuIdSource kFakeSource{&fakeCpuid, &fakeXgetbv};

// Standard CPUID bit positions in leaf 1 EDX and ECX and leaf 7 EBX.
constexpr uint32_t kEdxMmx = 1u << 23, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;
constexpr uint32_t kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9, kEcxSse41 = 1u << 19, kEcxSse42 = 1u << 20,
                   kEcxOsxsave = 1u << 27, kEcxAvx = 1u << 28;
constexpr uint32_t kEbxAvx2 = 1u << 5, kEbxAvx512f = 1u << 16, kEbxAvx512bw = 1u << 30;
constexpr uint32_t kEbxAvx512 = kEbxAvx2 | kEbxAvx512f | kEbxAvx512bw;
constexpr uint32_t kEdxAll = kEdxMmx | kEdxSse | kEdxSse2;
constexpr uint32_t kEcxUpTo42 = kEcxSse3 | kEcxSsse3 | kEcxSse41 | kEcxSse42;

struct LevelCase {
  const char* name;
  FakeCpu cpu;
  cpu_extension_t expected;
};

// The probe's own logic is checked with no ceiling, whatever level the run forces.
class UnlimitedCeiling {
protected:
  // Raising the ceiling to the top level here and restoring the saved value in the destructor
  // brackets each test that inherits this class.
  UnlimitedCeiling() : m_saved(SimdDetector::levelCeiling()) { SimdDetector::setLevelCeiling(CPU_EXTENSION_AVX512BW); }
  ~UnlimitedCeiling() { SimdDetector::setLevelCeiling(m_saved); }

private:
  cpu_extension_t m_saved;
};

class SimdDetectorLevel : public ::testing::TestWithParam<LevelCase>, UnlimitedCeiling {};
class SimdDetectorProbe : public ::testing::Test, UnlimitedCeiling {};

TEST_P(SimdDetectorLevel, ReportsHighestUsableLevel)
{
  g_cpu = GetParam().cpu;
  SimdDetector detector(kFakeSource);
  EXPECT_EQ(detector.higher_instruction_set(), GetParam().expected);
}

// In XCR0, 0x7 holds the x87, SSE and AVX state bits, and 0xE7 adds the three AVX-512 state bits;
// 0x3 lacks the YMM bit. A missing lower level caps the answer, so AVX-512 bits without AVX2 still
// give only AVX.
INSTANTIATE_TEST_SUITE_P(
    Processors, SimdDetectorLevel,
    ::testing::Values(
        LevelCase{"NoBasicLeaf", {0, ~0u, ~0u, ~0u, 6}, CPU_EXTENSION_NONE},
        LevelCase{"NothingSet", {1, 0, 0, 0, 0}, CPU_EXTENSION_NONE},
        LevelCase{"MmxOnly", {1, 0, kEdxMmx, 0, 0}, CPU_EXTENSION_MMX},
        LevelCase{"Sse2", {1, 0, kEdxAll, 0, 0}, CPU_EXTENSION_SSE2},
        LevelCase{"Ssse3WithoutSse41", {1, kEcxSse3 | kEcxSsse3, kEdxAll, 0, 0}, CPU_EXTENSION_SSSE3},
        LevelCase{"Sse42NoAvx", {7, kEcxUpTo42, kEdxAll, 0, 0}, CPU_EXTENSION_SSE4_2},
        LevelCase{
            "AvxButYmmNotSaved", {7, kEcxUpTo42 | kEcxOsxsave | kEcxAvx, kEdxAll, kEbxAvx2, 0x3}, CPU_EXTENSION_SSE4_2},
        LevelCase{"AvxWithoutOsxsave", {7, kEcxUpTo42 | kEcxAvx, kEdxAll, kEbxAvx2, 0x7}, CPU_EXTENSION_SSE4_2},
        LevelCase{"Avx", {7, kEcxUpTo42 | kEcxOsxsave | kEcxAvx, kEdxAll, 0, 0x7}, CPU_EXTENSION_AVX},
        LevelCase{"Avx2", {7, kEcxUpTo42 | kEcxOsxsave | kEcxAvx, kEdxAll, kEbxAvx2, 0x7}, CPU_EXTENSION_AVX2},
        LevelCase{
            "Avx512bw", {7, kEcxUpTo42 | kEcxOsxsave | kEcxAvx, kEdxAll, kEbxAvx512, 0xE7}, CPU_EXTENSION_AVX512BW},
        LevelCase{"Avx512ButZmmNotSaved",
                  {7, kEcxUpTo42 | kEcxOsxsave | kEcxAvx, kEdxAll, kEbxAvx512, 0x7},
                  CPU_EXTENSION_AVX2},
        LevelCase{"Avx512FoundationWithoutBw",
                  {7, kEcxUpTo42 | kEcxOsxsave | kEcxAvx, kEdxAll, kEbxAvx2 | kEbxAvx512f, 0xE7},
                  CPU_EXTENSION_AVX2},
        LevelCase{"Avx512WithoutAvx2",
                  {7, kEcxUpTo42 | kEcxOsxsave | kEcxAvx, kEdxAll, kEbxAvx512f | kEbxAvx512bw, 0xE7},
                  CPU_EXTENSION_AVX},
        LevelCase{
            "Avx2BitWithoutLeaf7", {6, kEcxUpTo42 | kEcxOsxsave | kEcxAvx, kEdxAll, kEbxAvx2, 0x7}, CPU_EXTENSION_AVX}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST_F(SimdDetectorProbe, NeverExecutesXgetbvWithoutOsxsave)
{
  // With OSXSAVE clear, the detector must reject AVX without executing XGETBV, which faults when
  // the operating system has not enabled it.
  g_cpu = {7, kEcxUpTo42 | kEcxAvx, kEdxAll, kEbxAvx2, 0x7};
  g_xgetbvCalls = 0;
  SimdDetector detector(kFakeSource);
  EXPECT_FALSE(detector.checkOsSaveYmm());
  EXPECT_FALSE(detector.avx2Detected());
  EXPECT_EQ(g_xgetbvCalls, 0);
}

TEST(SimdDetector, FeaturesKeepLeafMaximaAndClearRegisters)
{
  g_cpu = {7, kEcxUpTo42, kEdxAll, 0, 0};
  CpuIdFeatures features(kFakeSource);
  EXPECT_EQ(features.maxBasicLeaf(), 7u);
  EXPECT_EQ(features.maxExtendedLeaf(), 0x80000008u);
  EXPECT_EQ(*features.eax(), 0u);
  EXPECT_EQ(*features.edx(), 0u);
  EXPECT_EQ(features.support_sse4_2(), 1);
  EXPECT_EQ(features.support_avx(), 0);
  EXPECT_EQ(*features.ecx(), kEcxUpTo42);
}

TEST_F(SimdDetectorProbe, CeilingLimitsEveryAnswer)
{
  g_cpu = {7, kEcxUpTo42 | kEcxOsxsave | kEcxAvx, kEdxAll, kEbxAvx512, 0xE7};
  SimdDetector::setLevelCeiling(CPU_EXTENSION_AVX2);
  // The scripted processor supports AVX-512BW, so each answer here comes from the ceiling alone.
  EXPECT_EQ(SimdDetector(kFakeSource).higher_instruction_set(), CPU_EXTENSION_AVX2);
  EXPECT_FALSE(SimdDetector(kFakeSource).avx512bwDetected());
  SimdDetector::setLevelCeiling(CPU_EXTENSION_SSSE3);
  SimdDetector detector(kFakeSource);
  EXPECT_EQ(detector.higher_instruction_set(), CPU_EXTENSION_SSSE3);
  EXPECT_TRUE(detector.sse2Detected());
  EXPECT_FALSE(detector.sse4_1Detected());
  EXPECT_FALSE(detector.avx2Detected());
  EXPECT_LE(SimdDetector::processLevel(), CPU_EXTENSION_SSSE3);
  SimdDetector::setLevelCeiling(CPU_EXTENSION_NONE);
  // This detector was built before the ceiling dropped, yet it answers false, so the ceiling is
  // applied when a query is made.
  EXPECT_FALSE(detector.mmxDetected());
  EXPECT_EQ(SimdDetector::processLevel(), CPU_EXTENSION_NONE);
}

TEST(SimdDetector, ThisProcessorHasAtLeastSse2)
{
  // Every x86-64 processor has SSE2; the real probe must see it.
  SimdDetector detector;
  // A level forced for the whole run may sit below SSE2, so these checks apply only when the
  // ceiling allows SSE2.
  if (SimdDetector::levelCeiling() >= CPU_EXTENSION_SSE2) {
    EXPECT_TRUE(detector.sse2Detected());
    EXPECT_GE(detector.higher_instruction_set(), CPU_EXTENSION_SSE2);
  }
  EXPECT_EQ(SimdDetector::processLevel(), detector.higher_instruction_set());
}

}  // namespace
