/*
 * Loads up to two rectification managers from a calibration file, one per camera configuration,
 * sorting sections into narrow or wide by the baseline in their header. Both constructors first
 * run checkFile, which converts the parse result and then checks the section counts. They then
 * call createMgr for the chosen sections and clear() everything when the final result is not
 * RectifyErrorOk. m_loaded and m_numberOfManagers follow each createMgr, and getRectifyManager
 * hands out a manager only for a loaded slot.
 */
#include "rectify/MultiSteloxRectifyMgr.h"

#include <cstdio>
#include <new>

#include "rectify/RectifyHelper.h"

const float MultiSteloxRectifyMgr::m_sdBaselineThreshold = 0.195f;

MultiSteloxRectifyMgr::MultiSteloxRectifyMgr(const ConfigFile& file)
{
  // A file that fails to parse or validate keeps the result set by checkFile and holds no
  // managers.
  if (checkFile(file) != RectifyErrorOk)
    return;
  // checkConfigFile has allowed at most one narrow and one wide section, so no slot is filled
  // twice in this loop.
  for (int i = 0; i < file.getNumberOfConfigurations(); ++i) {
    const std::shared_ptr<const ConfigSection> section = file.getConfigSection(i);
    m_creationResult = createMgr(*section, configurationOf(*section));
    if (m_creationResult != RectifyErrorOk)
      break;
  }
  if (m_creationResult != RectifyErrorOk)
    clear();
}

MultiSteloxRectifyMgr::MultiSteloxRectifyMgr(const ConfigFile& file, SteloxRectifyCameraConfiguration configuration)
{
  if (checkFile(file) != RectifyErrorOk)
    return;
  // This stays the result when the configuration is neither narrow nor wide, or when no section is
  // of that kind.
  m_creationResult = RectifyErrorNoConfigurations;
  if (validConfiguration(configuration)) {
    for (int i = 0; i < file.getNumberOfConfigurations(); ++i) {
      const std::shared_ptr<const ConfigSection> section = file.getConfigSection(i);
      if (configurationOf(*section) == configuration) {
        m_creationResult = createMgr(*section, configuration);
        break;
      }
    }
  }
  if (m_creationResult != RectifyErrorOk)
    clear();
}

MultiSteloxRectifyMgr::~MultiSteloxRectifyMgr() = default;

RectifyError MultiSteloxRectifyMgr::checkFile(const ConfigFile& file)
{
  m_creationResult = RectifyHelper::parseToRectifyError(file.getParseResult());
  if (m_creationResult == RectifyErrorOk)
    m_creationResult = checkConfigFile(file);
  return m_creationResult;
}

bool MultiSteloxRectifyMgr::validConfiguration(SteloxRectifyCameraConfiguration configuration)
{
  return configuration == SteloxRectifyCameraConfigurationNarrow ||
         configuration == SteloxRectifyCameraConfigurationWide;
}

SteloxRectifyCameraConfiguration MultiSteloxRectifyMgr::configurationOf(const ConfigSection& section)
{
  return isNarrowCameraConfiguration(section) ? SteloxRectifyCameraConfigurationNarrow
                                              : SteloxRectifyCameraConfigurationWide;
}

SteloxRectifyMgr* MultiSteloxRectifyMgr::getRectifyManager(SteloxRectifyCameraConfiguration configuration) const
{
  return isCameraConfigurationLoaded(configuration) ? m_managers[configuration].get() : nullptr;
}

bool MultiSteloxRectifyMgr::isCameraConfigurationLoaded(SteloxRectifyCameraConfiguration configuration) const
{
  return validConfiguration(configuration) && m_loaded[configuration];
}

bool MultiSteloxRectifyMgr::isNarrowCameraConfiguration(const ConfigSection& section)
{
  // A section with no header is never narrow, so configurationOf files it as wide.
  return section.getHeader() && section.getHeader()->getBaseline() <= static_cast<double>(m_sdBaselineThreshold);
}

RectifyError MultiSteloxRectifyMgr::checkConfigFile(const ConfigFile& file)
{
  const int count = file.getNumberOfConfigurations();
  if (count == 0)
    return RectifyErrorNoConfigurations;
  if (count > 2)
    return RectifyErrorTooManyConfigurations;
  int narrow = 0;
  for (int i = 0; i < count; ++i)
    if (isNarrowCameraConfiguration(*file.getConfigSection(i)))
      ++narrow;
  // Two sections of one kind are rejected. With count 2, narrow 0 or narrow 2 fails and only
  // narrow 1 passes; with count 1 either kind passes.
  if (narrow > 1 || count - narrow > 1)
    return RectifyErrorInvalidConfigFile;
  return RectifyErrorOk;
}

RectifyError MultiSteloxRectifyMgr::createMgr(const ConfigSection& section,
                                              SteloxRectifyCameraConfiguration configuration)
{
  if (!validConfiguration(configuration))
    return RectifyErrorInvalidConfigFile;
  try {
    // If make_unique throws, no assignment happens: the slot keeps its previous manager and its
    // loaded flag is untouched.
    m_managers[configuration] = std::make_unique<SteloxRectifyMgr>(section);
  } catch (const std::bad_alloc& e) {
    std::printf("bad_alloc caught: %s\n", e.what());
    return RectifyErrorAllocate;
  }
  // A manager whose own creation failed still occupies the slot, but its flag is set false below.
  const RectifyError result = m_managers[configuration]->getCreationResult();
  const bool loaded = result == RectifyErrorOk;
  // The count moves only when the slot's loaded state flips, so it equals the number of true flags
  // across repeated calls.
  if (loaded != m_loaded[configuration])
    m_numberOfManagers += loaded ? 1 : -1;
  m_loaded[configuration] = loaded;
  return result;
}

void MultiSteloxRectifyMgr::clear()
{
  for (int i = 0; i < 2; ++i) {
    m_managers[i].reset();
    m_loaded[i] = false;
  }
  m_numberOfManagers = 0;
}
