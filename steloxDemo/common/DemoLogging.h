// The demo's logging categories, one per room. Quiet by default: only
// warnings (a failed write, a camera that changed state) reach the terminal;
// `steloxDemo --verbose` (EnableVerboseLogging) shows the debug and info
// lines too. QT_LOGGING_RULES still overrides both, as in any Qt program.
#ifndef STELOXDEMO_DEMOLOGGING_H
#define STELOXDEMO_DEMOLOGGING_H

#include <QLoggingCategory>

namespace SteloxDemo {

Q_DECLARE_LOGGING_CATEGORY(logCamera)      // connection, grabbing, camera state
Q_DECLARE_LOGGING_CATEGORY(logPipeline)    // frame pipeline, colouring tables, saved files
Q_DECLARE_LOGGING_CATEGORY(logViews)       // main window, sub-windows, feeds
Q_DECLARE_LOGGING_CATEGORY(logToolbox)     // stereo tool box
Q_DECLARE_LOGGING_CATEGORY(logPointCloud)  // 3D window and its OpenGL set-up
Q_DECLARE_LOGGING_CATEGORY(logOffline)     // offline context and renderer
Q_DECLARE_LOGGING_CATEGORY(logRecording)   // recordings

// Turns on every level of the categories above.
void EnableVerboseLogging();

}  // namespace SteloxDemo

#endif
