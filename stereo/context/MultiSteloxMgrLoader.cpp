/*
 * Builds a fresh two-slot holder from a parsed configuration file. loadDefaultMultiStelox replaces
 * any previous holder, runs load, and discards the holder on any error, so a failed load leaves
 * none. load checks the parse result, then the file's structure, then loads each section's default
 * context into the narrow or wide slot chosen by the header's baseline. The first section filed
 * becomes active.
 */
#include "context/MultiSteloxMgrLoader.h"

#include "context/SteloxHelper.h"
#include "context/SteloxMgrLoader.h"

#include <cstdio>
#include <new>

SteloxError MultiSteloxMgrLoader::loadDefaultMultiStelox(const ConfigFile& file)
{
  try {
    m_holder = std::make_unique<MultiSteloxMgr>();
  } catch (const std::bad_alloc& error) {
    std::printf("bad_alloc caught: %s\n", error.what());
    return SteloxErrorBadAlloc;
  }
  const SteloxError result = load(file);
  if (result != SteloxErrorOk)
    m_holder.reset();
  return result;
}

SteloxError MultiSteloxMgrLoader::load(const ConfigFile& file)
{
  // Errors are reported in a fixed order: parse errors first, then structural errors, and only
  // then per-section load errors.
  if (const SteloxError result = SteloxHelper::parseToSteloxError(file.getParseResult()))
    return result;
  if (const SteloxError result = checkConfigFile(file))
    return result;
  for (int index = 0; index < file.getNumberOfConfigurations(); ++index) {
    const std::shared_ptr<const ConfigSection> section = file.getConfigSection(index);
    SteloxMgrLoader loader;
    if (const SteloxError result = loader.loadDefaultContext(*section))
      return result;
    // A section without a header counts as wide here; checkConfigFile has already refused such
    // sections.
    const int slot =
        isNarrowCameraConfiguration(*section) ? SteloxCameraConfigurationNarrow : SteloxCameraConfigurationWide;
    // The slot is checked again against the loaded context's own geometry; a refusal ends the load
    // with that error.
    if (const SteloxError result = m_holder->setCameraConfigMgr(loader.getSteloxMgr(), slot))
      return result;
  }
  return SteloxErrorOk;
}

// One or two configurations, of different kinds, with the same aspect ratio.
SteloxError MultiSteloxMgrLoader::checkConfigFile(const ConfigFile& file)
{
  const int count = file.getNumberOfConfigurations();
  if (count < 1 || count > 2)
    return SteloxErrorCorruptConfigurationFile;
  std::shared_ptr<const ConfigSection> sections[2];
  for (int index = 0; index < count; ++index) {
    sections[index] = file.getConfigSection(index);
    if (!sections[index] || !sections[index]->getHeader())
      return SteloxErrorCorruptConfigurationFile;
  }
  if (count == 1)
    return SteloxErrorOk;
  if (isNarrowCameraConfiguration(*sections[0]) == isNarrowCameraConfiguration(*sections[1]))
    return SteloxErrorCorruptConfigurationFile;
  long long rows[2];
  long long cols[2];
  for (int index = 0; index < 2; ++index) {
    const ConfigHeader& header = *sections[index]->getHeader();
    if (header.exist("m_iCalibratedSensorRoiRows") && header.exist("m_iCalibratedSensorRoiCols")) {
      rows[index] = header.getCalibratedSensorRoiRows();
      cols[index] = header.getCalibratedSensorRoiCols();
    } else {
      // A header lacking either key counts as 3 rows by 4 columns, so it matches any 4:3 region
      // such as 480x640.
      rows[index] = 3;
      cols[index] = 4;
    }
  }
  // Aspect ratios are compared by cross-multiplying in 64 bits, with no division. For 480x640
  // against 720x960, 720·640 = 460800 and 960·480 = 460800, so the pair is accepted. For 480x640
  // against 720x1280, 460800 ≠ 614400, so it is refused.
  if (rows[1] * cols[0] != cols[1] * rows[0])
    return SteloxErrorCorruptConfigurationFile;
  return SteloxErrorOk;
}

bool MultiSteloxMgrLoader::isNarrowCameraConfiguration(const ConfigSection& section)
{
  const std::shared_ptr<const ConfigHeader> header = section.getHeader();
  return header && MultiSteloxMgr::isNarrowBaseline(header->getBaseline());
}
