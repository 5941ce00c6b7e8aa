/*
 * Builds the stereo dock, which for now shows only a centred, word-wrapped label, and passes each
 * loaded preferences record on through StereoParametersChanged.
 */
#include "StereoToolbox.h"

#include <QLabel>

namespace SteloxDemo {

StereoToolbox::StereoToolbox(QWidget* parent) : QDockWidget(parent)
{
  setObjectName(QStringLiteral("StereoToolbox"));
  setWindowTitle(QStringLiteral("Stereo Toolbox"));
  auto* placeholder = new QLabel(QStringLiteral("Stereo settings of the active sub-window"), this);
  placeholder->setAlignment(Qt::AlignCenter);
  placeholder->setWordWrap(true);
  setWidget(placeholder);
}

void StereoToolbox::LoadParameters(UserPreferences preferences)
{
  m_emitting = false;
  m_preferences = preferences;
  m_emitting = true;
  EmitParameters();
}

void StereoToolbox::newMaximumDisparity(uint newMax) { m_maximumDisparity = newMax; }

void StereoToolbox::EmitParameters()
{
  if (m_emitting)
    emit StereoParametersChanged(m_preferences);
  // The refresh flag is cleared after every call, whether or not anything was emitted, so the next
  // emission carries it only if it is set again.
  m_preferences.refresh = false;
}

}  // namespace SteloxDemo
