// Every function libstelox exports, called the wrong way: null, zero,
// negative, huge and mismatched arguments. Each call must return its error
// code (or the documented harmless result) and leave the process standing;
// the sanitizer build checks that nothing is read or written out of bounds.
#include "ContextFixtures.h"
#include "ZorBSP.h"
#include "ZorLinearAlgebra.h"
#include "ZorPlane.h"
#include "ZorPointCloud3d.h"
#include "ZorTransform3d.h"
#include "stelox.h"
#include "stelox_atomic.h"
#include "stelox_kernels.h"
#include "zor_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using context_fixtures::ContextHandle;

// INT_MAX as a size or count: its sum or product with any other positive size, such as kHuge + 1
// or 48 * kHuge, lies outside the int range.
constexpr int kHuge = INT_MAX;

// One entry per exported function: the name feeds SCOPED_TRACE and the callable takes the context,
// so one list can run against a null handle or a loaded one.
struct Misuse {
  const char* call;
  std::function<SteloxError(SteloxContext)> run;
};

// Outputs for calls that must not write them.
struct Outputs {
  // -7, 7 and the chosen enum values are sentinels; the null-context test compares fields against
  // a fresh Outputs, so a call that wrote before refusing its context would show.
  int i = -7, j = -7;
  float f = -7.0f, g = -7.0f, h = -7.0f;
  unsigned char byte = 7;
  SteloxCameraConfiguration configuration = SteloxCameraConfigurationWide;
  SteloxStereoAlgorithm algorithm = SteloxStereoAlgorithmSemiGlobal;
  SteloxEdgePrefilter prefilter = SteloxEdgePrefilterGradient;
  SteloxROI roi{};
  SteloxTransform transform{};
  SteloxImage image{};
  SteloxImage16 image16{};
  SteloxColorImage colour{};
  // Must stay null: a create call on a null context may not hand back an image.
  SteloxImage3d* image3d = nullptr;
  SteloxMonoStereoPair pair{};
  SteloxColorStereoPair colourPair{};
  // Stays null, so copying a null context never yields a handle.
  SteloxContext copy = nullptr;
};

// Every function that takes a context, with otherwise harmless arguments.
std::vector<Misuse> everyContextCall(Outputs& o)
{
  // Static so the buffer addresses the setters receive stay valid after this function returns,
  // which is when the lambdas actually run.
  static unsigned char pixels[16];
  static unsigned short words[16];
  static SteloxColorPixel colours[16];
  // Captured by value in the transform setter's lambda, the [&, identity] capture, because it is a
  // local of this function and would be gone before that lambda runs.
  const SteloxTransform identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // Each lambda captures o by reference and writes only into it, so the caller's Outputs must
  // outlive the vector; the other arguments are valid ones, leaving the context as the only thing
  // that can be wrong.
  return {
      {"steloxSetEdgeCorrelation", [&](SteloxContext c) { return steloxSetEdgeCorrelation(c, 1); }},
      {"steloxGetEdgeCorrelation", [&](SteloxContext c) { return steloxGetEdgeCorrelation(c, &o.i); }},
      {"steloxSetEdgeMask", [&](SteloxContext c) { return steloxSetEdgeMask(c, 7); }},
      {"steloxGetEdgeMask", [&](SteloxContext c) { return steloxGetEdgeMask(c, &o.i); }},
      {"steloxSetEdgePrefilter",
       [&](SteloxContext c) { return steloxSetEdgePrefilter(c, SteloxEdgePrefilterGradient); }},
      {"steloxGetEdgePrefilter", [&](SteloxContext c) { return steloxGetEdgePrefilter(c, &o.prefilter); }},
      {"steloxSetDoStereo", [&](SteloxContext c) { return steloxSetDoStereo(c, 1); }},
      {"steloxGetDoStereo", [&](SteloxContext c) { return steloxGetDoStereo(c, &o.i); }},
      {"steloxSetDisparity", [&](SteloxContext c) { return steloxSetDisparity(c, 0, 16); }},
      {"steloxGetDisparity", [&](SteloxContext c) { return steloxGetDisparity(c, &o.i, &o.j); }},
      {"steloxSetStereoMask", [&](SteloxContext c) { return steloxSetStereoMask(c, 7); }},
      {"steloxSetAnyStereoMask", [&](SteloxContext c) { return steloxSetAnyStereoMask(c, 8); }},
      {"steloxGetStereoMask", [&](SteloxContext c) { return steloxGetStereoMask(c, &o.i); }},
      {"steloxSetRectify", [&](SteloxContext c) { return steloxSetRectify(c, 1); }},
      {"steloxGetRectify", [&](SteloxContext c) { return steloxGetRectify(c, &o.i); }},
      {"steloxSetTextureValidation", [&](SteloxContext c) { return steloxSetTextureValidation(c, 1); }},
      {"steloxGetTextureValidation", [&](SteloxContext c) { return steloxGetTextureValidation(c, &o.i); }},
      {"steloxSetTextureValidationThreshold",
       [&](SteloxContext c) { return steloxSetTextureValidationThreshold(c, 1.0f); }},
      {"steloxGetTextureValidationThreshold",
       [&](SteloxContext c) { return steloxGetTextureValidationThreshold(c, &o.f); }},
      {"steloxSetTextureValidationMapping", [&](SteloxContext c) { return steloxSetTextureValidationMapping(c, 1); }},
      {"steloxGetTextureValidationMapping",
       [&](SteloxContext c) { return steloxGetTextureValidationMapping(c, &o.byte); }},
      {"steloxSetBackForthValidation", [&](SteloxContext c) { return steloxSetBackForthValidation(c, 1); }},
      {"steloxGetBackForthValidation", [&](SteloxContext c) { return steloxGetBackForthValidation(c, &o.i); }},
      {"steloxSetBackForthValidationMapping",
       [&](SteloxContext c) { return steloxSetBackForthValidationMapping(c, 1); }},
      {"steloxGetBackForthValidationMapping",
       [&](SteloxContext c) { return steloxGetBackForthValidationMapping(c, &o.byte); }},
      {"steloxSetSubpixelValidationMapping", [&](SteloxContext c) { return steloxSetSubpixelValidationMapping(c, 1); }},
      {"steloxGetSubpixelValidationMapping",
       [&](SteloxContext c) { return steloxGetSubpixelValidationMapping(c, &o.byte); }},
      {"steloxSetSurfaceValidation", [&](SteloxContext c) { return steloxSetSurfaceValidation(c, 1); }},
      {"steloxGetSurfaceValidation", [&](SteloxContext c) { return steloxGetSurfaceValidation(c, &o.i); }},
      {"steloxSetSurfaceValidationSize", [&](SteloxContext c) { return steloxSetSurfaceValidationSize(c, 10); }},
      {"steloxGetSurfaceValidationSize", [&](SteloxContext c) { return steloxGetSurfaceValidationSize(c, &o.i); }},
      {"steloxSetSurfaceValidationDifference",
       [&](SteloxContext c) { return steloxSetSurfaceValidationDifference(c, 1.0f); }},
      {"steloxGetSurfaceValidationDifference",
       [&](SteloxContext c) { return steloxGetSurfaceValidationDifference(c, &o.f); }},
      {"steloxSetSurfaceValidationMapping", [&](SteloxContext c) { return steloxSetSurfaceValidationMapping(c, 1); }},
      {"steloxGetSurfaceValidationMapping",
       [&](SteloxContext c) { return steloxGetSurfaceValidationMapping(c, &o.byte); }},
      {"steloxGetBaseline", [&](SteloxContext c) { return steloxGetBaseline(c, &o.f); }},
      {"steloxGetFocalLength", [&](SteloxContext c) { return steloxGetFocalLength(c, &o.f); }},
      {"steloxGetCalAspectRatio", [&](SteloxContext c) { return steloxGetCalAspectRatio(c, &o.f); }},
      {"steloxGetSerialNumber", [&](SteloxContext c) { return steloxGetSerialNumber(c, &o.i); }},
      {"steloxCopyContext", [&](SteloxContext c) { return steloxCopyContext(c, &o.copy); }},
      {"steloxSetCameraConfiguration",
       [&](SteloxContext c) { return steloxSetCameraConfiguration(c, SteloxCameraConfigurationNarrow); }},
      {"steloxGetCameraConfiguration",
       [&](SteloxContext c) { return steloxGetCameraConfiguration(c, &o.configuration); }},
      {"steloxGetDeviceConfiguration",
       [&](SteloxContext c) { return steloxGetDeviceConfiguration(c, &o.configuration); }},
      {"steloxWriteCurrentContextToFile",
       [&](SteloxContext c) { return steloxWriteCurrentContextToFile(c, "/nonexistent/folder/context.txt"); }},
      {"steloxWriteDefaultContextToFile",
       [&](SteloxContext c) { return steloxWriteDefaultContextToFile(c, "/nonexistent/folder/context.txt"); }},
      {"steloxSetResolution", [&](SteloxContext c) { return steloxSetResolution(c, 48, 64); }},
      {"steloxGetResolution", [&](SteloxContext c) { return steloxGetResolution(c, &o.i, &o.j); }},
      {"steloxSetSourceResolution", [&](SteloxContext c) { return steloxSetSourceResolution(c, 48, 64); }},
      {"steloxGetSourceResolution", [&](SteloxContext c) { return steloxGetSourceResolution(c, &o.i, &o.j); }},
      {"steloxSetRoi",
       [&](SteloxContext c) {
         // An 8x8 window at the origin, inside the 48x64 output the loaded-context tests set.
         return steloxSetRoi(c, SteloxROI{0, 0, 8, 8});
       }},
      {"steloxGetRoi", [&](SteloxContext c) { return steloxGetRoi(c, &o.roi); }},
      {"steloxSetRoiOn", [&](SteloxContext c) { return steloxSetRoiOn(c, 0); }},
      {"steloxGetRoiOn", [&](SteloxContext c) { return steloxGetRoiOn(c, &o.i); }},
      {"steloxGetOptimalNumRows", [&](SteloxContext c) { return steloxGetOptimalNumRows(c, 64, &o.i); }},
      {"steloxGetOptimalNumColumns", [&](SteloxContext c) { return steloxGetOptimalNumColumns(c, 48, &o.i); }},
      {"steloxPrepareRectificationData",
       [&](SteloxContext c) { return steloxPrepareRectificationData(c, 48, 64, 48, 64); }},
      {"steloxRectify", [&](SteloxContext c) { return steloxRectify(c, &o.pair); }},
      {"steloxColorRectify", [&](SteloxContext c) { return steloxColorRectify(c, &o.colourPair); }},
      {"steloxRectifyColorImage",
       [&](SteloxContext c) { return steloxRectifyColorImage(c, SteloxCameraRight, &o.colourPair, &o.colour); }},
      {"steloxStereo", [&](SteloxContext c) { return steloxStereo(c); }},
      {"steloxSetStereoAlgorithm",
       [&](SteloxContext c) { return steloxSetStereoAlgorithm(c, SteloxStereoAlgorithmCorrelation); }},
      {"steloxGetStereoAlgorithm", [&](SteloxContext c) { return steloxGetStereoAlgorithm(c, &o.algorithm); }},
      {"steloxSetOpenCVStereoMaskSize", [&](SteloxContext c) { return steloxSetOpenCVStereoMaskSize(c, 7); }},
      {"steloxGetOpenCVStereoMaskSize", [&](SteloxContext c) { return steloxGetOpenCVStereoMaskSize(c, &o.i); }},
      {"steloxSetOpenCVMinDisparity", [&](SteloxContext c) { return steloxSetOpenCVMinDisparity(c, 0); }},
      {"steloxGetOpenCVMinDisparity", [&](SteloxContext c) { return steloxGetOpenCVMinDisparity(c, &o.i); }},
      {"steloxSetOpenCVNumDisparities", [&](SteloxContext c) { return steloxSetOpenCVNumDisparities(c, 16); }},
      {"steloxGetOpenCVNumDisparities", [&](SteloxContext c) { return steloxGetOpenCVNumDisparities(c, &o.i); }},
      {"steloxSetOpenCVMaxDisparity", [&](SteloxContext c) { return steloxSetOpenCVMaxDisparity(c, 33); }},
      {"steloxGetOpenCVMaxDisparity", [&](SteloxContext c) { return steloxGetOpenCVMaxDisparity(c, &o.i); }},
      {"steloxSetOpenCVMinMaxDisparities", [&](SteloxContext c) { return steloxSetOpenCVMinMaxDisparities(c, 0, 32); }},
      {"steloxGetOpenCVMinMaxDisparities",
       [&](SteloxContext c) { return steloxGetOpenCVMinMaxDisparities(c, &o.i, &o.j); }},
      {"steloxSetOpenCVDisparityRange", [&](SteloxContext c) { return steloxSetOpenCVDisparityRange(c, 0, 32); }},
      {"steloxGetOpenCVDisparityRange", [&](SteloxContext c) { return steloxGetOpenCVDisparityRange(c, &o.i, &o.j); }},
      {"steloxSetOpenCVSpeckleWindowSize", [&](SteloxContext c) { return steloxSetOpenCVSpeckleWindowSize(c, 10); }},
      {"steloxGetOpenCVSpeckleWindowSize", [&](SteloxContext c) { return steloxGetOpenCVSpeckleWindowSize(c, &o.i); }},
      {"steloxSetOpenCVSpeckleRange", [&](SteloxContext c) { return steloxSetOpenCVSpeckleRange(c, 2); }},
      {"steloxGetOpenCVSpeckleRange", [&](SteloxContext c) { return steloxGetOpenCVSpeckleRange(c, &o.i); }},
      {"steloxSetOpenCVDisp12MaxDiff", [&](SteloxContext c) { return steloxSetOpenCVDisp12MaxDiff(c, 1); }},
      {"steloxGetOpenCVDisp12MaxDiff", [&](SteloxContext c) { return steloxGetOpenCVDisp12MaxDiff(c, &o.i); }},
      {"steloxSetOpenCVBMPreFilterType", [&](SteloxContext c) { return steloxSetOpenCVBMPreFilterType(c, 0); }},
      {"steloxGetOpenCVBMPreFilterType", [&](SteloxContext c) { return steloxGetOpenCVBMPreFilterType(c, &o.i); }},
      {"steloxSetOpenCVBMPreFilterSize", [&](SteloxContext c) { return steloxSetOpenCVBMPreFilterSize(c, 7); }},
      {"steloxGetOpenCVBMPreFilterSize", [&](SteloxContext c) { return steloxGetOpenCVBMPreFilterSize(c, &o.i); }},
      {"steloxSetOpenCVPreFilterCap", [&](SteloxContext c) { return steloxSetOpenCVPreFilterCap(c, 31); }},
      {"steloxGetOpenCVPreFilterCap", [&](SteloxContext c) { return steloxGetOpenCVPreFilterCap(c, &o.i); }},
      {"steloxSetOpenCVBMTextureThreshold", [&](SteloxContext c) { return steloxSetOpenCVBMTextureThreshold(c, 10); }},
      {"steloxGetOpenCVBMTextureThreshold",
       [&](SteloxContext c) { return steloxGetOpenCVBMTextureThreshold(c, &o.i); }},
      {"steloxSetOpenCVUniquenessRatio", [&](SteloxContext c) { return steloxSetOpenCVUniquenessRatio(c, 10); }},
      {"steloxGetOpenCVUniquenessRatio", [&](SteloxContext c) { return steloxGetOpenCVUniquenessRatio(c, &o.i); }},
      {"steloxSetOpenCVSGBMP1", [&](SteloxContext c) { return steloxSetOpenCVSGBMP1(c, 8); }},
      {"steloxGetOpenCVSGBMP1", [&](SteloxContext c) { return steloxGetOpenCVSGBMP1(c, &o.i); }},
      {"steloxSetOpenCVSGBMP2", [&](SteloxContext c) { return steloxSetOpenCVSGBMP2(c, 32); }},
      {"steloxGetOpenCVSGBMP2", [&](SteloxContext c) { return steloxGetOpenCVSGBMP2(c, &o.i); }},
      {"steloxSetOpenCVSGBMMode", [&](SteloxContext c) { return steloxSetOpenCVSGBMMode(c, 0); }},
      {"steloxGetOpenCVSGBMMode", [&](SteloxContext c) { return steloxGetOpenCVSGBMMode(c, &o.i); }},
      {"steloxGetImage",
       [&](SteloxContext c) { return steloxGetImage(c, SteloxImageTypeRectified, SteloxCameraRight, &o.image); }},
      {"steloxGetImage16",
       [&](SteloxContext c) {
         // Disparity maps are requested on the reference camera, while the 8-bit and colour
         // getters use the right one.
         return steloxGetImage16(c, SteloxImage16TypeDisparity, SteloxCameraReference, &o.image16);
       }},
      {"steloxGetColorImage",
       [&](SteloxContext c) { return steloxGetColorImage(c, SteloxColorImageTypeRaw, SteloxCameraRight, &o.colour); }},
      {"steloxSetImageBuffer",
       [&](SteloxContext c) { return steloxSetImageBuffer(c, pixels, SteloxImageTypeRectified, SteloxCameraRight); }},
      {"steloxUnsetImageBuffer",
       [&](SteloxContext c) { return steloxUnsetImageBuffer(c, SteloxImageTypeRectified, SteloxCameraRight); }},
      {"steloxSetImage16Buffer",
       [&](SteloxContext c) {
         // The 16-bit setter gets the static word array, the same camera as its getter.
         return steloxSetImage16Buffer(c, words, SteloxImage16TypeDisparity, SteloxCameraReference);
       }},
      {"steloxUnsetImage16Buffer",
       [&](SteloxContext c) { return steloxUnsetImage16Buffer(c, SteloxImage16TypeDisparity, SteloxCameraReference); }},
      {"steloxSetColorImageBuffer",
       [&](SteloxContext c) { return steloxSetColorImageBuffer(c, colours, SteloxCameraRight); }},
      {"steloxUnsetColorImageBuffer",
       [&](SteloxContext c) { return steloxUnsetColorImageBuffer(c, SteloxCameraRight); }},
      {"steloxRectifyPixel",
       [&](SteloxContext c) { return steloxRectifyPixel(c, SteloxCameraRight, 1.0f, 1.0f, &o.f, &o.g); }},
      {"steloxUnrectifyPixel",
       [&](SteloxContext c) { return steloxUnrectifyPixel(c, SteloxCameraRight, 1.0f, 1.0f, &o.f, &o.g); }},
      {"steloxRCDToXYZ", [&](SteloxContext c) { return steloxRCDToXYZ(c, 1, 1, 4, &o.f, &o.g, &o.h); }},
      {"steloxRCDFloatToXYZ", [&](SteloxContext c) { return steloxRCDFloatToXYZ(c, 1, 1, 4, &o.f, &o.g, &o.h); }},
      {"steloxRCD16ToXYZ", [&](SteloxContext c) { return steloxRCD16ToXYZ(c, 1, 1, 64, &o.f, &o.g, &o.h); }},
      {"steloxXYZToRCD", [&](SteloxContext c) { return steloxXYZToRCD(c, 0, 0, 1, &o.f, &o.g, &o.h); }},
      {"steloxRCDToWorldXYZ", [&](SteloxContext c) { return steloxRCDToWorldXYZ(c, 1, 1, 4, &o.f, &o.g, &o.h); }},
      {"steloxRCDFloatToWorldXYZ",
       [&](SteloxContext c) { return steloxRCDFloatToWorldXYZ(c, 1, 1, 4, &o.f, &o.g, &o.h); }},
      {"steloxRCD16ToWorldXYZ", [&](SteloxContext c) { return steloxRCD16ToWorldXYZ(c, 1, 1, 64, &o.f, &o.g, &o.h); }},
      {"steloxWorldXYZToRCD", [&](SteloxContext c) { return steloxWorldXYZToRCD(c, 0, 0, 1, &o.f, &o.g, &o.h); }},
      {"steloxGetImageCenter", [&](SteloxContext c) { return steloxGetImageCenter(c, &o.f, &o.g); }},
      {"steloxSetSteloxToWorldTransform",
       [&, identity](SteloxContext c) { return steloxSetSteloxToWorldTransform(c, &identity); }},
      {"steloxGetSteloxToWorldTransform",
       [&](SteloxContext c) { return steloxGetSteloxToWorldTransform(c, &o.transform); }},
      {"steloxCreateImage3d", [&](SteloxContext c) { return steloxCreateImage3d(c, &o.image3d); }},
      {"steloxExtractImage3d",
       [&](SteloxContext c) {
         // A 1x1 record with no data; rowIncrement 12 is one SteloxPoint3d, whose 12-byte size the
         // layout test checks.
         SteloxImage3d image{1, 1, 12, nullptr};
         return steloxExtractImage3d(c, &image);
       }},
      {"steloxExtractWorldImage3d",
       [&](SteloxContext c) {
         SteloxImage3d image{1, 1, 12, nullptr};
         return steloxExtractWorldImage3d(c, &image);
       }},
      {"steloxBuildMonoStereoPairFromFile",
       [&](SteloxContext c) { return steloxBuildMonoStereoPairFromFile(c, "/nonexistent.pgm", &o.pair); }},
      {"steloxBuildColorStereoPairFromFile",
       [&](SteloxContext c) {
         // BGRU is a valid pixel format, so only the missing context is wrong with this call.
         return steloxBuildColorStereoPairFromFile(c, "/nonexistent.ppm", SteloxColorPixelFormatBGRU, &o.colourPair);
       }},
      {"steloxDestroyContext", [&](SteloxContext c) { return steloxDestroyContext(c); }},
  };
}

// Every function taking a context must check the context before its other arguments and outputs.
TEST(InterfaceMisuse, EveryContextFunctionRefusesANullContextFirst)
{
  Outputs outputs;
  // Default-constructed and const: the values every output must still hold after the loop.
  const Outputs untouched;
  for (const Misuse& m : everyContextCall(outputs)) {
    SCOPED_TRACE(m.call);
    // The other arguments are the valid ones from everyContextCall, so the null handle is the only
    // fault.
    const SteloxError result = m.run(nullptr);
    // Destroying nothing is harmless; everything else names the context.
    if (std::string(m.call) == "steloxDestroyContext")
      EXPECT_TRUE(result == SteloxErrorOk || result == SteloxErrorInvalidContext);
    else
      EXPECT_EQ(result, SteloxErrorInvalidContext);
  }
  // A sample of the outputs: i and f, which most getters write, plus the pointer outputs of image
  // getters, create and copy.
  EXPECT_EQ(outputs.i, untouched.i);
  EXPECT_EQ(outputs.f, untouched.f);
  EXPECT_EQ(outputs.copy, nullptr);
  EXPECT_EQ(outputs.image3d, nullptr);
  EXPECT_EQ(outputs.image.data, nullptr);
}

// Every getter of a loaded context with null output pointers.
TEST(InterfaceMisuse, GettersRefuseNullOutputs)
{
  // ContextHandle owns a context built from the fixture's calibration text; get() is null if
  // loading failed.
  ContextHandle context(context_fixtures::configuration());
  ASSERT_NE(context.get(), nullptr);
  // A small 48x64 output for the calls that size anything from it; the later loaded-context tests
  // use the same size.
  ASSERT_EQ(steloxSetResolution(context, 48, 64), SteloxErrorOk);
  // Besides getters, the list holds calls whose input pointer is null, such as the transform
  // setter, steloxRectify and the pair builders; each must answer SteloxErrorNullBuffer.
  const std::vector<Misuse> getters = {
      {"steloxGetEdgeCorrelation", [](SteloxContext c) { return steloxGetEdgeCorrelation(c, nullptr); }},
      {"steloxGetEdgeMask", [](SteloxContext c) { return steloxGetEdgeMask(c, nullptr); }},
      {"steloxGetEdgePrefilter", [](SteloxContext c) { return steloxGetEdgePrefilter(c, nullptr); }},
      {"steloxGetDoStereo", [](SteloxContext c) { return steloxGetDoStereo(c, nullptr); }},
      {"steloxGetDisparity", [](SteloxContext c) { return steloxGetDisparity(c, nullptr, nullptr); }},
      {"steloxGetStereoMask", [](SteloxContext c) { return steloxGetStereoMask(c, nullptr); }},
      {"steloxGetRectify", [](SteloxContext c) { return steloxGetRectify(c, nullptr); }},
      {"steloxGetTextureValidation", [](SteloxContext c) { return steloxGetTextureValidation(c, nullptr); }},
      {"steloxGetTextureValidationThreshold",
       [](SteloxContext c) { return steloxGetTextureValidationThreshold(c, nullptr); }},
      {"steloxGetTextureValidationMapping",
       [](SteloxContext c) { return steloxGetTextureValidationMapping(c, nullptr); }},
      {"steloxGetBackForthValidation", [](SteloxContext c) { return steloxGetBackForthValidation(c, nullptr); }},
      {"steloxGetBackForthValidationMapping",
       [](SteloxContext c) { return steloxGetBackForthValidationMapping(c, nullptr); }},
      {"steloxGetSubpixelValidationMapping",
       [](SteloxContext c) { return steloxGetSubpixelValidationMapping(c, nullptr); }},
      {"steloxGetSurfaceValidation", [](SteloxContext c) { return steloxGetSurfaceValidation(c, nullptr); }},
      {"steloxGetSurfaceValidationSize", [](SteloxContext c) { return steloxGetSurfaceValidationSize(c, nullptr); }},
      {"steloxGetSurfaceValidationDifference",
       [](SteloxContext c) { return steloxGetSurfaceValidationDifference(c, nullptr); }},
      {"steloxGetSurfaceValidationMapping",
       [](SteloxContext c) { return steloxGetSurfaceValidationMapping(c, nullptr); }},
      {"steloxGetBaseline", [](SteloxContext c) { return steloxGetBaseline(c, nullptr); }},
      {"steloxGetFocalLength", [](SteloxContext c) { return steloxGetFocalLength(c, nullptr); }},
      {"steloxGetCalAspectRatio", [](SteloxContext c) { return steloxGetCalAspectRatio(c, nullptr); }},
      {"steloxGetSerialNumber", [](SteloxContext c) { return steloxGetSerialNumber(c, nullptr); }},
      {"steloxCopyContext", [](SteloxContext c) { return steloxCopyContext(c, nullptr); }},
      {"steloxGetCameraConfiguration", [](SteloxContext c) { return steloxGetCameraConfiguration(c, nullptr); }},
      {"steloxGetDeviceConfiguration", [](SteloxContext c) { return steloxGetDeviceConfiguration(c, nullptr); }},
      {"steloxGetResolution", [](SteloxContext c) { return steloxGetResolution(c, nullptr, nullptr); }},
      {"steloxGetSourceResolution", [](SteloxContext c) { return steloxGetSourceResolution(c, nullptr, nullptr); }},
      {"steloxGetRoi", [](SteloxContext c) { return steloxGetRoi(c, nullptr); }},
      {"steloxGetRoiOn", [](SteloxContext c) { return steloxGetRoiOn(c, nullptr); }},
      {"steloxGetOptimalNumRows", [](SteloxContext c) { return steloxGetOptimalNumRows(c, 64, nullptr); }},
      {"steloxGetOptimalNumColumns", [](SteloxContext c) { return steloxGetOptimalNumColumns(c, 48, nullptr); }},
      {"steloxGetStereoAlgorithm", [](SteloxContext c) { return steloxGetStereoAlgorithm(c, nullptr); }},
      {"steloxGetOpenCVStereoMaskSize", [](SteloxContext c) { return steloxGetOpenCVStereoMaskSize(c, nullptr); }},
      {"steloxGetOpenCVMinDisparity", [](SteloxContext c) { return steloxGetOpenCVMinDisparity(c, nullptr); }},
      {"steloxGetOpenCVNumDisparities", [](SteloxContext c) { return steloxGetOpenCVNumDisparities(c, nullptr); }},
      {"steloxGetOpenCVMaxDisparity", [](SteloxContext c) { return steloxGetOpenCVMaxDisparity(c, nullptr); }},
      {"steloxGetOpenCVMinMaxDisparities",
       [](SteloxContext c) { return steloxGetOpenCVMinMaxDisparities(c, nullptr, nullptr); }},
      {"steloxGetOpenCVDisparityRange",
       [](SteloxContext c) { return steloxGetOpenCVDisparityRange(c, nullptr, nullptr); }},
      {"steloxGetOpenCVSpeckleWindowSize",
       [](SteloxContext c) { return steloxGetOpenCVSpeckleWindowSize(c, nullptr); }},
      {"steloxGetOpenCVSpeckleRange", [](SteloxContext c) { return steloxGetOpenCVSpeckleRange(c, nullptr); }},
      {"steloxGetOpenCVDisp12MaxDiff", [](SteloxContext c) { return steloxGetOpenCVDisp12MaxDiff(c, nullptr); }},
      {"steloxGetOpenCVBMPreFilterType", [](SteloxContext c) { return steloxGetOpenCVBMPreFilterType(c, nullptr); }},
      {"steloxGetOpenCVBMPreFilterSize", [](SteloxContext c) { return steloxGetOpenCVBMPreFilterSize(c, nullptr); }},
      {"steloxGetOpenCVPreFilterCap", [](SteloxContext c) { return steloxGetOpenCVPreFilterCap(c, nullptr); }},
      {"steloxGetOpenCVBMTextureThreshold",
       [](SteloxContext c) { return steloxGetOpenCVBMTextureThreshold(c, nullptr); }},
      {"steloxGetOpenCVUniquenessRatio", [](SteloxContext c) { return steloxGetOpenCVUniquenessRatio(c, nullptr); }},
      {"steloxGetOpenCVSGBMP1", [](SteloxContext c) { return steloxGetOpenCVSGBMP1(c, nullptr); }},
      {"steloxGetOpenCVSGBMP2", [](SteloxContext c) { return steloxGetOpenCVSGBMP2(c, nullptr); }},
      {"steloxGetOpenCVSGBMMode", [](SteloxContext c) { return steloxGetOpenCVSGBMMode(c, nullptr); }},
      {"steloxGetImage",
       [](SteloxContext c) { return steloxGetImage(c, SteloxImageTypeRectified, SteloxCameraRight, nullptr); }},
      {"steloxGetImage16",
       [](SteloxContext c) {
         // Stereo is turned on first so the disparity request differs from a valid one only in its
         // null output; the setting stays on for the entries after it.
         steloxSetDoStereo(c, 1);
         return steloxGetImage16(c, SteloxImage16TypeDisparity, SteloxCameraReference, nullptr);
       }},
      {"steloxGetColorImage",
       [](SteloxContext c) { return steloxGetColorImage(c, SteloxColorImageTypeRaw, SteloxCameraRight, nullptr); }},
      {"steloxRectifyPixel",
       [](SteloxContext c) { return steloxRectifyPixel(c, SteloxCameraRight, 1, 1, nullptr, nullptr); }},
      {"steloxUnrectifyPixel",
       [](SteloxContext c) { return steloxUnrectifyPixel(c, SteloxCameraRight, 1, 1, nullptr, nullptr); }},
      {"steloxRCDToXYZ", [](SteloxContext c) { return steloxRCDToXYZ(c, 1, 1, 4, nullptr, nullptr, nullptr); }},
      {"steloxRCDFloatToXYZ",
       [](SteloxContext c) { return steloxRCDFloatToXYZ(c, 1, 1, 4, nullptr, nullptr, nullptr); }},
      {"steloxRCD16ToXYZ", [](SteloxContext c) { return steloxRCD16ToXYZ(c, 1, 1, 64, nullptr, nullptr, nullptr); }},
      {"steloxXYZToRCD", [](SteloxContext c) { return steloxXYZToRCD(c, 0, 0, 1, nullptr, nullptr, nullptr); }},
      {"steloxRCDToWorldXYZ",
       [](SteloxContext c) { return steloxRCDToWorldXYZ(c, 1, 1, 4, nullptr, nullptr, nullptr); }},
      {"steloxRCDFloatToWorldXYZ",
       [](SteloxContext c) { return steloxRCDFloatToWorldXYZ(c, 1, 1, 4, nullptr, nullptr, nullptr); }},
      {"steloxRCD16ToWorldXYZ",
       [](SteloxContext c) { return steloxRCD16ToWorldXYZ(c, 1, 1, 64, nullptr, nullptr, nullptr); }},
      {"steloxWorldXYZToRCD",
       [](SteloxContext c) { return steloxWorldXYZToRCD(c, 0, 0, 1, nullptr, nullptr, nullptr); }},
      {"steloxGetImageCenter", [](SteloxContext c) { return steloxGetImageCenter(c, nullptr, nullptr); }},
      {"steloxSetSteloxToWorldTransform", [](SteloxContext c) { return steloxSetSteloxToWorldTransform(c, nullptr); }},
      {"steloxGetSteloxToWorldTransform", [](SteloxContext c) { return steloxGetSteloxToWorldTransform(c, nullptr); }},
      {"steloxCreateImage3d", [](SteloxContext c) { return steloxCreateImage3d(c, nullptr); }},
      {"steloxExtractImage3d", [](SteloxContext c) { return steloxExtractImage3d(c, nullptr); }},
      {"steloxExtractWorldImage3d", [](SteloxContext c) { return steloxExtractWorldImage3d(c, nullptr); }},
      {"steloxRectify", [](SteloxContext c) { return steloxRectify(c, nullptr); }},
      {"steloxColorRectify", [](SteloxContext c) { return steloxColorRectify(c, nullptr); }},
      {"steloxRectifyColorImage",
       [](SteloxContext c) { return steloxRectifyColorImage(c, SteloxCameraRight, nullptr, nullptr); }},
      {"steloxBuildMonoStereoPairFromFile",
       [](SteloxContext c) { return steloxBuildMonoStereoPairFromFile(c, "/nonexistent.pgm", nullptr); }},
      {"steloxBuildColorStereoPairFromFile",
       [](SteloxContext c) {
         // The file is missing too, yet the expected code is SteloxErrorNullBuffer: a null output
         // pair must be reported ahead of the file.
         return steloxBuildColorStereoPairFromFile(c, "/nonexistent.ppm", SteloxColorPixelFormatBGRU, nullptr);
       }},
  };
  // All entries run on the same loaded context in list order.
  for (const Misuse& m : getters) {
    SCOPED_TRACE(m.call);
    EXPECT_EQ(m.run(context), SteloxErrorNullBuffer);
  }
}

// Setters and processing calls of a loaded context with values out of range:
// each gives a code other than success and leaves the context working.
TEST(InterfaceMisuse, OutOfRangeArgumentsGiveTheirCodes)
{
  // All cases below share this one context, run in order, so a case sees whatever the earlier ones
  // left.
  ContextHandle context(context_fixtures::configuration());
  ASSERT_NE(context.get(), nullptr);
  ASSERT_EQ(steloxSetResolution(context, 48, 64), SteloxErrorOk);
  // A uniform 48x64 grey frame, 3072 bytes, backing the test images below.
  std::vector<unsigned char> raw(48 * 64, 128);
  struct Case {
    const char* call;
    std::function<SteloxError(SteloxContext)> run;
    SteloxError expected;
  };
  // No size and no data: the empty stereo input.
  const SteloxImage empty{0, 0, 0, nullptr};
  // rowIncrement 64 is exactly one row of 64 one-byte pixels.
  const SteloxImage small{48, 64, 64, raw.data()};
  // 32 bytes is half of what each 64-pixel row needs.
  const SteloxImage shortRows{48, 64, 32, raw.data()};
  const SteloxImage lying{kHuge, kHuge, kHuge, raw.data()};
  // Negative sizes over real data, so only the sizes are wrong.
  const SteloxImage negative{-48, -64, -64, raw.data()};
  // Order matters: the stereo-before-rectify case needs every earlier rectify to have failed, and
  // the algorithm-99 case restores what it changes so the later cases and the final check see a
  // normal context.
  const std::vector<Case> cases = {
      {"steloxSetEdgeMask(-1)", [](SteloxContext c) { return steloxSetEdgeMask(c, -1); }, SteloxErrorInvalidSetting},
      {"steloxSetEdgeMask(huge)", [](SteloxContext c) { return steloxSetEdgeMask(c, kHuge); },
       SteloxErrorInvalidSetting},
      {"steloxSetEdgeMask(4)", [](SteloxContext c) { return steloxSetEdgeMask(c, 4); }, SteloxErrorInvalidSetting},
      {"steloxSetEdgePrefilter(huge)",
       [](SteloxContext c) { return steloxSetEdgePrefilter(c, static_cast<SteloxEdgePrefilter>(kHuge)); },
       SteloxErrorInvalidSetting},
      {"steloxSetDisparity(0, 0)", [](SteloxContext c) { return steloxSetDisparity(c, 0, 0); },
       SteloxErrorInvalidNumberOfDisparities},
      {"steloxSetDisparity(0, -5)", [](SteloxContext c) { return steloxSetDisparity(c, 0, -5); },
       SteloxErrorInvalidNumberOfDisparities},
      {"steloxSetDisparity(-1, 16)", [](SteloxContext c) { return steloxSetDisparity(c, -1, 16); },
       SteloxErrorInvalidSetting},
      {"steloxSetDisparity(huge, huge)", [](SteloxContext c) { return steloxSetDisparity(c, kHuge, kHuge); },
       SteloxErrorInvalidSetting},
      {"steloxSetDisparity(huge, 16)", [](SteloxContext c) { return steloxSetDisparity(c, kHuge, 16); },
       SteloxErrorInvalidSetting},
      {"steloxSetDisparity(0, 4079)", [](SteloxContext c) { return steloxSetDisparity(c, 0, 4079); },
       SteloxErrorInvalidSetting},
      {"steloxSetStereoMask(0)", [](SteloxContext c) { return steloxSetStereoMask(c, 0); }, SteloxErrorInvalidSetting},
      {"steloxSetStereoMask(25)", [](SteloxContext c) { return steloxSetStereoMask(c, 25); },
       SteloxErrorInvalidSetting},
      {"steloxSetAnyStereoMask(0)", [](SteloxContext c) { return steloxSetAnyStereoMask(c, 0); },
       SteloxErrorInvalidSetting},
      {"steloxSetAnyStereoMask(-3)", [](SteloxContext c) { return steloxSetAnyStereoMask(c, -3); },
       SteloxErrorInvalidSetting},
      {"steloxSetTextureValidationThreshold(-1)",
       [](SteloxContext c) { return steloxSetTextureValidationThreshold(c, -1.0f); }, SteloxErrorInvalidSetting},
      {"steloxSetTextureValidationThreshold(NaN)",
       [](SteloxContext c) { return steloxSetTextureValidationThreshold(c, NAN); }, SteloxErrorInvalidSetting},
      {"steloxSetTextureValidationThreshold(inf)",
       [](SteloxContext c) { return steloxSetTextureValidationThreshold(c, INFINITY); }, SteloxErrorInvalidSetting},
      {"steloxSetSurfaceValidationSize(-1)", [](SteloxContext c) { return steloxSetSurfaceValidationSize(c, -1); },
       SteloxErrorInvalidSetting},
      {"steloxSetSurfaceValidationDifference(-1)",
       [](SteloxContext c) { return steloxSetSurfaceValidationDifference(c, -1.0f); }, SteloxErrorInvalidSetting},
      {"steloxSetSurfaceValidationDifference(NaN)",
       [](SteloxContext c) { return steloxSetSurfaceValidationDifference(c, NAN); }, SteloxErrorInvalidSetting},
      {"steloxSetCameraConfiguration(7)",
       [](SteloxContext c) { return steloxSetCameraConfiguration(c, static_cast<SteloxCameraConfiguration>(7)); },
       SteloxErrorInvalidCameraConfiguration},
      {"steloxSetCameraConfiguration(-1)",
       [](SteloxContext c) { return steloxSetCameraConfiguration(c, static_cast<SteloxCameraConfiguration>(-1)); },
       SteloxErrorInvalidCameraConfiguration},
      {"steloxWriteCurrentContextToFile(null)",
       [](SteloxContext c) { return steloxWriteCurrentContextToFile(c, nullptr); }, SteloxErrorInvalidFilename},
      {"steloxWriteDefaultContextToFile(null)",
       [](SteloxContext c) { return steloxWriteDefaultContextToFile(c, nullptr); }, SteloxErrorInvalidFilename},
      {"steloxWriteCurrentContextToFile(no folder)",
       [](SteloxContext c) { return steloxWriteCurrentContextToFile(c, "/nonexistent/folder/c.txt"); },
       SteloxErrorFileWrite},
      {"steloxSetResolution(0, 0)", [](SteloxContext c) { return steloxSetResolution(c, 0, 0); },
       SteloxErrorInvalidResolution},
      {"steloxSetResolution(-1, -1)", [](SteloxContext c) { return steloxSetResolution(c, -1, -1); },
       SteloxErrorInvalidResolution},
      {"steloxSetResolution(48, 5121)", [](SteloxContext c) { return steloxSetResolution(c, 48, 5121); },
       SteloxErrorTooManyOutputColumns},
      {"steloxSetResolution(48, huge)", [](SteloxContext c) { return steloxSetResolution(c, 48, kHuge); },
       SteloxErrorTooManyOutputColumns},
      {"steloxSetSourceResolution(0, 0)", [](SteloxContext c) { return steloxSetSourceResolution(c, 0, 0); },
       SteloxErrorInvalidSourceResolution},
      {"steloxSetSourceResolution(-5, 5)", [](SteloxContext c) { return steloxSetSourceResolution(c, -5, 5); },
       SteloxErrorInvalidSourceResolution},
      {"steloxSetRoi(negative)",
       [](SteloxContext c) {
         // An origin at -1, -1 lies outside the frame.
         return steloxSetRoi(c, SteloxROI{-1, -1, 8, 8});
       },
       SteloxErrorInvalidSetting},
      {"steloxSetRoi(empty)",
       [](SteloxContext c) {
         // A zero-size window is refused with the same code as a negative origin.
         return steloxSetRoi(c, SteloxROI{0, 0, 0, 0});
       },
       SteloxErrorInvalidSetting},
      {"steloxPrepareRectificationData(0)",
       [](SteloxContext c) { return steloxPrepareRectificationData(c, 0, 0, 0, 0); },
       SteloxErrorInvalidSourceResolution},
      {"steloxPrepareRectificationData(negative)",
       [](SteloxContext c) { return steloxPrepareRectificationData(c, -48, -64, -48, -64); },
       SteloxErrorInvalidSourceResolution},
      // A refused output size keeps the current one, whose tables are built.
      {"steloxPrepareRectificationData(output 0)",
       [](SteloxContext c) { return steloxPrepareRectificationData(c, 0, -1, 48, 64); }, SteloxErrorOk},
      {"steloxRectify(empty pair)",
       [&](SteloxContext c) {
         // Two empty images give SteloxErrorInvalidStereoInput, not a resolution or row increment
         // code.
         SteloxMonoStereoPair pair{empty, empty};
         return steloxRectify(c, &pair);
       },
       SteloxErrorInvalidStereoInput},
      {"steloxRectify(negative sizes)",
       [&](SteloxContext c) {
         // Negative sizes take the same code as empty ones, although the -64 increment is short as
         // well.
         SteloxMonoStereoPair pair{negative, negative};
         return steloxRectify(c, &pair);
       },
       SteloxErrorInvalidStereoInput},
      {"steloxRectify(short rows)",
       [&](SteloxContext c) {
         // The sizes are valid and only the increment is short, so the row increment code is
         // expected.
         SteloxMonoStereoPair pair{shortRows, shortRows};
         return steloxRectify(c, &pair);
       },
       SteloxErrorInvalidRowIncrement},
      {"steloxRectify(mismatched)",
       [&](SteloxContext c) {
         // A 48x64 image paired with a 24x32 one: each is valid alone, but the two disagree.
         SteloxMonoStereoPair pair{small, SteloxImage{24, 32, 32, raw.data()}};
         return steloxRectify(c, &pair);
       },
       SteloxErrorStereoInputSizeMismatch},
      {"steloxStereo(before rectify)", [](SteloxContext c) { return steloxStereo(c); },
       SteloxErrorRectificationNotDone},
      {"steloxSetStereoAlgorithm(99) then steloxStereo",
       [&](SteloxContext c) {
         // The setter's result is ignored, so refusing 99 there is not required; the refusal the
         // test requires comes from steloxStereo.
         steloxSetStereoAlgorithm(c, static_cast<SteloxStereoAlgorithm>(99));
         SteloxMonoStereoPair pair{small, small};
         // With rectification off, input and output sizes must agree, else
         // SteloxErrorRectifyOffInputOutputDiffer; source and output are both 48x64 here, so
         // rectify can succeed and the stereo call is reached.
         steloxSetRectify(c, 0);
         steloxSetSourceResolution(c, 48, 64);
         const SteloxError rectified = steloxRectify(c, &pair);
         const SteloxError matched = steloxStereo(c);
         // Correlation matching and rectification are restored before returning, whatever the two
         // results were.
         steloxSetStereoAlgorithm(c, SteloxStereoAlgorithmCorrelation);
         steloxSetRectify(c, 1);
         // A failed rectify is returned instead, so the case reports the step that broke rather
         // than a stereo code.
         return rectified == SteloxErrorOk ? matched : rectified;
       },
       SteloxErrorUnsupportedStereoAlgorithm},
      {"steloxSetOpenCVStereoMaskSize(-7)", [](SteloxContext c) { return steloxSetOpenCVStereoMaskSize(c, -7); },
       SteloxErrorInvalidSetting},
      {"steloxSetOpenCVStereoMaskSize(huge)", [](SteloxContext c) { return steloxSetOpenCVStereoMaskSize(c, kHuge); },
       SteloxErrorInvalidSetting},
      {"steloxSetOpenCVNumDisparities(0)", [](SteloxContext c) { return steloxSetOpenCVNumDisparities(c, 0); },
       SteloxErrorInvalidSetting},
      {"steloxSetOpenCVNumDisparities(-16)", [](SteloxContext c) { return steloxSetOpenCVNumDisparities(c, -16); },
       SteloxErrorInvalidSetting},
      {"steloxSetOpenCVMaxDisparity(INT_MIN)", [](SteloxContext c) { return steloxSetOpenCVMaxDisparity(c, INT_MIN); },
       SteloxErrorInvalidRequest},
      {"steloxSetOpenCVMinMaxDisparities(huge, -huge)",
       [](SteloxContext c) { return steloxSetOpenCVMinMaxDisparities(c, kHuge, -kHuge); }, SteloxErrorInvalidRequest},
      {"steloxSetOpenCVMinMaxDisparities(-huge, huge)",
       [](SteloxContext c) { return steloxSetOpenCVMinMaxDisparities(c, -kHuge, kHuge); }, SteloxErrorInvalidSetting},
      {"steloxSetOpenCVBMPreFilterType(2)", [](SteloxContext c) { return steloxSetOpenCVBMPreFilterType(c, 2); },
       SteloxErrorInvalidRequest},
      {"steloxSetOpenCVPreFilterCap(0)", [](SteloxContext c) { return steloxSetOpenCVPreFilterCap(c, 0); },
       SteloxErrorInvalidSetting},
      {"steloxSetOpenCVPreFilterCap(64)", [](SteloxContext c) { return steloxSetOpenCVPreFilterCap(c, 64); },
       SteloxErrorInvalidSetting},
      {"steloxSetOpenCVBMTextureThreshold(-1)",
       [](SteloxContext c) { return steloxSetOpenCVBMTextureThreshold(c, -1); }, SteloxErrorInvalidSetting},
      {"steloxSetOpenCVUniquenessRatio(-1)", [](SteloxContext c) { return steloxSetOpenCVUniquenessRatio(c, -1); },
       SteloxErrorInvalidSetting},
      {"steloxSetOpenCVSGBMMode(3)", [](SteloxContext c) { return steloxSetOpenCVSGBMMode(c, 3); },
       SteloxErrorInvalidRequest},
      {"steloxGetImage(type 9)",
       [](SteloxContext c) {
         // 9 is past the last 8-bit image type.
         SteloxImage image{};
         return steloxGetImage(c, static_cast<SteloxImageType>(9), SteloxCameraRight, &image);
       },
       SteloxErrorInvalidImageType},
      {"steloxGetImage(camera -1)",
       [](SteloxContext c) {
         SteloxImage image{};
         // A negative camera gives SteloxErrorInvalidCamera, not an image type code.
         return steloxGetImage(c, SteloxImageTypeRectified, static_cast<SteloxCamera>(-1), &image);
       },
       SteloxErrorInvalidCamera},
      {"steloxGetImage16(type 3)",
       [](SteloxContext c) {
         SteloxImage16 image{};
         // 3 is past the last 16-bit image type.
         return steloxGetImage16(c, static_cast<SteloxImage16Type>(3), SteloxCameraReference, &image);
       },
       SteloxErrorInvalidImageType},
      {"steloxGetColorImage(camera 5)",
       [](SteloxContext c) {
         SteloxColorImage image{};
         // Camera 5 lies above the enum, the counterpart of the -1 case.
         return steloxGetColorImage(c, SteloxColorImageTypeRaw, static_cast<SteloxCamera>(5), &image);
       },
       SteloxErrorInvalidCamera},
      // A null buffer is the unset call: harmless.
      {"steloxSetImageBuffer(null)",
       [](SteloxContext c) { return steloxSetImageBuffer(c, nullptr, SteloxImageTypeEdge, SteloxCameraLeft); },
       SteloxErrorOk},
      {"steloxSetImageBuffer(type -2)",
       [&](SteloxContext c) {
         // Unlike a null buffer, a bad type with a real buffer is an error.
         return steloxSetImageBuffer(c, raw.data(), static_cast<SteloxImageType>(-2), SteloxCameraLeft);
       },
       SteloxErrorInvalidImageType},
      // A null buffer is the unset call: harmless.
      {"steloxSetImage16Buffer(null)",
       [](SteloxContext c) {
         return steloxSetImage16Buffer(c, nullptr, SteloxImage16TypeDisparity, SteloxCameraReference);
       },
       SteloxErrorOk},
      // A null buffer is the unset call: harmless.
      {"steloxSetColorImageBuffer(null)",
       [](SteloxContext c) { return steloxSetColorImageBuffer(c, nullptr, SteloxCameraRight); }, SteloxErrorOk},
      {"steloxUnsetImageBuffer(camera 9)",
       [](SteloxContext c) { return steloxUnsetImageBuffer(c, SteloxImageTypeEdge, static_cast<SteloxCamera>(9)); },
       SteloxErrorInvalidCamera},
      {"steloxRCDToXYZ(outside)",
       [](SteloxContext c) {
         // Row 1e9 and column -1e9 lie far outside the 48x64 frame.
         float x, y, z;
         return steloxRCDToXYZ(c, 1e9f, -1e9f, 4, &x, &y, &z);
       },
       SteloxErrorInvalidCoordinates},
      {"steloxRCDToXYZ(NaN)",
       [](SteloxContext c) {
         float x, y, z;
         // NaN fails every range comparison, yet it must still be refused as a coordinate.
         return steloxRCDToXYZ(c, NAN, NAN, 4, &x, &y, &z);
       },
       SteloxErrorInvalidCoordinates},
      {"steloxRCD16ToXYZ(huge row)",
       [](SteloxContext c) {
         float x, y, z;
         // INT_MAX row and INT_MIN column for the integer 16-bit form.
         return steloxRCD16ToXYZ(c, kHuge, INT_MIN, 64, &x, &y, &z);
       },
       SteloxErrorInvalidCoordinates},
      {"steloxRCDFloatToXYZ(disparity 0)",
       [](SteloxContext c) {
         float x, y, z;
         // Zero disparity has no finite depth, so it gets its own code.
         return steloxRCDFloatToXYZ(c, 1, 1, 0, &x, &y, &z);
       },
       SteloxErrorNonPositiveDisparity},
      {"steloxRCDToWorldXYZ(disparity NaN)",
       [](SteloxContext c) {
         float x, y, z;
         // NaN disparity counts as non-positive too, for the world-space form.
         return steloxRCDToWorldXYZ(c, 1, 1, NAN, &x, &y, &z);
       },
       SteloxErrorNonPositiveDisparity},
      {"steloxXYZToRCD(z -1)",
       [](SteloxContext c) {
         float r, cc, d;
         // z = -1 is behind the camera; projecting back needs a positive distance.
         return steloxXYZToRCD(c, 0, 0, -1, &r, &cc, &d);
       },
       SteloxErrorNonPositiveDistance},
      {"steloxWorldXYZToRCD(z NaN)",
       [](SteloxContext c) {
         float r, cc, d;
         // A NaN distance is treated like a non-positive one.
         return steloxWorldXYZToRCD(c, 0, 0, NAN, &r, &cc, &d);
       },
       SteloxErrorNonPositiveDistance},
      {"steloxSetSteloxToWorldTransform(zero)",
       [](SteloxContext c) {
         // An all-zero 4x4 matrix has a singular rotation part.
         const SteloxTransform zero{};
         return steloxSetSteloxToWorldTransform(c, &zero);
       },
       SteloxErrorSingularRotationMatrix},
      {"steloxExtractImage3d(mismatched)",
       [](SteloxContext c) {
         // Creates a record sized by the context, then grows only rows by one so it disagrees with
         // the output.
         SteloxImage3d* image = nullptr;
         steloxCreateImage3d(c, &image);
         // If creation failed, returning SteloxErrorUnknown makes the case fail with a clear code
         // instead of dereferencing null.
         if (image == nullptr)
           return SteloxErrorUnknown;
         image->rows += 1;
         const SteloxError result = steloxExtractImage3d(c, image);
         // rows is put back before the destroy call, so destroy gets the record as it was created.
         image->rows -= 1;
         steloxDestroyImage3d(&image);
         return result;
       },
       SteloxErrorImage3dSizeMismatch},
      {"steloxExtractImage3d(short rows)",
       [](SteloxContext c) {
         SteloxImage3d* image = nullptr;
         steloxCreateImage3d(c, &image);
         if (image == nullptr)
           return SteloxErrorUnknown;
         // A 4-byte increment is shorter than one 12-byte point.
         image->rowIncrement = 4;
         const SteloxError result = steloxExtractImage3d(c, image);
         steloxDestroyImage3d(&image);
         return result;
       },
       SteloxErrorInvalidRowIncrement},
      {"steloxExtractWorldImage3d(lying size)",
       [](SteloxContext c) {
         SteloxPoint3d point{};
         // Claims INT_MAX rows and columns over a single stack point; the sizes alone must get it
         // refused.
         SteloxImage3d image{kHuge, kHuge, kHuge, &point};
         return steloxExtractWorldImage3d(c, &image);
       },
       SteloxErrorImage3dSizeMismatch},
      {"steloxBuildMonoStereoPairFromFile(null name)",
       [](SteloxContext c) {
         SteloxMonoStereoPair pair{};
         // A null name gives SteloxErrorInvalidFilename rather than a read error.
         return steloxBuildMonoStereoPairFromFile(c, nullptr, &pair);
       },
       SteloxErrorInvalidFilename},
      {"steloxBuildColorStereoPairFromFile(format 9)",
       [](SteloxContext c) {
         SteloxColorStereoPair pair{};
         // 9 is past the last colour pixel format.
         return steloxBuildColorStereoPairFromFile(c, "x.ppm", static_cast<SteloxColorPixelFormat>(9), &pair);
       },
       SteloxErrorUnsupportedColorPixelFormat},
  };
  (void)lying;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.run(context), c.expected);
  }
  // The context still works after all of it.
  int rows = 0, cols = 0;
  // After every refusal the output is still 48x64: the refused resolution calls and the prepare
  // call with an output of 0 by -1 left it unchanged.
  EXPECT_EQ(steloxGetResolution(context, &rows, &cols), SteloxErrorOk);
  EXPECT_EQ(rows, 48);
  EXPECT_EQ(cols, 64);
}

// The largest output and disparity range the interface takes, and one past
// each: a code, and the context keeps its last good values.
TEST(InterfaceMisuse, LimitsOfResolutionAndDisparityRange)
{
  // No resolution is set first; the first call below sets the output.
  ContextHandle context(context_fixtures::configuration());
  ASSERT_NE(context.get(), nullptr);
  // 5120 is the most columns accepted, here with 3840 rows.
  EXPECT_EQ(steloxSetResolution(context, 3840, 5120), SteloxErrorOk);
  // One column more is refused with the columns code.
  EXPECT_EQ(steloxSetResolution(context, 3840, 5121), SteloxErrorTooManyOutputColumns);
  // With both sizes at INT_MAX, the columns error is the one reported.
  EXPECT_EQ(steloxSetResolution(context, kHuge, kHuge), SteloxErrorTooManyOutputColumns);
  int rows = 0, cols = 0;
  ASSERT_EQ(steloxGetResolution(context, &rows, &cols), SteloxErrorOk);
  // The refused calls leave the last good width, 5120.
  EXPECT_EQ(cols, 5120);
  // A count of 4078 from a start of 0 is accepted; 4079 is refused below.
  EXPECT_EQ(steloxSetDisparity(context, 0, 4078), SteloxErrorOk);
  // With the same count of 4078, a start of 784 is accepted and 785 refused.
  EXPECT_EQ(steloxSetDisparity(context, 784, 4078), SteloxErrorOk);
  EXPECT_EQ(steloxSetDisparity(context, 785, 4078), SteloxErrorInvalidSetting);
  EXPECT_EQ(steloxSetDisparity(context, 0, 4079), SteloxErrorInvalidSetting);
  // kHuge - 1 + 2 is past INT_MAX, so a sum formed in int would overflow; the call must still
  // answer SteloxErrorInvalidSetting.
  EXPECT_EQ(steloxSetDisparity(context, kHuge - 1, 2), SteloxErrorInvalidSetting);
  int minimum = 0, maximum = 0;
  // The getter gives the start and the end: 784 and 784 + 4078 = 4862, from the last accepted
  // call.
  ASSERT_EQ(steloxGetDisparity(context, &minimum, &maximum), SteloxErrorOk);
  EXPECT_EQ(minimum, 784);
  EXPECT_EQ(maximum, 784 + 4078);
  int optimal = 0;
  // INT_MAX rows must still give a non-negative suggestion.
  EXPECT_EQ(steloxGetOptimalNumRows(context, kHuge, &optimal), SteloxErrorOk);
  EXPECT_GE(optimal, 0);
  // A column count of -1 may give any code except SteloxErrorUnknown.
  EXPECT_NE(steloxGetOptimalNumColumns(context, -1, &optimal), SteloxErrorUnknown);
}

// Functions without a context: loaders, savers, pair builders, releases,
// transforms, version and messages.
TEST(InterfaceMisuse, ContextFreeFunctionsRefuseBadArguments)
{
  // Zeroed buffers, larger than any 4x4 record below needs: 16 bytes grey, 16 words for 16-bit, 16
  // colour pixels.
  unsigned char bytes[64] = {};
  unsigned short words[64] = {};
  SteloxColorPixel colours[64] = {};
  struct Case {
    const char* call;
    std::function<SteloxError()> run;
    SteloxError expected;
  };
  const std::vector<Case> cases = {
      {"steloxGetVersion(null)", [] { return steloxGetVersion(nullptr); }, SteloxErrorNullVersionStructure},
      {"steloxGetDefaultContextFromFile(null name)",
       [] {
         SteloxContext c = nullptr;
         // A null name is reported as a filename error.
         return steloxGetDefaultContextFromFile(&c, nullptr);
       },
       SteloxErrorInvalidFilename},
      {"steloxGetDefaultContextFromFile(missing)",
       [] {
         SteloxContext c = nullptr;
         // A missing calibration file is reported as SteloxErrorInvalidFilename, where the colour
         // image loader reports SteloxErrorFileRead.
         return steloxGetDefaultContextFromFile(&c, "/nonexistent/calibration.txt");
       },
       SteloxErrorInvalidFilename},
      {"steloxGetDefaultContextFromFile(folder)",
       [] {
         SteloxContext c = nullptr;
         // Any failure code passes for a folder; only success is turned into SteloxErrorUnknown.
         const SteloxError result = steloxGetDefaultContextFromFile(&c, "/");
         // Called whatever the result; destroying a handle that stayed null is the case the
         // null-context test allows.
         steloxDestroyContext(c);
         return result == SteloxErrorOk ? SteloxErrorUnknown : SteloxErrorOk;
       },
       SteloxErrorOk},
      {"steloxGetDefaultContextFromMemory(null text)",
       [] {
         SteloxContext c = nullptr;
         // A null text is reported like a null handle, as a null buffer.
         return steloxGetDefaultContextFromMemory(&c, nullptr);
       },
       SteloxErrorNullBuffer},
      {"steloxGetDefaultContextFromMemory(empty text)",
       [] {
         SteloxContext c = nullptr;
         // Empty text must fail and leave the handle null; which code it fails with is not pinned.
         const SteloxError result = steloxGetDefaultContextFromMemory(&c, "");
         return result != SteloxErrorOk && c == nullptr ? SteloxErrorOk : SteloxErrorUnknown;
       },
       SteloxErrorOk},
      {"steloxGetDefaultContextFromMemory(null handle)",
       [] { return steloxGetDefaultContextFromMemory(nullptr, context_fixtures::configuration().c_str()); },
       SteloxErrorNullBuffer},
      {"steloxGetDefaultContextFromFile(null handle)",
       [] { return steloxGetDefaultContextFromFile(nullptr, "/nonexistent"); }, SteloxErrorNullBuffer},
      {"steloxLoadImageFromFile(null record)", [] { return steloxLoadImageFromFile("x.pgm", nullptr); },
       SteloxErrorNullBuffer},
      {"steloxLoadImageFromFile(null name)",
       [] {
         SteloxImage image{};
         // A null name with a valid output record.
         return steloxLoadImageFromFile(nullptr, &image);
       },
       SteloxErrorInvalidFilename},
      {"steloxLoadImage16FromFile(empty name)",
       [] {
         SteloxImage16 image{};
         // An empty name is refused like a null one.
         return steloxLoadImage16FromFile("", &image);
       },
       SteloxErrorInvalidFilename},
      {"steloxLoadColorImageFromFile(format -1)",
       [] {
         SteloxColorImage image{};
         // -1 is below the format enum, and the expected code is the format one, not a file code.
         return steloxLoadColorImageFromFile("x.ppm", static_cast<SteloxColorPixelFormat>(-1), &image);
       },
       SteloxErrorUnsupportedColorPixelFormat},
      {"steloxLoadColorImageFromFile(missing)",
       [] {
         SteloxColorImage image{};
         // With a valid format, a missing file gives SteloxErrorFileRead.
         return steloxLoadColorImageFromFile("/nonexistent.png", SteloxColorPixelFormatRGBA, &image);
       },
       SteloxErrorFileRead},
      {"steloxLoadImageFromFile(folder)",
       [] {
         SteloxImage image{};
         const SteloxError result = steloxLoadImageFromFile("/", &image);
         // A folder must fail and leave data null, so the caller is left nothing to free.
         return result != SteloxErrorOk && image.data == nullptr ? SteloxErrorOk : SteloxErrorUnknown;
       },
       SteloxErrorOk},
      {"steloxLoadImageFromBuffer(null data)",
       [] {
         SteloxImage image{};
         // Null data with a valid 4x4 shape.
         return steloxLoadImageFromBuffer(nullptr, 4, 4, 4, &image);
       },
       SteloxErrorNullBuffer},
      {"steloxLoadImageFromBuffer(null record)", [&] { return steloxLoadImageFromBuffer(bytes, 4, 4, 4, nullptr); },
       SteloxErrorNullBuffer},
      {"steloxLoadImageFromBuffer(negative)",
       [&] {
         SteloxImage image{};
         // Negative sizes are a source resolution error, although the increment is negative too.
         return steloxLoadImageFromBuffer(bytes, -4, -4, -4, &image);
       },
       SteloxErrorInvalidSourceResolution},
      {"steloxLoadImageFromBuffer(short rows)",
       [&] {
         SteloxImage image{};
         // 8 one-byte columns need at least 8 bytes per row; 4 is short.
         return steloxLoadImageFromBuffer(bytes, 4, 8, 4, &image);
       },
       SteloxErrorInvalidRowIncrement},
      {"steloxLoadImageFromBuffer(huge)",
       [&] {
         SteloxImage image{};
         // Rows and columns are positive here, so the negative increment is what gets reported.
         return steloxLoadImageFromBuffer(bytes, kHuge, kHuge, -kHuge, &image);
       },
       SteloxErrorInvalidRowIncrement},
      {"steloxLoadImage16FromBuffer(odd row increment)",
       [&] {
         SteloxImage16 image{};
         // 4 columns of 16-bit pixels need 8 bytes; 9 is long enough but odd, and that alone is
         // refused.
         return steloxLoadImage16FromBuffer(words, 4, 4, 9, &image);
       },
       SteloxErrorInvalidRowIncrement},
      {"steloxLoadImage16FromBuffer(zero)",
       [&] {
         SteloxImage16 image{};
         // A 0x0 image is a resolution error, not a row increment one.
         return steloxLoadImage16FromBuffer(words, 0, 0, 0, &image);
       },
       SteloxErrorInvalidSourceResolution},
      {"steloxLoadColorImageFromBuffer(short rows)",
       [&] {
         SteloxColorImage image{};
         // 4 colour pixels of 4 bytes need 16 bytes per row; 4 is short.
         return steloxLoadColorImageFromBuffer(colours, 4, 4, 4, &image);
       },
       SteloxErrorInvalidRowIncrement},
      {"steloxSaveImage(null record)", [] { return steloxSaveImage(nullptr, "/tmp/x.pgm"); }, SteloxErrorNullBuffer},
      {"steloxSaveImage(null name)",
       [&] {
         const SteloxImage image{4, 4, 4, bytes};
         // A valid record with a null name.
         return steloxSaveImage(&image, nullptr);
       },
       SteloxErrorInvalidFilename},
      {"steloxSaveImage(unknown kind)",
       [&] {
         const SteloxImage image{4, 4, 4, bytes};
         // The extension picks the file format, and .jpeg is not among PGM, PPM, PNG and TIFF.
         return steloxSaveImage(&image, "/tmp/x.jpeg");
       },
       SteloxErrorUnsupportedImageFileFormat},
      {"steloxSaveImage(no extension)",
       [&] {
         const SteloxImage image{4, 4, 4, bytes};
         // Without an extension there is no format to pick.
         return steloxSaveImage(&image, "/tmp/x");
       },
       SteloxErrorUnsupportedImageFileFormat},
      {"steloxSaveImage(negative)",
       [&] {
         const SteloxImage image{-4, -4, -4, bytes};
         // Negative sizes, checked for saving as for loading.
         return steloxSaveImage(&image, "/tmp/x.pgm");
       },
       SteloxErrorInvalidSourceResolution},
      {"steloxSaveImage(short rows)",
       [&] {
         // 8 columns with a 2-byte increment.
         const SteloxImage image{4, 8, 2, bytes};
         return steloxSaveImage(&image, "/tmp/x.pgm");
       },
       SteloxErrorInvalidRowIncrement},
      {"steloxSaveImage16(null data)",
       [] {
         // 4 columns of 2 bytes make 8, so the increment is right and only the data is missing.
         const SteloxImage16 image{4, 4, 8, nullptr};
         return steloxSaveImage16(&image, "/tmp/x.png");
       },
       SteloxErrorNullBuffer},
      {"steloxSaveImage16(no folder)",
       [&] {
         const SteloxImage16 image{4, 4, 8, words};
         // A valid image to a missing folder fails at the write.
         return steloxSaveImage16(&image, "/nonexistent/x.png");
       },
       SteloxErrorFileWrite},
      {"steloxSaveColorImage(format 4)",
       [&] {
         const SteloxColorImage image{4, 4, 16, colours};
         // Format 4 is refused for saving; 16 bytes per row fits the 4 pixels.
         return steloxSaveColorImage(&image, "/tmp/x.tif", static_cast<SteloxColorPixelFormat>(4));
       },
       SteloxErrorUnsupportedColorPixelFormat},
      {"steloxSaveColorImage(huge)",
       [&] {
         const SteloxColorImage image{kHuge, kHuge, 4, colours};
         // INT_MAX columns of 4-byte pixels cannot fit a 4-byte increment.
         return steloxSaveColorImage(&image, "/tmp/x.tif", SteloxColorPixelFormatBGRA);
       },
       SteloxErrorInvalidRowIncrement},
      {"steloxBuildMonoStereoPairFromBuffers(null)",
       [] {
         SteloxMonoStereoPair pair{};
         // Both image pointers null.
         return steloxBuildMonoStereoPairFromBuffers(nullptr, nullptr, &pair);
       },
       SteloxErrorNullBuffer},
      {"steloxBuildMonoStereoPairFromBuffers(empty)",
       [&] {
         const SteloxImage image{0, 0, 0, bytes};
         SteloxMonoStereoPair pair{};
         // 0x0 images with real data behind them.
         return steloxBuildMonoStereoPairFromBuffers(&image, &image, &pair);
       },
       SteloxErrorInvalidSourceResolution},
      {"steloxBuildColorStereoPairFromBuffers(null data)",
       [] {
         const SteloxColorImage image{4, 4, 16, nullptr};
         SteloxColorStereoPair pair{};
         // Valid-looking colour records with no data.
         return steloxBuildColorStereoPairFromBuffers(&image, &image, &pair);
       },
       SteloxErrorNullBuffer},
      {"steloxFreeMonoStereoPair(null)", [] { return steloxFreeMonoStereoPair(nullptr, 1); }, SteloxErrorOk},
      {"steloxFreeColorStereoPair(empty)",
       [] {
         SteloxColorStereoPair pair{};
         // Freeing a zeroed pair succeeds, here with 0 as the second argument where the null case
         // passes 1.
         return steloxFreeColorStereoPair(&pair, 0);
       },
       SteloxErrorOk},
      {"steloxFreeImage(null)", [] { return steloxFreeImage(nullptr); }, SteloxErrorOk},
      {"steloxFreeImage16(empty)",
       [] {
         SteloxImage16 image{};
         // A zeroed record, with null data, frees without error.
         return steloxFreeImage16(&image);
       },
       SteloxErrorOk},
      {"steloxFreeColorImage(null)", [] { return steloxFreeColorImage(nullptr); }, SteloxErrorOk},
      {"steloxDestroyImage3d(null)", [] { return steloxDestroyImage3d(nullptr); }, SteloxErrorOk},
      {"steloxDestroyImage3d(null image)",
       [] {
         SteloxImage3d* image = nullptr;
         // A pointer to a null image pointer is accepted like a null pointer.
         return steloxDestroyImage3d(&image);
       },
       SteloxErrorOk},
      {"steloxGetTransformFromFile(null name)",
       [] {
         SteloxTransform t{};
         // A null name with a valid output.
         return steloxGetTransformFromFile(nullptr, &t);
       },
       SteloxErrorInvalidFilename},
      {"steloxGetTransformFromFile(missing)",
       [] {
         SteloxTransform t{};
         // A missing transform file reports SteloxErrorCorruptTransformFile, not a filename or
         // read code.
         return steloxGetTransformFromFile("/nonexistent/t.txt", &t);
       },
       SteloxErrorCorruptTransformFile},
      {"steloxGetTransformFromFile(null output)",
       [] { return steloxGetTransformFromFile("/nonexistent/t.txt", nullptr); }, SteloxErrorNullBuffer},
      {"steloxWriteTransformToFile(null transform)", [] { return steloxWriteTransformToFile("/tmp/t.txt", nullptr); },
       SteloxErrorNullBuffer},
      {"steloxWriteTransformToFile(null name)",
       [] {
         const SteloxTransform t{};
         // A null name is reported before anything about the all-zero transform.
         return steloxWriteTransformToFile(nullptr, &t);
       },
       SteloxErrorInvalidFilename},
      {"steloxWriteTransformToFile(no folder)",
       [] {
         const SteloxTransform t{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
         // A valid identity transform to a missing folder also gives
         // SteloxErrorCorruptTransformFile.
         return steloxWriteTransformToFile("/nonexistent/t.txt", &t);
       },
       SteloxErrorCorruptTransformFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.run(), c.expected);
  }
  // Both ends of the int range lie outside the message table.
  EXPECT_STREQ(steloxErrorToString(static_cast<SteloxError>(INT_MIN)), "Unknown Error");
  EXPECT_STREQ(steloxErrorToString(static_cast<SteloxError>(kHuge)), "Unknown Error");
  // The version text is never null.
  EXPECT_NE(steloxVersion(), nullptr);
}

// The exported utilities and row kernels with null pointers, negative and
// zero counts and row increments too small: documented to do nothing.
TEST(InterfaceMisuse, UtilitiesAndKernelsIgnoreBadSizes)
{
  // Outputs preset to 9 so a write by any refused call shows.
  unsigned char out = 9;
  unsigned short out16 = 9;
  int sum = 9, row = 9, col = 9;
  float outFloat = 9.0f;
  const unsigned char in[4] = {1, 2, 3, 4};
  const unsigned short in16[4] = {1, 2, 3, 4};
  // Each size is zero, negative or INT_MIN, the int with no positive counterpart; every call must
  // do nothing with it.
  for (int n : {0, -1, INT_MIN}) {
    // Null pointers here depend on the non-positive count: nothing may be read or written.
    ZorImageDifference(nullptr, nullptr, nullptr, n, 4);
    // Real buffers with a non-positive second size; out must stay 9.
    ZorImageDifference(in, in, &out, 1, n);
    ZorImageSubtract(nullptr, in, &out, 1, n);
    // Null input and output for the 16-bit high threshold, with both sizes bad.
    ZorImage16ThresholdHighValue(nullptr, 1, nullptr, n, n);
    ZorImage16ThresholdLowValue(in16, 1, &out16, n, 1);
    ZorImageSAD(nullptr, nullptr, &sum, n, 1);
    ZorImageSADMMX(in, in, &sum, 1, n);
    ZorImagePixelSum(nullptr, &sum, n, n);
    // The null and the real target both get a non-positive length, so out stays 9.
    ZorMemsetMMX(nullptr, 0, n);
    ZorMemsetMMX(&out, 0, n);
    // A non-positive fourth argument over a valid 2x2 input.
    ZorImageHalfSize(in, 2, 2, n, &out);
    // The fast form takes the bad value as its second argument.
    ZorImageHalfSizeFast(nullptr, n, 2, 2, &out);
    ZorFloatImageSubtractAndMultiply(nullptr, nullptr, n, 1, &outFloat, 2.0f);
    ZorFloatImageBilinearSubsample(nullptr, n, n, &outFloat);
    // The Hough call gets a valid 2x2 input and a bad fifth argument; out16 must stay 9.
    ZorImageHoughTransform(in, &out16, 2, 2, n, 4, 1);
    // row and col stay 9 when the count is not positive.
    ZorImage16FindBrightestPixel(in16, 2, 2, n, &row, &col, &out16);

    // The row kernels take their width last; every one gets null rows and a non-positive width.
    row_add(nullptr, nullptr, nullptr, n);
    row_sub(nullptr, nullptr, nullptr, n);
    row_copy8(nullptr, nullptr, n);
    row_copy16(nullptr, nullptr, n);
    // The generic, MMX and SSE2 forms are each called directly with the same bad width.
    box_add_sub16(nullptr, 0, nullptr, nullptr, n, true);
    box_add_sub16_mmx(nullptr, 0, nullptr, nullptr, n);
    box_add_sub16_sse2(nullptr, 0, nullptr, nullptr, n);
    box_add_sub8ptr(nullptr, nullptr, nullptr, nullptr, n);
    box_add_sub16ptr(nullptr, nullptr, nullptr, nullptr, n);
    // box8x4_hfilter gets the bad value in each of its two sizes in turn.
    box8x4_hfilter(nullptr, nullptr, n, 3);
    box8x4_hfilter(nullptr, nullptr, 3, n);
    abs_diff(nullptr, nullptr, nullptr, n);
    acc_abs_diff(nullptr, nullptr, nullptr, n);
    acc_abs_diff_over2(nullptr, nullptr, nullptr, n);
    // The same for the three stereo_min forms and their subpixel counterparts.
    stereo_min(nullptr, nullptr, nullptr, 0, n, true);
    stereo_min_mmx(nullptr, nullptr, nullptr, 0, n);
    stereo_min_sse2(nullptr, nullptr, nullptr, 0, n);
    stereo_min_subpix(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, n, false);
    stereo_min_mmx_subpix(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, n);
    stereo_min_sse2_subpix(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, n);
    extract_red(nullptr, n, nullptr);
    extract_grn(nullptr, n, nullptr);
    extract_blu(nullptr, n, nullptr);
    extract_rgb(nullptr, nullptr, nullptr, n, nullptr);
    abs_diff_4x4(nullptr, nullptr, nullptr, n);
    boxer_4x4(nullptr, nullptr, nullptr, 1, n);
    correlate_4x4(nullptr, nullptr, nullptr, 0, n);
    init_4x4(nullptr, nullptr, n);
    copy_4x4(nullptr, nullptr, n);
    copy16_4x4(nullptr, nullptr, n);
    copy8_4x4(nullptr, nullptr, n);
    // These three take n as their third argument, with 1 after it.
    mongo_set_16x4(nullptr, nullptr, n, 1);
    mongo_set_8x4(nullptr, nullptr, n, 1);
    mongo_init_8x4(nullptr, nullptr, n, 1);
    row_pack_op(nullptr, n, nullptr, 1);
    row_scale_op(nullptr, n, nullptr, 1);
    row_bandpass_op(nullptr, n, nullptr, 1, nullptr, 1);
  }
  // The empty image (size 0) sums to 0; the negative sizes left that alone.
  EXPECT_EQ(sum, 0);
  // Reset so the null-pointer calls below can be checked for writes.
  sum = 9;
  // Null pointers with sizes that would otherwise be read.
  ZorImageDifference(nullptr, in, &out, 2, 2);
  ZorImageSAD(in, nullptr, &sum, 2, 2);
  // A null output for the pixel sum; sum must stay 9.
  ZorImagePixelSum(in, nullptr, 2, 2);
  ZorImageHalfSize(nullptr, 2, 2, 2, &out);
  ZorImageHoughTransform(nullptr, &out16, 2, 2, 2, 4, 1);
  ZorImage16FindBrightestPixel(nullptr, 2, 2, 4, &row, &col, &out16);
  // Valid input with every output null.
  ZorImage16FindBrightestPixel(in16, 2, 2, 4, nullptr, nullptr, nullptr);
  // It takes no arguments; the test only needs it to return.
  ZorImageSobelMMX();
  // None of the null-pointer calls wrote an output.
  EXPECT_EQ(out, 9);
  EXPECT_EQ(out16, 9);
  EXPECT_EQ(sum, 9);
  EXPECT_EQ(row, 9);
  EXPECT_EQ(outFloat, 9.0f);

  // Linear algebra: -1 for null pointers and sizes below 1.
  double a[4] = {1, 2, 3, 4}, b[2] = {1, 1}, x[2] = {}, values[2] = {}, vectors[4] = {};
  int index[2] = {}, parity = 0, rotations = 0;
  for (int n : {0, -1, INT_MIN}) {
    EXPECT_EQ(ludcmp(a, n, index, &parity), -1);
    EXPECT_EQ(lubksb(a, n, index, b), -1);
    EXPECT_EQ(matrixInverse(a, n, x), -1);
    // leastSquares is tried with each of its two sizes bad in turn.
    EXPECT_EQ(leastSquares(a, b, x, n, 2), -1);
    EXPECT_EQ(leastSquares(a, b, x, 2, n), -1);
    // eigen refuses a bad size whatever its tolerance.
    EXPECT_EQ(eigen(a, n, values, &rotations, vectors, 1e-9), -1);
  }
  // A positive size with one null pointer at a time.
  EXPECT_EQ(ludcmp(nullptr, 2, index, &parity), -1);
  EXPECT_EQ(ludcmp(a, 2, nullptr, &parity), -1);
  EXPECT_EQ(lubksb(a, 2, index, nullptr), -1);
  EXPECT_EQ(matrixInverse(nullptr, 2, x), -1);
  EXPECT_EQ(leastSquares(a, nullptr, x, 2, 2), -1);
  EXPECT_EQ(eigen(a, 2, nullptr, &rotations, vectors, 1e-9), -1);
  // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0.
  const double singular[4] = {1, 2, 2, 4};
  // Any non-zero return marks the failure; -1 is not required here.
  EXPECT_NE(matrixInverse(singular, 2, x), 0);
  // x was zeroed and every earlier call on it returned -1, so x[0] must be 0 after the singular
  // inversion.
  EXPECT_EQ(x[0], 0.0);
}

// The geometry classes' entry points with empty clouds, null names, indices
// outside the list and degenerate inputs.
TEST(InterfaceMisuse, GeometryClassesTakeDegenerateInput)
{
  // A default cloud holds no points, and no call below adds one, so the tree, fits and transform
  // all see it empty.
  ZorPointCloud3d cloud;
  EXPECT_FALSE(cloud.load(nullptr));
  // A missing file fails the load just as a null name does.
  EXPECT_FALSE(cloud.load("/nonexistent/cloud.txt"));
  EXPECT_FALSE(cloud.save(nullptr));
  // A missing folder fails the save.
  EXPECT_FALSE(cloud.save("/nonexistent/folder/cloud.txt"));
  EXPECT_FALSE(cloud.saveVRML(nullptr));
  // Null points are refused with -1 instead of an index.
  EXPECT_EQ(cloud.insertPoint(nullptr), -1);
  EXPECT_EQ(cloud.addElement(nullptr), -1);
  // -1 and INT_MAX are both outside an empty list.
  EXPECT_FALSE(cloud.deleteElementAt(-1));
  EXPECT_FALSE(cloud.removeElementAt(kHuge));
  EXPECT_EQ(cloud.elementAt(-1), nullptr);
  EXPECT_EQ(cloud.elementAt(kHuge), nullptr);
  // Nearest-point search in an empty cloud gives -1, before and after indexing.
  EXPECT_EQ(cloud.findNearestIndex(ZorPoint3d(0, 0, 0)), -1);
  cloud.indexPoints();
  EXPECT_EQ(cloud.findNearestIndex(ZorPoint3d(0, 0, 0)), -1);
  // Normalising, recentring and scaling by zero on an empty cloud must return; no result is
  // checked.
  cloud.normalize();
  cloud.recenter();
  cloud.scale(0.0);
  // mean starts at (1, 1, 1), and the distance check requires the empty cloud's centre to come
  // back as the origin.
  ZorPoint3d mean(1, 1, 1);
  cloud.getCenterOfMass(mean);
  EXPECT_EQ(mean.distance(ZorPoint3d(0, 0, 0)), 0.0);

  // Negative sizes at construction; the list then answers null, false and -1.
  ZorList list(-5, -5);
  EXPECT_EQ(list.elementAt(0), nullptr);
  EXPECT_FALSE(list.removeElementAt(0));
  EXPECT_EQ(list.indexOf(nullptr), -1);
  list.trim();
  // Built with zero sizes, the list must still grow: three adds return indices 0, 1 and 2.
  ZorList zero(0, 0);
  int item = 0;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(zero.addElement(&item), i);

  ZorBSP tree(cloud);
  double distance = 0.0;
  // Both the plain and the distance-returning search give -1; the distance output is not checked.
  EXPECT_EQ(tree.findNearestIndex(ZorPoint3d(0, 0, 0)), -1);
  EXPECT_EQ(tree.findNearestIndex(ZorPoint3d(0, 0, 0), distance), -1);

  // Fits need points: an empty cloud or too few are refused.
  ZorPlane plane;
  double error = 0.0;
  int used = 0, iterations = 0;
  // The empty cloud is refused whatever the other arguments, which for the second and third fits
  // are -1, INT_MAX and NaN.
  EXPECT_FALSE(plane.fitToPoints(cloud, 3, 0.1));
  EXPECT_FALSE(plane.eigenFitToPoints(cloud, -1, -1.0, error, used, iterations));
  EXPECT_FALSE(plane.leastSquaresFitToPoints(cloud, kHuge, NAN, error, used, iterations));
  const ZorPoint3d p(1, 2, 3);
  // Three equal points span no plane and a zero vector gives no normal; these calls and the
  // distance and projection after them only have to return.
  plane.set(p, p, p);
  plane.set(p, ZorVector(0, 0, 0));
  (void)plane.distance(p);
  (void)plane.project(p);

  // Normalising a zero vector must not leave NaN or infinity, which the finite dot product checks.
  ZorVector zeroVector(0, 0, 0);
  zeroVector.normalize();
  EXPECT_TRUE(std::isfinite(zeroVector.dot(zeroVector)));

  ZorTransform3d transform;
  // The casts pick the file-name or the FILE* overload; a bare nullptr would be ambiguous between
  // them.
  EXPECT_FALSE(transform.read(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(transform.read(static_cast<std::FILE*>(nullptr)));
  // A missing file fails the read.
  EXPECT_FALSE(transform.read("/nonexistent/t.txt"));
  EXPECT_FALSE(transform.write(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(transform.write(static_cast<std::FILE*>(nullptr)));
  // A missing folder fails the write.
  EXPECT_FALSE(transform.write("/nonexistent/folder/t.txt"));
  // Indices outside the 4x4 matrix read as 0.0.
  EXPECT_EQ(transform.elementAt(-1, 0), 0.0);
  EXPECT_EQ(transform.elementAt(0, kHuge), 0.0);
  // A null matrix pointer, then an all-zero matrix with no inverse, then inverting it.
  transform.setMatrix(nullptr);
  const double singularMatrix[16] = {};
  transform.setMatrix(singularMatrix);
  transform.invert();
  // A rotation about a zero axis has no direction.
  transform.setGeneralAxisRotation(ZorVector(0, 0, 0), 1.0);
  // Applying to the empty cloud touches no points.
  transform.apply(cloud);
  // NaN and infinities go through apply; only a return is required.
  double px = NAN, py = INFINITY, pz = -INFINITY;
  transform.apply(px, py, pz);

  // The counter goes 0 to 1 to 0, and the decrement of a counter at 1 must return 1.
  int32_t counter = 0;
  atomic_incr(&counter);
  EXPECT_EQ(atomic_decr(&counter), 1);
  // A null counter: the increment has no visible effect and the decrement returns 0.
  atomic_incr(nullptr);
  EXPECT_EQ(atomic_decr(nullptr), 0);
}

}  // namespace
