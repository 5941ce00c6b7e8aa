// The demo as a daily tool, driven through its real widgets: the main window's
// size and place, camera sub-windows inside the work area with tiled feeds,
// the tool box that follows the active sub-window, a camera that leaves the
// bus (the line over its feed, the status bar, the frame rate, reconnecting
// from the menu) and recording from a sub-window. Each leaves a screenshot in
// the build folder (tests/demo/screenshots).
#include "DemoTestSupport.h"

#include "RenderWindow.h"
#include "StereoToolbox.h"
#include "SubMDI.h"
#include "ViewContext.h"
#include "steloxDemoWnd.h"

#include "ui_SubMDI.h"
#include "ui_steloxDemoWnd.h"

#include "Vantix2VirtualBus.h"

#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

const char* const SMALL_GM2 = "camera gm2 7000001\n  model Gemlo GM2 virtual\n  size 320 240\n  fps 30\n";

void Screenshot(QWidget& window, const char* name)
{
  QTest::qWait(300);  // a few frames and the layouts settled
  const QString path = OutputFolder(QStringLiteral("screenshots")) + QLatin1Char('/') + QLatin1String(name);
  EXPECT_TRUE(window.grab().save(path)) << name;
}

SubMDI* OpenCamera(steloxDemoWnd& window, unsigned serial)
{
  ModalWatcher watcher(ChooseCamera(serial));
  window.Form().actionConnect_to_Camera->trigger();
  return window.ControlledMDI();
}

void CloseAll(steloxDemoWnd& window)
{
  window.Form().actionClose_all->trigger();
  WaitFor([&] { return window.Form().renderingArea->subWindowList().isEmpty(); });
}

TEST(MainWindowPlace, FirstStartTakesMostOfTheScreenLaterStartsTheLastPlace)
{
  QSettings(QStringLiteral("Stelox"), QStringLiteral("steloxDemo")).clear();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  {
    steloxDemoWnd window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(window.width(), work.width() * 85 / 100);
    EXPECT_GE(window.height(), work.height() * 85 / 100);
    EXPECT_TRUE(work.contains(window.geometry())) << window.geometry().x() << "," << window.geometry().y();
    // Nothing to edit: the tool box shows no context's values.
    EXPECT_FALSE(window.Toolbox()->widget()->isEnabled());
    Screenshot(window, "first_start.png");
    window.setGeometry(QRect(120, 90, 900, 640));
    QTest::qWait(50);
    window.close();
  }
  steloxDemoWnd again;
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_EQ(again.geometry().size(), QSize(900, 640));
  EXPECT_EQ(again.geometry().topLeft(), QPoint(120, 90));
  again.close();
  QSettings(QStringLiteral("Stelox"), QStringLiteral("steloxDemo")).clear();
}

TEST(CameraSubWindow, OpensInsideTheWorkAreaWithTiledFeedsAndDrivesTheToolbox)
{
  BusScope bus(TWO_CAMERA_BUS);
  steloxDemoWnd window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  SubMDI* first = OpenCamera(window, GM2_SERIAL);
  ASSERT_NE(first, nullptr);
  QMdiArea* area = window.Form().renderingArea;
  const QRect room = area->viewport()->rect();
  QMdiSubWindow* frame = area->activeSubWindow();
  EXPECT_TRUE(room.contains(frame->geometry())) << frame->geometry().x() << "," << frame->geometry().width();
  EXPECT_GE(frame->width(), room.width() * 9 / 10);
  // Its feed fills the sub-window's own area; a second feed shares it.
  QMdiArea* feeds = first->Form().RenderingArea;
  ASSERT_TRUE(WaitFor([&] { return feeds->subWindowList().first()->geometry() == feeds->viewport()->rect(); }));
  first->NewSubWindow();
  const QList<QMdiSubWindow*> tiles = feeds->subWindowList();
  ASSERT_EQ(tiles.size(), 2);
  EXPECT_EQ(tiles[0]->width() + tiles[1]->width(), feeds->viewport()->width());
  EXPECT_TRUE(window.Toolbox()->widget()->isEnabled());

  // A second camera opens a step away, still inside; the tool box shows the
  // active context's own values.
  SubMDI* second = OpenCamera(window, GMQ3_SERIAL);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(room.contains(area->activeSubWindow()->geometry()));
  const UserPreferences& values = second->Context()->Preferences();
  EXPECT_EQ(window.Toolbox()->Preferences().maxDisparity, values.maxDisparity);
  EXPECT_NEAR(window.Toolbox()->Controls().TexThresholdValue->value(), values.textureThreshold, 1e-6);
  EXPECT_EQ(window.Toolbox()->Controls().SurfSizeValue->value(), values.surfaceSize);
  ASSERT_TRUE(WaitFor([&] { return !second->FeedWindows().first()->Frame().isNull(); }));
  Screenshot(window, "two_cameras_tiled.png");

  CloseAll(window);
  QTest::qWait(50);
  EXPECT_FALSE(window.Toolbox()->widget()->isEnabled());
  EXPECT_FALSE(window.Form().actionRecord->isEnabled());
}

TEST(CameraSubWindow, RemovedCameraIsMarkedAndReconnectsFromTheMenu)
{
  BusScope bus("camera gm2 7000001\n  model Gemlo GM2 virtual\n  size 320 240\n  fps 30\n  remove-after 20\n");
  steloxDemoWnd window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  SubMDI* subWindow = OpenCamera(window, GM2_SERIAL);
  ASSERT_NE(subWindow, nullptr);
  QLabel* line = subWindow->Form().CameraStatusLine;
  ASSERT_TRUE(WaitFor([&] { return line->isVisible(); }));
  EXPECT_EQ(line->text(), QStringLiteral("Camera removed from the bus after 20 frames (0 dropped). Reconnect it "
                                         "with File > Reconnect Camera when it is back."));
  EXPECT_EQ(window.statusBar()->currentMessage(), line->text());
  // The rate tells what arrives: nothing.
  EXPECT_TRUE(WaitFor([&] { return subWindow->Form().FPSCounter->text() == QStringLiteral("0.00 fps"); }, 3000));
  Screenshot(window, "removed_camera.png");

  {
    // Still gone: the user is told, and the line stays.
    ModalWatcher watcher;
    window.Form().actionReconnect_Camera->trigger();
    EXPECT_EQ(watcher.MessageTexts(),
              QStringList{QStringLiteral("Camera 7000001 is not on the bus. Reconnect it when it is back.")});
    EXPECT_TRUE(line->isVisible());
  }
  // Back on the bus: reconnecting from the menu brings the feed back.
  ASSERT_EQ(Vantix2::SetVirtualBusConfiguration(SMALL_GM2), Vantix2::ErrorCode::Ok);
  window.Form().actionReconnect_Camera->trigger();
  ASSERT_TRUE(WaitFor([&] { return !line->isVisible(); }));
  EXPECT_TRUE(WaitFor(
      [&] { return subWindow->Form().FPSCounter->text().section(QLatin1Char(' '), 0, 0).toFloat() > 5.0f; }, 4000))
      << subWindow->Form().FPSCounter->text().toStdString();
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
  Screenshot(window, "reconnected_camera.png");
  CloseAll(window);
}

TEST(CameraSubWindow, RecordingShowsItsStatusStopsAtOnceAndReportsAFolderItCannotUse)
{
  BusScope bus(SMALL_GM2);
  steloxDemoWnd window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  SubMDI* subWindow = OpenCamera(window, GM2_SERIAL);
  ASSERT_NE(subWindow, nullptr);
  EXPECT_TRUE(window.Form().actionRecord->isEnabled());
  QTemporaryDir base;
  const QString folder = base.filePath(QStringLiteral("take"));

  // The Record button asks for the folder.
  {
    ModalWatcher watcher([&](QWidget* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      EXPECT_EQ(files->objectName(), QStringLiteral("RecordFolderDialog"));
      QDir().mkpath(folder);
      AcceptFile(files, folder);
    });
    subWindow->Form().RecordButton->click();
  }
  ASSERT_TRUE(subWindow->Form().RecordButton->isChecked());
  ASSERT_TRUE(WaitFor([&] { return window.statusBar()->currentMessage().contains(QStringLiteral(" frames, ")); }));
  EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(QStringLiteral("Recording: ")));
  ASSERT_TRUE(WaitFor([&] { return FilesIn(folder).size() >= 8; }));
  Screenshot(window, "recording.png");

  window.Form().actionRecord->trigger();  // the menu stops it as the button does
  EXPECT_FALSE(subWindow->Form().RecordButton->isChecked());
  const QStringList recorded = FilesIn(folder);
  QTest::qWait(300);
  EXPECT_EQ(FilesIn(folder), recorded);  // stopped at once
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(recorded.contains(QStringLiteral("calibration.txt")));
  EXPECT_TRUE(recorded.contains(QStringLiteral("replay.conf")));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), recorded.size());  // no temporary file
  for (const QString& name : recorded)
    if (name.endsWith(QStringLiteral(".pgm"))) {
      EXPECT_EQ(QImage(folder + QLatin1Char('/') + name).size(), QSize(640, 240)) << name.toStdString();
    }

  ModalWatcher watcher;
  QFile file(base.filePath(QStringLiteral("a file")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_FALSE(subWindow->RecordInto(base.filePath(QStringLiteral("a file/take"))));
  ASSERT_EQ(watcher.MessageTexts().size(), 1);
  EXPECT_TRUE(watcher.MessageTexts().first().startsWith(QStringLiteral("Cannot make the folder")));
  EXPECT_FALSE(subWindow->Form().RecordButton->isChecked());
  CloseAll(window);
}

}  // namespace
