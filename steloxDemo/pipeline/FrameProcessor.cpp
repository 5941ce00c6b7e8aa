/*
 * Forwards settings to the frame manager and then calls SettingsApplied, which each kind may
 * override. It gathers the frame manager's failed saves into one saveFailed message, reporting
 * each file once and emitting nothing when all were written.
 */
#include "FrameProcessor.h"

namespace SteloxDemo {

FrameProcessor::FrameProcessor(StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud, QObject* parent)
    : QObject(parent), m_frameManager(data, bitmaps, pointCloud, m_hovered, m_second, m_clicked)
{}

void FrameProcessor::UpdateResolution(Resolution_t resolution)
{
  m_frameManager.UpdateResolution(resolution);
  SettingsApplied();
}

void FrameProcessor::on_StereoParametersChanged(UserPreferences preferences)
{
  m_frameManager.UpdateParameters(preferences);
  SettingsApplied();
}

void FrameProcessor::ReportFailedSaves()
{
  const QStringList failed = m_frameManager.TakeFailedSaves();
  if (!failed.isEmpty())
    emit saveFailed(QStringLiteral("These files of the stereo pipeline could not be written:\n") +
                    failed.join(QLatin1Char('\n')));
}

}  // namespace SteloxDemo
