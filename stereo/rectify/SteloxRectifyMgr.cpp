/*
 * Builds the rectifiers of a two-lens rig from a parsed configuration section and hands them out
 * by slot or by lens position. Each create call first empties both slots. It then validates the
 * section (parse result, header, product name) and picks lens records by position: (0,0,0) for the
 * reference lens and (-1,0,0) for the left one. createRectifyLensData runs a chain of check
 * helpers that fill one RectifyLensData, which seeds one Rectifier, and the outcome stays in
 * m_creationResult. buildWarpers forwards a single table request to every rectifier present.
 */
#include "rectify/SteloxRectifyMgr.h"

#include <strings.h>

#include "rectify/RectifyHelper.h"

const char* const SteloxRectifyMgr::m_sProductName = "GEMLO";

namespace {

// The field named by fact must exist. Both entries are then fetched through the given member
// getter, and warps is written before any entry is judged, so a caller sees what was fetched even
// on failure.
RectifyError checkWarpPair(const LensData& lens, const char* fact,
                           std::shared_ptr<const WarpData> (LensData::*get)(int) const,
                           std::shared_ptr<const WarpData>* warps)
{
  if (!lens.exist(fact))
    return RectifyErrorWarpData;
  warps[0] = (lens.*get)(0);
  warps[1] = (lens.*get)(1);
  // A null entry gives RectifyErrorWarpData. Otherwise the entry's own parse result, once mapped,
  // is returned as soon as it is not Ok.
  for (int i = 0; i < 2; ++i) {
    if (!warps[i])
      return RectifyErrorWarpData;
    const RectifyError parsed = RectifyHelper::parseToRectifyError(warps[i]->getParseResult());
    if (parsed != RectifyErrorOk)
      return parsed;
  }
  // This runs only after both parse checks, so a parse error in the second entry is reported ahead
  // of a shape error in the first.
  for (int i = 0; i < 2; ++i)
    if (!warpDataUsable(warps[i]))
      return RectifyErrorInvalidWarpData;
  return RectifyErrorOk;
}

}  // namespace

SteloxRectifyMgr::SteloxRectifyMgr() = default;

// A failure is not thrown. It is kept in m_creationResult for getCreationResult.
SteloxRectifyMgr::SteloxRectifyMgr(const ConfigSection& section)
{
  create(section);
}

SteloxRectifyMgr::SteloxRectifyMgr(const ConfigSection& section, SteloxRectifyLens lens)
{
  create(section, lens);
}

SteloxRectifyMgr::~SteloxRectifyMgr() = default;

RectifyError SteloxRectifyMgr::getCreationResult() const
{
  return m_creationResult;
}

int SteloxRectifyMgr::getNumberOfLens() const
{
  // Fixed at two, whether or not both slots were filled.
  return 2;
}

std::shared_ptr<Rectifier> SteloxRectifyMgr::getRectifier(int lens) const
{
  // Any other index gives null. A valid index can still give null when creation failed or when
  // only one lens was created.
  return (lens == 0 || lens == 1) ? m_rectifiers[lens] : nullptr;
}

// position must hold at least three ints, and only the two known positions map to a slot.
std::shared_ptr<Rectifier> SteloxRectifyMgr::getRectifier(const int* position) const
{
  if (position == nullptr)
    return nullptr;
  if (matchLensPosition(position, 0, 0, 0))
    return m_rectifiers[SteloxRectifyLensReference];
  if (matchLensPosition(position, -1, 0, 0))
    return m_rectifiers[SteloxRectifyLensLeft];
  return nullptr;
}

void SteloxRectifyMgr::releaseRectifiers()
{
  // Only this manager's references are dropped. A rectifier shared elsewhere stays alive.
  m_rectifiers[0].reset();
  m_rectifiers[1].reset();
}

RectifyError SteloxRectifyMgr::checkSection(const ConfigSection& section)
{
  // The product name is checked only after a clean parse, and a missing header gives
  // RectifyErrorInvalidSection.
  RectifyError result = RectifyHelper::parseToRectifyError(section.getParseResult());
  if (result == RectifyErrorOk)
    result = section.getHeader() ? checkProductName(*section.getHeader()) : RectifyErrorInvalidSection;
  return result;
}

RectifyError SteloxRectifyMgr::createLens(const ConfigHeader& header, const LensData& lens, int index)
{
  // The Rectifier is made only when every check passes, so a failing lens leaves its slot empty.
  RectifyLensData d;
  const RectifyError result = createRectifyLensData(header, lens, d);
  if (result == RectifyErrorOk)
    m_rectifiers[index] = std::make_shared<Rectifier>(d);
  return result;
}

RectifyError SteloxRectifyMgr::create(const ConfigSection& section)
{
  // Releasing first means a failed create never leaves rectifiers from an earlier section behind.
  releaseRectifiers();
  m_creationResult = checkSection(section);
  if (m_creationResult == RectifyErrorOk)
    m_creationResult = checkNumberOfLens(section);
  if (m_creationResult != RectifyErrorOk)
    return m_creationResult;

  std::shared_ptr<const LensData> lenses[2];
  // Records are slotted by position, not by their order in the section. A later record at the same
  // position replaces an earlier one.
  for (int i = 0; i < 2; ++i) {
    const std::shared_ptr<const LensData> lens = section.getLensData(i);
    if (matchLensPosition(*lens, 0, 0, 0))
      lenses[SteloxRectifyLensReference] = lens;
    else if (matchLensPosition(*lens, -1, 0, 0))
      lenses[SteloxRectifyLensLeft] = lens;
  }
  // Two records at one position, or one elsewhere, leave a lens without data.
  if (!lenses[0] || !lenses[1])
    return m_creationResult = RectifyErrorInvalidNumberOfLens;
  // The reference slot is built first, and the loop stops at the first failure. For example, if
  // the left lens lacks its gain, slot 0 keeps its rectifier and the result is RectifyErrorGain.
  for (int index = 0; index < 2; ++index) {
    m_creationResult = createLens(*section.getHeader(), *lenses[index], index);
    if (m_creationResult != RectifyErrorOk)
      break;
  }
  return m_creationResult;
}

RectifyError SteloxRectifyMgr::create(const ConfigSection& section, SteloxRectifyLens lens)
{
  // Unlike the two-lens create, this one does not require exactly two records in the section.
  releaseRectifiers();
  m_creationResult = checkSection(section);
  if (m_creationResult != RectifyErrorOk)
    return m_creationResult;
  if (lens != SteloxRectifyLensReference && lens != SteloxRectifyLensLeft)
    return m_creationResult = RectifyErrorInvalidNumberOfLens;
  // Only the x coordinate tells the two supported positions apart.
  const int x = lens == SteloxRectifyLensLeft ? -1 : 0;
  std::shared_ptr<const LensData> found;
  // Every record is scanned, so the last one at the position wins.
  for (int i = 0; i < section.getNumberOfLensData(); ++i)
    if (matchLensPosition(*section.getLensData(i), x, 0, 0))
      found = section.getLensData(i);
  if (!found)
    return m_creationResult = RectifyErrorInvalidNumberOfLens;
  // The lens value itself is the slot index, the same slot getRectifier(position) reads for that
  // position.
  return m_creationResult = createLens(*section.getHeader(), *found, lens);
}

RectifyError SteloxRectifyMgr::buildWarpers(int outRows, int outCols, int rawRows, int rawCols, int rawRowIncrement,
                                            int roiRow, int roiCol, int roiRows, int roiCols, int rowShiftPercent,
                                            int colShiftPercent, KernelType kind, int kernelSize)
{
  // Empty slots are skipped. The first failing rectifier ends the loop and leaves the tables
  // already built in place.
  for (const std::shared_ptr<Rectifier>& rectifier : m_rectifiers) {
    if (!rectifier)
      continue;
    const RectifyError result =
        rectifier->buildWarper(outRows, outCols, rawRows, rawCols, rawRowIncrement, roiRow, roiCol, roiRows, roiCols,
                               rowShiftPercent, colShiftPercent, kind, kernelSize);
    if (result != RectifyErrorOk)
      return result;
  }
  return RectifyErrorOk;
}

RectifyError SteloxRectifyMgr::checkProductName(const ConfigHeader& header)
{
  // The comparison ignores case, so any capitalisation of the product name passes.
  return strcasecmp(header.getProductName().c_str(), m_sProductName) == 0 ? RectifyErrorOk
                                                                          : RectifyErrorInvalidProductName;
}

RectifyError SteloxRectifyMgr::checkNumberOfLens(const ConfigSection& section)
{
  return section.getNumberOfLensData() == 2 ? RectifyErrorOk : RectifyErrorInvalidNumberOfLens;
}

// Each check helper below returns its own code when the field is absent and writes its outputs
// only when the field exists.
RectifyError SteloxRectifyMgr::checkId(const LensData& lens, int* id)
{
  if (!lens.exist("m_iId"))
    return RectifyErrorLensDataId;
  *id = lens.getId();
  return RectifyErrorOk;
}

RectifyError SteloxRectifyMgr::checkFocalLength(const ConfigHeader& header, double* x, double* y)
{
  if (!header.exist("m_dFocalLengthX") || !header.exist("m_dFocalLengthY"))
    return RectifyErrorFocalLength;
  *x = header.getFocalLengthX();
  *y = header.getFocalLengthY();
  return RectifyErrorOk;
}

RectifyError SteloxRectifyMgr::checkImageCenter(const ConfigHeader& header, double* x, double* y)
{
  if (!header.exist("m_dImageCenterX") || !header.exist("m_dImageCenterY"))
    return RectifyErrorImageCentre;
  *x = header.getImageCenterX();
  *y = header.getImageCenterY();
  return RectifyErrorOk;
}

RectifyError SteloxRectifyMgr::checkGain(const LensData& lens, double* gain)
{
  if (!lens.exist("m_dGain"))
    return RectifyErrorGain;
  *gain = lens.getGain();
  return RectifyErrorOk;
}

RectifyError SteloxRectifyMgr::checkWarpDataRectifiedId(const LensData& lens, int* ids)
{
  if (!lens.exist("m_ariWarpDataRectifiedId"))
    return RectifyErrorWarpDataId;
  // Only the first two ids are copied, one for each entry of the pair.
  ids[0] = lens.getWarpDataRectifiedId()[0];
  ids[1] = lens.getWarpDataRectifiedId()[1];
  return RectifyErrorOk;
}

RectifyError SteloxRectifyMgr::checkWarpDataDistortedId(const LensData& lens, int* ids)
{
  if (!lens.exist("m_ariWarpDataDistortedId"))
    return RectifyErrorWarpDataId;
  ids[0] = lens.getWarpDataDistortedId()[0];
  ids[1] = lens.getWarpDataDistortedId()[1];
  return RectifyErrorOk;
}

RectifyError SteloxRectifyMgr::checkWarpDataRectified(const LensData& lens, std::shared_ptr<const WarpData>* warps)
{
  return checkWarpPair(lens, "m_arWarpDataRectified", &LensData::getWarpDataRectified, warps);
}

RectifyError SteloxRectifyMgr::checkWarpDataDistorted(const LensData& lens, std::shared_ptr<const WarpData>* warps)
{
  return checkWarpPair(lens, "m_arWarpDataDistorted", &LensData::getWarpDataDistorted, warps);
}

RectifyError SteloxRectifyMgr::checkCalibratedSensorRoiSize(const ConfigHeader& header, int* rows, int* cols)
{
  // These fields are optional: without both of them the size is 0 x 0 and the result is still Ok.
  const bool known = header.exist("m_iCalibratedSensorRoiRows") && header.exist("m_iCalibratedSensorRoiCols");
  *rows = known ? header.getCalibratedSensorRoiRows() : 0;
  *cols = known ? header.getCalibratedSensorRoiCols() : 0;
  return RectifyErrorOk;
}

RectifyError SteloxRectifyMgr::createRectifyLensData(const ConfigHeader& header, const LensData& lens,
                                                     RectifyLensData& d)
{
  // The order of the chain decides which error is reported first, and fields filled by earlier
  // steps stay written in d after a later step fails.
  RectifyError result = checkId(lens, &d.id);
  if (result == RectifyErrorOk)
    result = checkFocalLength(header, &d.focalLengthX, &d.focalLengthY);
  if (result == RectifyErrorOk)
    result = checkImageCenter(header, &d.imageCenterX, &d.imageCenterY);
  if (result == RectifyErrorOk)
    result = checkGain(lens, &d.gain);
  if (result != RectifyErrorOk)
    return result;
  // The four adjustments are read without an existence check, so they can never fail the build.
  d.rectifiedAdjustmentX = lens.getRectXAdj();
  d.rectifiedAdjustmentY = lens.getRectYAdj();
  d.rawAdjustmentX = lens.getRawXAdj();
  d.rawAdjustmentY = lens.getRawYAdj();
  // The ids are checked before the spline data, so a missing id field is reported ahead of bad
  // spline data.
  result = checkWarpDataRectifiedId(lens, d.rectifiedWarpIds);
  if (result == RectifyErrorOk)
    result = checkWarpDataDistortedId(lens, d.distortedWarpIds);
  if (result == RectifyErrorOk)
    result = checkWarpDataRectified(lens, d.rectifiedWarpData);
  if (result == RectifyErrorOk)
    result = checkWarpDataDistorted(lens, d.distortedWarpData);
  if (result == RectifyErrorOk)
    result = checkCalibratedSensorRoiSize(header, &d.sensorRows, &d.sensorCols);
  return result;
}

bool SteloxRectifyMgr::matchLensPosition(const LensData& lens, int x, int y, int z)
{
  return matchLensPosition(lens.getPosition().data(), x, y, z);
}

bool SteloxRectifyMgr::matchLensPosition(const int* position, int x, int y, int z)
{
  // Reads exactly three ints from position and compares them in x, y, z order.
  return position[0] == x && position[1] == y && position[2] == z;
}
