// Entry point of steloxDemo. The command line takes Qt's standard arguments;
// `--screenshot FILE` (for machines without a display, see scripts/demo.sh)
// opens the first camera of the bus with a raw and a disparity feed, writes a
// picture of the main window to FILE after a few seconds and quits.
#include "ScreenshotRun.h"
#include "SteloxDemoTypes.h"
#include "steloxDemoWnd.h"

#include <QApplication>

int main(int argc, char* argv[])
{
  SteloxDemo::RegisterMetaTypes();
  SteloxDemo::RegisterResources();
  Q_INIT_RESOURCE(qtconf);
  QApplication application(argc, argv);
  SteloxDemo::steloxDemoWnd window;
  window.show();
  const QStringList arguments = QApplication::arguments();
  const int screenshot = arguments.indexOf(QStringLiteral("--screenshot"));
  if (screenshot > 0 && screenshot + 1 < arguments.size())
    SteloxDemo::StartScreenshotRun(window, arguments.at(screenshot + 1));
  return application.exec();
}
