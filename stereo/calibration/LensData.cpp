/*
 * Reads one lens block. readKeys fills the fields and presence facts from the block lines, and
 * readWarps then resolves the warp ids through a WarpCatalogue into shared warp tables. The result
 * is ParseErrorOk only when both rectified and distorted ids are present and every referenced
 * table parsed; otherwise it is ParseErrorLensWarpIdsMissing or the first failing table's error.
 * The two constructors differ only in whether they build a catalogue over the whole configuration
 * or use one passed in.
 */
#include "calibration/LensData.h"

#include "calibration/CalibrationKeys.h"

#include <vector>

using namespace ParseTools;

namespace {

// n numbers on the key's line copied into a fixed record.
template <std::size_t N>
bool parseRecord(const char* key, const ConfigLine* lines, std::size_t count, std::array<double, N>& record)
{
  std::vector<double> values;
  // The record is written only after all N numbers parse, so a failed read leaves it unchanged.
  if (!parseTokenDoubles(key, lines, count, N, values))
    return false;
  for (std::size_t i = 0; i < N; ++i)
    record[i] = values[i];
  return true;
}

template <std::size_t N>
bool parseIds(const char* key, const ConfigLine* lines, std::size_t count, std::array<int, N>& ids)
{
  // Staging the ids in a zeroed local means a failed read keeps the ids set earlier, which Warp
  // and IWarp rely on to override the spline keys only when they parse.
  std::array<int, N> values{};
  if (!parseTokenInts(key, lines, count, N, values.data()))
    return false;
  ids = values;
  return true;
}

}  // namespace

LensData::LensData(const ConfigLine* configuration, std::size_t configurationCount, const ConfigLine* block,
                   std::size_t blockCount)
{
  // This builds a catalogue for this one lens; ConfigSection uses the other constructor to share a
  // single catalogue.
  WarpCatalogue warps(configuration, configurationCount);
  read(warps, block, blockCount);
}

LensData::LensData(WarpCatalogue& warps, const ConfigLine* block, std::size_t blockCount)
{
  read(warps, block, blockCount);
}

void LensData::read(WarpCatalogue& warps, const ConfigLine* block, std::size_t count)
{
  readKeys(block, count);
  // Only the rectified and distorted ids are required; the surface and falloff tables are
  // optional.
  if (!exist("m_ariWarpDataRectifiedId") || !exist("m_ariWarpDataDistortedId")) {
    m_result = ParseErrorLensWarpIdsMissing;
    return;
  }
  m_result = readWarps(warps);
}

void LensData::readKeys(const ConfigLine* block, std::size_t count)
{
  if (parseTokenInt(CalibrationKey::Id, block, count, m_id))
    m_facts.record("m_iId");
  if (parseIds(CalibrationKey::Position, block, count, m_position))
    m_facts.record("m_inPosition");
  if (parseTokenDouble(CalibrationKey::Gain, block, count, m_gain))
    m_facts.record("m_dGain");
  // Two numbers each for RectFactor and RawFactor, stored in index order.
  if (parseTokenDoubleDouble(CalibrationKey::RectFactor, block, count, m_rectAdj[0], m_rectAdj[1]))
    m_facts.record("m_dRectAdj");
  if (parseTokenDoubleDouble(CalibrationKey::RawFactor, block, count, m_rawAdj[0], m_rawAdj[1]))
    m_facts.record("m_dRawAdj");
  if (parseTokenDoubleDouble(CalibrationKey::FocalLength, block, count, m_focalLength[0], m_focalLength[1]))
    m_facts.record("m_ardFocalLength");
  // Two warp ids, index 0 then index 1.
  if (parseTokenIntInt(CalibrationKey::RectifiedSpline, block, count, m_rectifiedId[0], m_rectifiedId[1]))
    m_facts.record("m_ariWarpDataRectifiedId");
  if (parseTokenIntInt(CalibrationKey::DistortedSpline, block, count, m_distortedId[0], m_distortedId[1]))
    m_facts.record("m_ariWarpDataDistortedId");
  // "WARP" and "IWARP" name the same ids and win over the longer keys.
  if (parseIds(CalibrationKey::Warp, block, count, m_rectifiedId))
    m_facts.record("m_ariWarpDataRectifiedId");
  if (parseIds(CalibrationKey::IWarp, block, count, m_distortedId))
    m_facts.record("m_ariWarpDataDistortedId");
  if (parseRecord(CalibrationKey::CamToOmniraEulerZYX, block, count, m_camToOmniraEulerZYX))
    m_facts.record("m_ardCamtoOmniraEulerZYX");
  if (parseRecord(CalibrationKey::Center, block, count, m_center))
    m_facts.record("m_ardCenter");
  if (parseRecord(CalibrationKey::TopLeft, block, count, m_cornerTL))
    m_facts.record("m_ardCornerTL");
  if (parseRecord(CalibrationKey::TopRight, block, count, m_cornerTR))
    m_facts.record("m_ardCornerTR");
  if (parseRecord(CalibrationKey::BottomLeft, block, count, m_cornerBL))
    m_facts.record("m_ardCornerBL");
  if (parseRecord(CalibrationKey::BottomRight, block, count, m_cornerBR))
    m_facts.record("m_ardCornerBR");
  // Three ids in the shown use, which readWarps resolves into the three surface tables.
  if (parseIds("3DSURFACESPLINE", block, count, m_surfaceId))
    m_facts.record("m_ari3dSurfaceSplineId");
  if (parseTokenInt(CalibrationKey::FalloffCorrection, block, count, m_falloffCorrectionId))
    m_facts.record("m_iFalloffCorrectionId");
  if (parseTokenDouble(CalibrationKey::Crosstalk, block, count, m_crosstalk))
    m_facts.record("m_crosstalk");
  if (parseTokenDouble(CalibrationKey::FalloffRed, block, count, m_falloffRed))
    m_facts.record("m_falloffRed");
  if (parseTokenDouble(CalibrationKey::FalloffGreen, block, count, m_falloffGreen))
    m_facts.record("m_falloffGreen");
  if (parseTokenDouble(CalibrationKey::FalloffBlue, block, count, m_falloffBlue))
    m_facts.record("m_falloffBlue");
}

ParseError LensData::readWarps(WarpCatalogue& warps)
{
  // Tables are kept only when every table of their group reads without error;
  // the first error, in this order, becomes the lens's result.
  const std::array<Warp, 4> pairs = {warps.find(m_rectifiedId[0]), warps.find(m_distortedId[0]),
                                     warps.find(m_rectifiedId[1]), warps.find(m_distortedId[1])};
  // Checking follows the order rectified 0, distorted 0, rectified 1, distorted 1; if distorted 0
  // and rectified 1 both fail, the error from distorted 0 is returned.
  for (const Warp& warp : pairs) {
    if (warp->getParseResult() != ParseErrorOk)
      return warp->getParseResult();
  }
  // Entries 0 and 2 belong to the rectified ids, and entries 1 and 3 to the distorted ids.
  m_rectified = {pairs[0], pairs[2]};
  m_distorted = {pairs[1], pairs[3]};
  m_facts.record("m_arWarpDataRectified");
  m_facts.record("m_arWarpDataDistorted");

  // A failure from here on returns after the rectified and distorted tables are already stored and
  // recorded.
  if (exist("m_ari3dSurfaceSplineId")) {
    std::array<Warp, 3> surface;
    for (std::size_t i = 0; i < surface.size(); ++i) {
      surface[i] = warps.find(m_surfaceId[i]);
      if (surface[i]->getParseResult() != ParseErrorOk)
        return surface[i]->getParseResult();
    }
    m_surface = surface;
    m_facts.record("m_arWarpData3dSurface");
  }

  if (exist("m_iFalloffCorrectionId")) {
    Warp falloff = warps.find(m_falloffCorrectionId);
    if (falloff->getParseResult() != ParseErrorOk)
      return falloff->getParseResult();
    m_falloffCorrection = falloff;
    m_facts.record("m_warpDataFalloffCorrection");
  }
  return ParseErrorOk;
}

LensData::Warp LensData::getWarpDataRectified(int i) const
{
  // Any other index, such as -1 or 2, gives null.
  return (i == 0 || i == 1) ? m_rectified[static_cast<std::size_t>(i)] : nullptr;
}

LensData::Warp LensData::getWarpDataDistorted(int i) const
{
  return (i == 0 || i == 1) ? m_distorted[static_cast<std::size_t>(i)] : nullptr;
}

LensData::Warp LensData::getWarpData3dSurface(int i) const
{
  // Indices 0 to 2 are valid; the entries stay null unless the surface ids were present and all
  // three tables parsed.
  return (i >= 0 && i <= 2) ? m_surface[static_cast<std::size_t>(i)] : nullptr;
}
