// The unattended run of the demo: connect the first camera of the bus, show a
// raw and a disparity feed, save a picture of the main window, quit.
#ifndef STELOXDEMO_SCREENSHOTRUN_H
#define STELOXDEMO_SCREENSHOTRUN_H

#include <QString>

namespace SteloxDemo {

class steloxDemoWnd;

// Schedules the run on the event loop; the application quits when the
// picture is written (exit code 0) or could not be (exit code 1).
void StartScreenshotRun(steloxDemoWnd& window, const QString& path);

}  // namespace SteloxDemo

#endif
