// Entry point of steloxDemo. The command line takes Qt's standard arguments;
// `--verbose` shows the demo's debug and info log lines (quiet otherwise);
// `--screenshot FILE` (for machines without a display, see scripts/demo.sh)
// opens the first camera of the bus with a raw and a disparity feed, writes a
// picture of the main window to FILE after a few seconds and quits.
#include "DemoLogging.h"
#include "ScreenshotRun.h"
#include "SteloxDemoTypes.h"
#include "steloxDemoWnd.h"

#include "stelox_version.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const USAGE =
    "Usage: steloxDemo [--verbose] [--screenshot FILE] [Qt options such as -platform NAME]\n"
    "\n"
    "The stelox demo: live raw, rectified, edge and disparity feeds of a stereo\n"
    "camera (File > Connect to Camera lists the cameras of the bus; the virtual\n"
    "bus can be described in the file named by VANTIX2_BUS_CONFIG), offline\n"
    "computation on saved side-by-side files, a point cloud and the stereo tool box.\n"
    "\n"
    "  --screenshot FILE  open the first camera with a raw and a disparity feed,\n"
    "                     write a picture of the main window to FILE and quit\n"
    "  --verbose          log what the demo does (camera, pipeline, windows) on the\n"
    "                     terminal; without it only warnings are written\n"
    "  -h, --help         this text\n"
    "  --version          the version\n";

bool HasArgument(int argc, char* argv[], const char* name)
{
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0)
      return true;
  return false;
}

// Qt aborts without a word a user can act on when there is no display.
bool HasDisplayOrPlatform(int argc, char* argv[])
{
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM") ||
         HasArgument(argc, argv, "-platform");
}

}  // namespace

int main(int argc, char* argv[])
{
  if (HasArgument(argc, argv, "--help") || HasArgument(argc, argv, "-h")) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (HasArgument(argc, argv, "--version")) {
    std::printf("steloxDemo %s\n", STELOX_VERSION_STRING);
    return 0;
  }
  if (!HasDisplayOrPlatform(argc, argv)) {
    std::fputs(
        "steloxDemo: no display (DISPLAY is not set). On a machine without one, scripts/demo.sh runs the demo "
        "under a virtual display and writes a screenshot.\n",
        stderr);
    return 1;
  }
  SteloxDemo::RegisterMetaTypes();
  SteloxDemo::RegisterResources();
  Q_INIT_RESOURCE(qtconf);
  QApplication application(argc, argv);
  // Qt has taken its own options out: what is left must be ours, or a typing
  // slip would open the demo as if nothing had been asked.
  const QStringList arguments = QApplication::arguments();
  QString screenshotFile;
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
      screenshotFile = arguments[++i];
      continue;
    }
    if (arguments[i] == QLatin1String("--verbose")) {
      SteloxDemo::EnableVerboseLogging();
      continue;
    }
    std::fprintf(stderr, "steloxDemo: %s '%s'\n\n%s",
                 arguments[i] == QLatin1String("--screenshot") ? "no file after" : "unknown argument",
                 qPrintable(arguments[i]), USAGE);
    return 2;
  }
  SteloxDemo::steloxDemoWnd window;
  window.show();
  if (!screenshotFile.isEmpty())
    SteloxDemo::StartScreenshotRun(window, screenshotFile);
  return application.exec();
}
