/*
 * Turns one configuration's lines into a shared header and the lens objects of its BeginCamera
 * blocks. All lenses look up their warp tables through one WarpCatalogue built over the whole
 * configuration. The section fails when it has no lens block or when a block is not closed.
 */
#include "calibration/ConfigSection.h"

#include "calibration/CalibrationKeys.h"

#include "calibration/WarpCatalogue.h"

using ParseTools::isKeyLine;

ConfigSection::ConfigSection(ConfigLines lines) : m_lines(std::move(lines))
{
  const ConfigLine* data = m_lines.data();
  const std::size_t count = m_lines.size();
  m_header = std::make_shared<const ConfigHeader>(data, count);

  WarpCatalogue warps(data, count);
  bool anyLensBlock = false;
  for (std::size_t first = 0; first < count; ++first) {
    if (!isKeyLine(*data[first], CalibrationKey::BeginCamera))
      continue;
    anyLensBlock = true;
    // A block ends at "ENDCAMERA" or at the next "BEGINCAMERA"; a block that
    // runs to the end fails the whole section.
    std::size_t end = first + 1;
    while (end < count && !isKeyLine(*data[end], CalibrationKey::EndCamera) &&
           !isKeyLine(*data[end], CalibrationKey::BeginCamera))
      ++end;
    if (end == count) {
      m_result = ParseErrorNoCameraSection;
      return;
    }
    auto lens = std::make_shared<const LensData>(warps, data + first, end - first);
    // A lens that fails is dropped without changing the section result, so lens indices count only
    // kept lenses.
    if (lens->getParseResult() == ParseErrorOk)
      m_lenses.push_back(std::move(lens));
    // The outer increment then lands on end; for example, with blocks at 3 and 9, first becomes 8
    // and the next pass starts the block at 9.
    first = end - 1;
  }
  if (!anyLensBlock)
    m_result = ParseErrorNoCameraSection;
}

std::shared_ptr<const LensData> ConfigSection::getLensData(int index) const
{
  if (index < 0 || index >= getNumberOfLensData())
    return nullptr;
  return m_lenses[static_cast<std::size_t>(index)];
}
