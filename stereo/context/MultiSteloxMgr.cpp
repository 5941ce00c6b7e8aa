/*
 * Keeps up to two stereo contexts, one per camera configuration slot, along with the index of the
 * active slot. setCameraConfigMgr accepts a context only into an empty slot whose kind matches its
 * baseline, and it makes the slot active when none is. activateCameraConfig switches slots and
 * carries the device-free stereo settings across. Copies clone every context, and the writers save
 * each occupied slot in slot order into one file.
 */
#include "context/MultiSteloxMgr.h"

#include <cstdio>

// Widening keeps the float's rounding of 0.195, so baselines are compared with that value rather
// than with the double nearest to 0.195.
const double MultiSteloxMgr::m_sdBaselineThreshold = static_cast<double>(0.195f);

MultiSteloxMgr::MultiSteloxMgr(const MultiSteloxMgr& other) : m_active(other.m_active)
{
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (other.m_slots[slot])
      m_slots[slot] = std::make_shared<SteloxMgr>(*other.m_slots[slot]);
}

MultiSteloxMgr& MultiSteloxMgr::operator=(const MultiSteloxMgr& other)
{
  if (this != &other) {
    // The whole source is copied before any slot is replaced, so a context copy that throws leaves
    // this holder as it was.
    MultiSteloxMgr copy(other);
    for (int slot = 0; slot < kSlotCount; ++slot)
      m_slots[slot] = std::move(copy.m_slots[slot]);
    m_active = copy.m_active;
  }
  return *this;
}

std::weak_ptr<SteloxMgr> MultiSteloxMgr::getActiveCameraConfigMgr() const
{
  if (!isValidCameraConfig(m_active))
    return {};
  return m_slots[m_active];
}

std::shared_ptr<SteloxMgr> MultiSteloxMgr::getCameraConfigMgr(int configuration) const
{
  return isValidCameraConfig(configuration) ? m_slots[configuration] : nullptr;
}

bool MultiSteloxMgr::existCameraConfig(int configuration) const
{
  return isValidCameraConfig(configuration) && m_slots[configuration] != nullptr;
}

bool MultiSteloxMgr::isContextConfigCompatible(const SteloxMgr& context, int configuration)
{
  if (context.getLensLayoutKind() != 0)
    return false;
  // Both comparisons are strict, so a baseline exactly at the threshold fits neither slot; any
  // lens layout kind other than 0 fits no slot.
  if (configuration == SteloxCameraConfigurationNarrow)
    return context.geometry().getBaseline() < m_sdBaselineThreshold;
  if (configuration == SteloxCameraConfigurationWide)
    return context.geometry().getBaseline() > m_sdBaselineThreshold;
  return false;
}

SteloxError MultiSteloxMgr::setCameraConfigMgr(const std::shared_ptr<SteloxMgr>& context, int configuration)
{
  if (!context || !isContextConfigCompatible(*context, configuration))
    return SteloxErrorInvalidContext;
  // An occupied slot keeps its context, and the offered context is not tagged; the active index is
  // still filled in below.
  SteloxError result = SteloxErrorCameraConfigurationAlreadySet;
  if (!m_slots[configuration]) {
    m_slots[configuration] = context;
    context->setCameraConfig(configuration);
    result = SteloxErrorOk;
  }
  if (m_active == m_siInvalidCameraConfigIndex)
    m_active = configuration;
  return result;
}

SteloxError MultiSteloxMgr::activateCameraConfig(int configuration)
{
  if (!isValidCameraConfig(configuration))
    return SteloxErrorInvalidCameraConfiguration;
  if (!m_slots[configuration])
    return SteloxErrorCameraConfigurationNotSet;
  if (configuration == m_active)
    return SteloxErrorOk;
  // The newly active context takes over the device-free stereo settings of the one being left, so
  // switching keeps the caller's choices.
  if (isValidCameraConfig(m_active) && m_slots[m_active])
    m_slots[configuration]->copyDeviceFreeStereoSettings(*m_slots[m_active]);
  m_active = configuration;
  return SteloxErrorOk;
}

SteloxError MultiSteloxMgr::getCameraConfiguration(SteloxCameraConfiguration& out) const
{
  const std::shared_ptr<SteloxMgr> active = getActiveCameraConfigMgr().lock();
  if (!active)
    return SteloxErrorInvalidContext;
  out = active->getCameraConfig();
  return SteloxErrorOk;
}

void MultiSteloxMgr::clear()
{
  // Reset drops only this holder's ownership; a context still locked by the interface lives until
  // that shared pointer goes.
  for (std::shared_ptr<SteloxMgr>& slot : m_slots)
    slot.reset();
  m_active = m_siInvalidCameraConfigIndex;
}

// Narrow configuration first, then wide: each starts with its own version
// line, which is where the reader splits them again.
template <typename Write>
SteloxError MultiSteloxMgr::writeToFile(const char* fileName, Write write) const
{
  if (fileName == nullptr)
    return SteloxErrorInvalidFilename;
  // Mode "w" empties an existing file before anything is written, and an empty holder leaves an
  // empty file with SteloxErrorOk.
  std::FILE* stream = std::fopen(fileName, "w");
  if (stream == nullptr)
    return SteloxErrorFileWrite;
  SteloxError result = SteloxErrorOk;
  for (int slot = 0; slot < kSlotCount && result == SteloxErrorOk; ++slot)
    if (m_slots[slot])
      result = write(*m_slots[slot], stream);
  // The file is closed even after a failed slot; a close failure is reported only when no earlier
  // error is.
  if (std::fclose(stream) != 0 && result == SteloxErrorOk)
    result = SteloxErrorFileWrite;
  return result;
}

SteloxError MultiSteloxMgr::writeCurrentContextToFile(const char* fileName) const
{
  return writeToFile(fileName, [](const SteloxMgr& context, std::FILE* stream) { return context.saveToFile(stream); });
}

SteloxError MultiSteloxMgr::writeDefaultContextToFile(const char* fileName) const
{
  return writeToFile(fileName,
                     [](const SteloxMgr& context, std::FILE* stream) { return context.saveDefaultToFile(stream); });
}
