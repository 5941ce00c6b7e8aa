// Long run of the demo (not part of the test suite): the main window with a
// live virtual GM2, disparity and distance feeds, the point-cloud window
// open, and one tool-box setting changed every second through the real
// widgets. Reports the memory every 30 seconds and at the end; stops with
// exit code 1 if the GUI thread stalls for 30 seconds (a deadlock), if frames
// stop arriving, or if memory keeps growing.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" <build>/tests/demo/steloxDemo_soak [--minutes N]
#include "DemoTestSupport.h"

#include "PointCloudData.h"
#include "PointCloudWindow.h"
#include "RenderWindow.h"
#include "StereoToolbox.h"
#include "SubMDI.h"
#include "ViewContext.h"
#include "steloxDemoWnd.h"

#include "ui_RenderWindow.h"
#include "ui_SubMDI.h"
#include "ui_steloxDemoWnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMutexLocker>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

// Reads the second field of /proc/self/statm, the resident page count, and converts it to KiB.
// With 4096-byte pages each page counts 4 KiB, so 25000 resident pages report 100000 KiB. If the
// file cannot be read, both fields stay 0 and the result is 0.
long ResidentKiB()
{
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// On Linux ru_maxrss is the high-water mark of the resident set in kilobytes, so this value never
// falls during the run, unlike ResidentKiB.
long PeakKiB()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Commits a value the way a user does: select the box's whole text, type over it, then press
// Return. The box must have a child QLineEdit.
void Type(QAbstractSpinBox* box, const QString& text)
{
  QLineEdit* edit = box->findChild<QLineEdit*>();
  box->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

int main(int argc, char** argv)
{
  // Only "--minutes N" is read, and the loop stops before the last argument, so a trailing
  // "--minutes" with no number leaves the default. A number that does not parse gives 0, and the
  // run then ends at the first report, at 30 s.
  double minutes = 10.0;
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--minutes")
      minutes = QByteArray(argv[i + 1]).toDouble();
  RegisterMetaTypes();
  RegisterResources();
  QApplication application(argc, argv);
  // The per-frame log of a long run is not wanted; warnings still show.
  qSetMessagePattern(QStringLiteral("%{if-warning}%{message}%{endif}%{if-critical}%{message}%{endif}"));

  // The two-camera bus lives until main returns, so the camera stays reachable for the whole run.
  BusScope bus(TWO_CAMERA_BUS);
  steloxDemoWnd window;
  window.resize(1400, 900);
  window.show();
  QTest::qWaitForWindowExposed(&window);
  {
    // This watcher answers the camera-choice dialog that the connect action opens. Its scope ends
    // before the later watcher is made.
    ModalWatcher watcher(ChooseCamera(GM2_SERIAL));
    window.Form().actionConnect_to_Camera->trigger();
  }
  SubMDI* subWindow = window.ControlledMDI();
  if (!subWindow) {
    std::fprintf(stderr, "soak: no camera sub-window\n");
    return 1;
  }
  window.Form().renderingArea->activeSubWindow()->showMaximized();
  subWindow->NewSubWindow();
  // Feed index 3 goes to the first feed window and index 4 to the one that NewSubWindow has just
  // added.
  subWindow->FeedWindows()[0]->Form().FeedCombo->setCurrentIndex(3);
  subWindow->FeedWindows()[1]->Form().FeedCombo->setCurrentIndex(4);
  subWindow->Form().PointCloudButton->click();
  // This can be null. The last entry in the change list checks it before it sends keys to the
  // window.
  auto* cloud = subWindow->findChild<PointCloudWindow*>();
  subWindow->Form().RenderingArea->tileSubWindows();
  PointCloudData& points = subWindow->Context()->PointCloud();

  // Message boxes (even masks) are closed, colour dialogs answered.
  int colourStep = 0;
  // The hue moves 47 degrees per dialog, wrapping at 360: step 0 gives 0, step 1 gives 47, step 8
  // gives 16. Every other dialog is rejected.
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<QColorDialog*>(modal)) {
      dialog->setCurrentColor(QColor::fromHsv((colourStep++ * 47) % 360, 200, 220));
      dialog->accept();
    } else if (auto* other = qobject_cast<QDialog*>(modal)) {
      other->reject();
    }
  });

  const StereoToolbox::Form& f = window.Toolbox()->Controls();
  int step = 0;
  // The settings timer runs one entry per second in turn. There are 20 entries, so each comes
  // round every 20 s with a new step, and so with a new value. The maximum disparity runs at step
  // 0, giving 60, and at step 20, giving 60 + 740 % 400 = 400.
  const std::vector<std::function<void()>> changes = {
      [&] { Type(f.MaxDisparityValue, QString::number(60 + (step * 37) % 400)); },
      [&] { Type(f.MinDisparityValue, QString::number((step * 13) % 50)); },
      [&] { Type(f.StereoMaskValue, QString::number(3 + (step % 7))); },
      [&] { Type(f.EdgeMaskValue, QString::number(3 + (step % 5) * 2)); },
      [&] { f.TexThresholdSlider->setValue((step * 7) % 40); },
      [&] { f.SurfaceValidation->setChecked(!f.SurfaceValidation->isChecked()); },
      [&] { f.SurfSizeSlider->setValue(50 + (step * 11) % 300); },
      [&] { f.BackForthValidation->setChecked(!f.BackForthValidation->isChecked()); },
      [&] { f.SchemeCombo->setCurrentIndex(step % COLOUR_SCHEME_COUNT); },
      [&] { f.InvertColourScheme->click(); },
      [&] { f.ColourmapBox->setChecked(!f.ColourmapBox->isChecked()); },
      [&] { QMetaObject::invokeMethod(f.TextureColour, "released"); },
      [&] {
        // Both the index change and the click signal are produced, as a mouse click on the tab
        // gives both.
        f.tabWidget->setCurrentIndex(1);
        emit f.tabWidget->tabBarClicked(1);
      },
      [&] { Type(f.OCVNumDispValue, QString::number(16 + (step * 16) % 128)); },
      [&] { Type(f.OCVStereoMaskValue, QString::number(5 + (step % 8) * 2)); },
      [&] { (step % 2 ? f.SGBMRadio : f.BMRadio)->click(); },
      [&] { f.OCVDisp12MaxDiffCheck->click(); },
      [&] { Type(f.OCVMinimumValue, QString::number(1 + (step * 5) % 60)); },
      [&] {
        f.tabWidget->setCurrentIndex(0);
        emit f.tabWidget->tabBarClicked(0);
      },
      [&] {
        if (cloud) {
          cloud->setFocus();
          // W and S alternate with the step, and each is held for 200 ms before the release. Tab
          // then goes to the cloud window.
          QTest::keyPress(cloud, step % 2 ? Qt::Key_W : Qt::Key_S);
          QTest::qWait(200);
          QTest::keyRelease(cloud, step % 2 ? Qt::Key_W : Qt::Key_S);
          QTest::keyClick(cloud, Qt::Key_Tab);
        }
      },
  };

  // The GUI thread bumps the heartbeat every 100 ms, and the watchdog thread samples it once a
  // second. Thirty samples in a row with no change end the process with std::_Exit, which skips
  // destructors and atexit handlers, so no clean-up on the stuck GUI thread is needed.
  std::atomic<long long> heartbeat{0};
  std::atomic<bool> finished{false};
  std::atomic<bool> stalled{false};
  std::thread watchdog([&] {
    long long last = -1;
    int still = 0;
    while (!finished) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const long long now = heartbeat;
      // Counts the seconds in a row in which the heartbeat has not moved. It goes back to 0 on any
      // change.
      still = now == last ? still + 1 : 0;
      last = now;
      if (still >= 30) {
        std::fprintf(stderr, "soak: the GUI thread has not run for 30 s (deadlock)\n");
        stalled = true;
        std::_Exit(1);
      }
    }
  });

  QElapsedTimer clock;
  clock.start();
  // Run length in milliseconds: 10 minutes gives 600000.
  const qint64 total = qint64(minutes * 60000.0);
  long firstMinuteKiB = 0;
  std::uint64_t lastGeneration = 0;
  bool framesStopped = false;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { ++heartbeat; });
  beat.start(100);
  QTimer settings;
  QObject::connect(&settings, &QTimer::timeout, [&] {
    changes[std::size_t(step) % changes.size()]();
    ++step;
  });
  settings.start(1000);
  QTimer report;
  // Runs every 30 s. An unchanged point-cloud generation since the previous report sets a flag
  // that stays set. The first report compares against 0, so a cloud still at generation 0 after 30
  // s counts as stopped.
  QObject::connect(&report, &QTimer::timeout, [&] {
    std::uint64_t generation;
    {
      QMutexLocker locker(&points.mutex);
      generation = points.Generation();
    }
    if (generation == lastGeneration)
      framesStopped = true;
    lastGeneration = generation;
    const long resident = ResidentKiB();
    // The memory baseline is taken at the first report at or after 60 s, once only.
    if (clock.elapsed() >= 60000 && firstMinuteKiB == 0)
      firstMinuteKiB = resident;
    std::printf("soak: %6.1f s  changes %4d  point-cloud frames %6llu  resident %ld KiB  peak %ld KiB  %s\n",
                clock.elapsed() / 1000.0, step, static_cast<unsigned long long>(generation), resident, PeakKiB(),
                subWindow->Form().FPSCounter->text().toLatin1().constData());
    std::fflush(stdout);
    // The end is only checked here, so a run lasts until the first report at or after the total.
    // For example, 1.2 minutes (72000 ms) ends at the 90 s report.
    if (clock.elapsed() >= total)
      application.quit();
  });
  report.start(30000);
  application.exec();
  // Lets the watchdog's loop end within one sleep, and joins it before the final figures are read.
  finished = true;
  watchdog.join();

  const long resident = ResidentKiB();
  // Growth stays 0 if no report came after the first minute.
  const long growth = firstMinuteKiB > 0 ? resident - firstMinuteKiB : 0;
  std::printf(
      "soak: done after %.1f min, %d setting changes; resident %ld KiB (after the first minute %ld KiB, "
      "growth %ld KiB); peak %ld KiB\n",
      clock.elapsed() / 60000.0, step, resident, firstMinuteKiB, growth, PeakKiB());
  // Fails when growth passes a fifth of the baseline: a baseline of 200000 KiB allows up to 40000
  // KiB of growth.
  const bool growing = firstMinuteKiB > 0 && growth > firstMinuteKiB / 5;
  if (framesStopped)
    std::printf("soak: FAILED: frames stopped\n");
  if (growing)
    std::printf("soak: FAILED: memory grew by more than a fifth after the first minute\n");
  return stalled || framesStopped || growing ? 1 : 0;
}
