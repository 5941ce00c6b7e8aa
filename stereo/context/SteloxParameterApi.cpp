// Parameter functions of the C interface: plain getters and setters of the
// active context, without exception guard (they cannot raise).
#include "context/SteloxApiCall.h"
#include "stelox.h"

using SteloxApi::readInto;
using SteloxApi::withContext;

// Any nonzero int counts as on, so 2 or -1 stores true; the lambda reports SteloxErrorOk without
// consulting the setter.
SteloxError steloxSetEdgeCorrelation(SteloxContext context, int on)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setEdgeCorrelation(on != 0);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetEdgeCorrelation(SteloxContext context, int* on)
{
  // Reads back exactly 1 or 0, so a flag set with 2 returns 1.
  return readInto(context, on, [](const SteloxMgr& mgr) { return mgr.settings().getEdgeCorrelation() ? 1 : 0; });
}

SteloxError steloxSetEdgePrefilter(SteloxContext context, SteloxEdgePrefilter prefilter)
{
  // The setter's own error code is returned, so an unknown prefilter value reaches the caller as
  // an error, whereas the loader drops the same code.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.settings().setEdgePrefilter(prefilter); });
}

SteloxError steloxGetEdgePrefilter(SteloxContext context, SteloxEdgePrefilter* prefilter)
{
  return readInto(context, prefilter, [](const SteloxMgr& mgr) { return mgr.settings().getEdgePrefilter(); });
}

SteloxError steloxSetDoStereo(SteloxContext context, int on)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setDoStereo(on != 0);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetDoStereo(SteloxContext context, int* on)
{
  return readInto(context, on, [](const SteloxMgr& mgr) { return mgr.settings().getDoStereo() ? 1 : 0; });
}

SteloxError steloxSetRectify(SteloxContext context, int on)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setRectify(on != 0);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetRectify(SteloxContext context, int* on)
{
  return readInto(context, on, [](const SteloxMgr& mgr) { return mgr.settings().getRectify() ? 1 : 0; });
}

SteloxError steloxSetTextureValidation(SteloxContext context, int on)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setTextureValidation(on != 0);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetTextureValidation(SteloxContext context, int* on)
{
  return readInto(context, on, [](const SteloxMgr& mgr) { return mgr.settings().getTextureValidation() ? 1 : 0; });
}

SteloxError steloxSetBackForthValidation(SteloxContext context, int on)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setBackForthValidation(on != 0);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetBackForthValidation(SteloxContext context, int* on)
{
  return readInto(context, on, [](const SteloxMgr& mgr) { return mgr.settings().getBackForthValidation() ? 1 : 0; });
}

SteloxError steloxSetUniqueValidation(SteloxContext context, int on)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setUniqueValidation(on != 0);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetUniqueValidation(SteloxContext context, int* on)
{
  return readInto(context, on, [](const SteloxMgr& mgr) { return mgr.settings().getUniqueValidation() ? 1 : 0; });
}

SteloxError steloxSetUniqueValidationThreshold(SteloxContext context, float threshold)
{
  // The settings object applies its own range check; its error code is handed back unchanged,
  // unlike in the loader, where a refused threshold silently keeps the default.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.settings().setUniqueValidationThreshold(threshold); });
}

SteloxError steloxGetUniqueValidationThreshold(SteloxContext context, float* threshold)
{
  return readInto(context, threshold, [](const SteloxMgr& mgr) {
    // The cast makes the lambda return float, the type of the out-parameter, whatever type the
    // setting is stored in.
    return static_cast<float>(mgr.settings().getUniqueValidationThreshold());
  });
}

SteloxError steloxSetUniqueValidationMapping(SteloxContext context, unsigned char mapping)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    // Mappings are taken as a single byte and always reported as accepted.
    mgr.settings().setUniqueValidationMapping(mapping);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetUniqueValidationMapping(SteloxContext context, unsigned char* mapping)
{
  return readInto(context, mapping, [](const SteloxMgr& mgr) { return mgr.settings().getUniqueValidationMapping(); });
}

SteloxError steloxSetCostAggregation(SteloxContext context, SteloxCostAggregation aggregation)
{
  // Passes the setter's result back, so an aggregation value outside the enum is reported to the
  // caller rather than ignored as in the loader.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.settings().setCostAggregation(aggregation); });
}

SteloxError steloxGetCostAggregation(SteloxContext context, SteloxCostAggregation* aggregation)
{
  return readInto(context, aggregation, [](const SteloxMgr& mgr) { return mgr.settings().getCostAggregation(); });
}

SteloxError steloxSetSemiGlobalPenalties(SteloxContext context, int p1, int p2)
{
  // Both penalties go to one setter call, whose single error code for the pair is returned.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.settings().setSemiGlobalPenalties(p1, p2); });
}

SteloxError steloxGetSemiGlobalPenalties(SteloxContext context, int* p1, int* p2)
{
  // Two outputs do not fit readInto, so the pointers are tested here: if either is null, nothing
  // is written and SteloxErrorNullBuffer is returned.
  return withContext(context, [&](SteloxMgr& mgr) {
    if (p1 == nullptr || p2 == nullptr)
      return SteloxErrorNullBuffer;
    *p1 = mgr.settings().getSemiGlobalP1();
    *p2 = mgr.settings().getSemiGlobalP2();
    return SteloxErrorOk;
  });
}

SteloxError steloxSetRecommendedDenseStereoSettings(SteloxContext context)
{
  return withContext(context, [](SteloxMgr& mgr) {
    // Takes no input; whatever applyRecommendedDense changes, the call always reports success.
    mgr.settings().applyRecommendedDense();
    return SteloxErrorOk;
  });
}

SteloxError steloxSetRecommendedStereoSettings(SteloxContext context)
{
  return withContext(context, [](SteloxMgr& mgr) {
    // Same shape as the dense variant, applying applyRecommended instead.
    mgr.settings().applyRecommended();
    return SteloxErrorOk;
  });
}

SteloxError steloxSetSurfaceValidation(SteloxContext context, int on)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setSurfaceValidation(on != 0);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetSurfaceValidation(SteloxContext context, int* on)
{
  return readInto(context, on, [](const SteloxMgr& mgr) { return mgr.settings().getSurfaceValidation() ? 1 : 0; });
}

SteloxError steloxSetTextureValidationMapping(SteloxContext context, unsigned char mapping)
{
  // As with the other mapping setters, any byte value is accepted.
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setTextureValidationMapping(mapping);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetTextureValidationMapping(SteloxContext context, unsigned char* mapping)
{
  return readInto(context, mapping, [](const SteloxMgr& mgr) { return mgr.settings().getTextureValidationMapping(); });
}

SteloxError steloxSetBackForthValidationMapping(SteloxContext context, unsigned char mapping)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setBackForthValidationMapping(mapping);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetBackForthValidationMapping(SteloxContext context, unsigned char* mapping)
{
  return readInto(context, mapping,
                  [](const SteloxMgr& mgr) { return mgr.settings().getBackForthValidationMapping(); });
}

SteloxError steloxSetSubpixelValidationMapping(SteloxContext context, unsigned char mapping)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    // SteloxMgrLoader reads no key for this mapping; only the subpixel interpolation flag is set
    // there.
    mgr.settings().setSubpixelValidationMapping(mapping);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetSubpixelValidationMapping(SteloxContext context, unsigned char* mapping)
{
  return readInto(context, mapping, [](const SteloxMgr& mgr) { return mgr.settings().getSubpixelValidationMapping(); });
}

SteloxError steloxSetSurfaceValidationMapping(SteloxContext context, unsigned char mapping)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    mgr.settings().setSurfaceValidationMapping(mapping);
    return SteloxErrorOk;
  });
}

SteloxError steloxGetSurfaceValidationMapping(SteloxContext context, unsigned char* mapping)
{
  return readInto(context, mapping, [](const SteloxMgr& mgr) { return mgr.settings().getSurfaceValidationMapping(); });
}

SteloxError steloxSetEdgeMask(SteloxContext context, int size)
{
  // Mask sizes are validated by the settings object, whose error code is returned as is.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.settings().setEdgeMask(size); });
}

SteloxError steloxGetEdgeMask(SteloxContext context, int* size)
{
  return readInto(context, size, [](const SteloxMgr& mgr) { return mgr.settings().getEdgeMask(); });
}

SteloxError steloxSetStereoMask(SteloxContext context, int size)
{
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.settings().setStereoMask(size); });
}

SteloxError steloxGetStereoMask(SteloxContext context, int* size)
{
  return readInto(context, size, [](const SteloxMgr& mgr) { return mgr.settings().getStereoMask(); });
}

SteloxError steloxSetSurfaceValidationSize(SteloxContext context, int size)
{
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.settings().setSurfaceValidationSize(size); });
}

SteloxError steloxGetSurfaceValidationSize(SteloxContext context, int* size)
{
  return readInto(context, size, [](const SteloxMgr& mgr) { return mgr.settings().getSurfaceValidationSize(); });
}

SteloxError steloxSetTextureValidationThreshold(SteloxContext context, float threshold)
{
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.settings().setTextureValidationThreshold(threshold); });
}

SteloxError steloxGetTextureValidationThreshold(SteloxContext context, float* threshold)
{
  return readInto(context, threshold, [](const SteloxMgr& mgr) {
    return static_cast<float>(mgr.settings().getTextureValidationThreshold());
  });
}

SteloxError steloxSetSurfaceValidationDifference(SteloxContext context, float difference)
{
  return withContext(context,
                     [&](SteloxMgr& mgr) { return mgr.settings().setSurfaceValidationDifference(difference); });
}

SteloxError steloxGetSurfaceValidationDifference(SteloxContext context, float* difference)
{
  // The surface difference, like both thresholds, is converted to float on the way out.
  return readInto(context, difference, [](const SteloxMgr& mgr) {
    return static_cast<float>(mgr.settings().getSurfaceValidationDifference());
  });
}

SteloxError steloxSetAnyStereoMask(SteloxContext context, int size)
{
  // Has no getter; which mask or masks it sets is decided by setAnyStereoMask, and its error code
  // is returned.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.settings().setAnyStereoMask(size); });
}

SteloxError steloxSetDisparity(SteloxContext context, int minimum, int count)
{
  // Unlike the other setters, this one goes through the manager, not its settings, and the second
  // argument is a count of disparities while steloxGetDisparity reports a maximum.
  return withContext(context, [&](SteloxMgr& mgr) { return mgr.setDisparityRange(minimum, count); });
}

SteloxError steloxGetDisparity(SteloxContext context, int* minimum, int* maximum)
{
  return withContext(context, [&](SteloxMgr& mgr) {
    // Same null rule as steloxGetSemiGlobalPenalties: both pointers must be valid, or neither
    // value is written.
    if (minimum == nullptr || maximum == nullptr)
      return SteloxErrorNullBuffer;
    *minimum = mgr.settings().getMinDisparity();
    *maximum = mgr.settings().getMaxDisparity();
    return SteloxErrorOk;
  });
}

SteloxError steloxGetBaseline(SteloxContext context, float* baseline)
{
  // Geometry values come from the calibration file (checkBaseline stores the baseline) and have
  // getters only here; the cast converts them to the float the interface uses.
  return readInto(context, baseline,
                  [](const SteloxMgr& mgr) { return static_cast<float>(mgr.geometry().getBaseline()); });
}

SteloxError steloxGetFocalLength(SteloxContext context, float* focalLength)
{
  // Returns the single value getFocalLength gives, while the loader stores separate X and Y focal
  // lengths.
  return readInto(context, focalLength,
                  [](const SteloxMgr& mgr) { return static_cast<float>(mgr.geometry().getFocalLength()); });
}

SteloxError steloxGetCalAspectRatio(SteloxContext context, float* aspectRatio)
{
  return readInto(context, aspectRatio,
                  [](const SteloxMgr& mgr) { return static_cast<float>(mgr.geometry().getCalAspectRatio()); });
}

SteloxError steloxGetSerialNumber(SteloxContext context, int* serialNumber)
{
  // The serial number stored by checkSerialNumber from m_iSerialNumber.
  return readInto(context, serialNumber, [](const SteloxMgr& mgr) { return mgr.getSerialNumber(); });
}
