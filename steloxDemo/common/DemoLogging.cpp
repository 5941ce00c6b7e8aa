/*
 * Defines the demo's logging categories, each showing only warnings and above unless filter rules
 * say otherwise.
 */
#include "DemoLogging.h"

namespace SteloxDemo {

Q_LOGGING_CATEGORY(logCamera, "stelox.demo.camera", QtWarningMsg)
Q_LOGGING_CATEGORY(logPipeline, "stelox.demo.pipeline", QtWarningMsg)
Q_LOGGING_CATEGORY(logViews, "stelox.demo.views", QtWarningMsg)
Q_LOGGING_CATEGORY(logToolbox, "stelox.demo.toolbox", QtWarningMsg)
Q_LOGGING_CATEGORY(logPointCloud, "stelox.demo.pointcloud", QtWarningMsg)
Q_LOGGING_CATEGORY(logOffline, "stelox.demo.offline", QtWarningMsg)
Q_LOGGING_CATEGORY(logRecording, "stelox.demo.recording", QtWarningMsg)

void EnableVerboseLogging()
{
  // Enables every level for each category under the stelox.demo prefix.
  QLoggingCategory::setFilterRules(QStringLiteral("stelox.demo.*=true"));
}

}  // namespace SteloxDemo
