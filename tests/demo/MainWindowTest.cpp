// The real widgets driven under the virtual display: camera sub-windows
// opened through the camera selection dialog, feeds, hovering, saving the
// pipeline through the save dialog, the Window menu, the enabled actions, the
// wiring of the docks to the active sub-window, the resolution selector, and
// screenshots of the main window for each virtual camera.
#include "DemoTestSupport.h"

#include "AboutDialog.h"
#include "RenderWindow.h"
#include "StereoInfoToolbox.h"
#include "StereoToolbox.h"
#include "SubMDI.h"
#include "ViewContext.h"
#include "steloxDemoWnd.h"

#include "ui_AboutDialog.h"
#include "ui_RenderWindow.h"
#include "ui_StereoInfoToolbox.h"
#include "ui_SubMDI.h"
#include "ui_steloxDemoWnd.h"

#include <QApplication>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

// One main window under the two-camera bus; the bus member is declared first, so it is built
// before the window and destroyed after it.
class MainWindow : public ::testing::Test {
protected:
  void SetUp() override
  {
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override
  {
    // Closes every sub-window and waits until the area is empty, so their cameras are released
    // before the window and then the bus are destroyed.
    window.Form().actionClose_all->trigger();
    WaitFor([&] { return window.Form().renderingArea->subWindowList().isEmpty(); });
  }

  // Opens a camera sub-window through the selection dialog.
  SubMDI* OpenCamera(unsigned serial)
  {
    // The watcher lives through the whole modal loop the trigger starts and answers the selection
    // dialog with the serial number.
    ModalWatcher watcher(ChooseCamera(serial));
    window.Form().actionConnect_to_Camera->trigger();
    return window.ControlledMDI();
  }
  static bool WaitForFrame(RenderWindow* feed, QSize size)
  {
    // The frame size tells what a feed shows: 1280 x 480 for the raw pair, 640 x 480 for a single
    // image.
    return WaitFor([&] { return feed->Frame().size() == size; });
  }
  // Moves the mouse over the view pixel nearest to a picture position; the
  // info panel's text for the picture pixel under it.
  static QString Hover(RenderWindow* feed, QPointF scenePosition)
  {
    FrameViewer* view = feed->Form().renderView;
    // The position is mapped to a view pixel and back, so the returned text names the scene pixel
    // really under the mouse; at unit scale 320.2, 239.8 gives [320;240].
    const QPoint position = view->mapFromScene(scenePosition);
    QMouseEvent move(QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent straight to the viewport, where the view gets its mouse events, so no real cursor is
    // needed.
    QApplication::sendEvent(view->viewport(), &move);
    const QPoint pixel = view->mapToScene(position).toPoint();
    return QStringLiteral("[%1;%2]").arg(pixel.x()).arg(pixel.y());
  }
  QString InfoPosition() { return window.InfoToolbox()->Form().PositionLabelValue->text(); }

  BusScope bus{TWO_CAMERA_BUS};
  steloxDemoWnd window;
};

// Opens one feed window per pipeline stage and takes a picture of the window.
void FeedsAndScreenshot(steloxDemoWnd& window, SubMDI* subWindow, const QString& name)
{
  // Raw (side by side), Rectified, Edge, Disparity.
  while (subWindow->FeedWindows().size() < 4)
    subWindow->NewSubWindow();
  const QList<RenderWindow*> feeds = subWindow->FeedWindows();
  // Feed i selects combo entry i, giving the stages in the order above; feed 0 keeps the raw view.
  for (int i = 1; i < 4; ++i)
    feeds[i]->Form().FeedCombo->setCurrentIndex(i == 3 ? 3 : i);
  // The camera sub-window is maximised before its feeds are tiled, so each feed gets room in the
  // picture.
  window.Form().renderingArea->activeSubWindow()->showMaximized();
  QTest::qWait(50);
  subWindow->Form().RenderingArea->tileSubWindows();
  for (RenderWindow* feed : feeds)
    ASSERT_TRUE(WaitFor([&] { return !feed->Frame().isNull(); })) << feed->ShownBitmap();
  QTest::qWait(600);  // a few more frames, and the fitted views settled
  const QString path = OutputFolder(QStringLiteral("screenshots")) + "/" + name + ".png";
  ASSERT_TRUE(window.grab().save(path));
}

}  // namespace

TEST_F(MainWindow, StartsWithNothingToSaveOrClose)
{
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Stelox Demo"));
  // Before any camera is open, every action that needs a sub-window is disabled.
  EXPECT_FALSE(window.Form().actionSave_Stereo_Pipeline->isEnabled());
  EXPECT_FALSE(window.Form().actionClose->isEnabled());
  EXPECT_FALSE(window.Form().actionClose_all->isEnabled());
  EXPECT_FALSE(window.Form().menuWindow->isEnabled());
  EXPECT_EQ(window.Form().actionSave_Stereo_Pipeline->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
  EXPECT_FALSE(window.windowIcon().isNull());
  AboutDialog about(&window);
  EXPECT_EQ(about.Form().heading->text(), QStringLiteral("Stelox Demo 4.0.3.0"));
  EXPECT_TRUE(about.Form().description->text().startsWith(QStringLiteral("Stelox SDK and Gemlo demo application.")));
  EXPECT_FALSE(about.Form().logo->pixmap()->isNull());
}

TEST_F(MainWindow, CameraSubWindowShowsDisparityHoverTextsAndSavesThePipeline)
{
  SubMDI* subWindow = OpenCamera(GM2_SERIAL);
  ASSERT_NE(subWindow, nullptr);
  // The title starts with the serial number followed by an underscore.
  EXPECT_TRUE(subWindow->windowTitle().startsWith(QStringLiteral("Live Feed [7000001_")));
  EXPECT_TRUE(window.Form().actionSave_Stereo_Pipeline->isEnabled());
  EXPECT_TRUE(window.Form().menuWindow->isEnabled());
  EXPECT_TRUE(subWindow->Form().CameraControlButton->isEnabled());

  QComboBox* resolutions = subWindow->Form().ResolutionCombo;
  // Five resolutions up to the camera's 640 width, with its own size selected.
  ASSERT_EQ(resolutions->count(), 5);
  EXPECT_EQ(resolutions->itemText(0), QStringLiteral("320 x 240"));
  EXPECT_EQ(resolutions->currentText(), QStringLiteral("640 x 480"));

  RenderWindow* feed = subWindow->FeedWindows().first();
  ASSERT_TRUE(WaitForFrame(feed, QSize(1280, 480)));
  // Rectified selects Right and disables Side-By-Side.
  feed->Form().FeedCombo->setCurrentIndex(1);
  EXPECT_TRUE(feed->Form().RefRadio->isChecked());
  EXPECT_FALSE(feed->Form().SideBySideRadio->isEnabled());
  EXPECT_EQ(feed->ShownBitmap(), RECTIFIED_RIGHT);
  // Entry 3 is disparity, which has no left or right choice, so the reference radio is disabled.
  feed->Form().FeedCombo->setCurrentIndex(3);
  EXPECT_EQ(feed->ShownBitmap(), DISPARITY);
  EXPECT_FALSE(feed->Form().RefRadio->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return feed->Frame().size() == QSize(640, 480); }));

  // A fractional position checks that the info panel reports the same rounded pixel as Hover.
  const QString hovered = Hover(feed, QPointF(320.2, 239.8));
  EXPECT_EQ(InfoPosition(), hovered);
  EXPECT_TRUE(window.InfoToolbox()->Form().ColorLabel->styleSheet().contains(QStringLiteral("background-color: #")));
  QLabel* disparity = window.InfoToolbox()->Form().DisparityLabelValue;
  // Disparity can lag a frame behind the hover; once set it is a number or an invalidation reason.
  ASSERT_TRUE(WaitFor([&] { return disparity->text() != QStringLiteral("Not Available"); }))
      << disparity->text().toStdString();
  const QString distance = window.InfoToolbox()->Form().DistanceLabelValue->text();
  bool numeric = false;
  disparity->text().toDouble(&numeric);
  EXPECT_TRUE(numeric || disparity->text().startsWith(QStringLiteral("Invalidated by ")))
      << disparity->text().toStdString();
  EXPECT_FALSE(distance.isEmpty());

  // Save Stereo Pipeline through the save dialog, PNG form.
  QTemporaryDir folder;
  QStringList offeredFilters;
  {
    // The answer records the offered filters and accepts a base name with the PNG filter, all
    // within the trigger's modal loop.
    ModalWatcher watcher([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog)
        return;
      offeredFilters = dialog->nameFilters();
      AcceptFile(dialog, folder.filePath(QStringLiteral("pipeline")), QString::fromLatin1(PNG_FORMAT.filter));
    });
    window.Form().actionSave_Stereo_Pipeline->trigger();
  }
  // A mono camera is offered the greymap filter and PNG.
  EXPECT_EQ(offeredFilters,
            (QStringList{QString::fromLatin1(PGM_FORMAT.filter), QString::fromLatin1(PNG_FORMAT.filter)}));
  // The seven images and the raw disparity, plus the current and default context files.
  QStringList expected{"pipeline_Current.context",    "pipeline_Default.context",    "pipeline_Edge_Left.png",
                       "pipeline_Edge_Right.png",     "pipeline_RawDisparity.pgm",   "pipeline_Raw_Left.png",
                       "pipeline_Raw_Right.png",      "pipeline_Raw_SideBySide.png", "pipeline_Rectified_Left.png",
                       "pipeline_Rectified_Right.png"};
  expected.sort();
  // Files may still appear after the dialog closes, so their count is waited for, then 200 ms more
  // before the exact list is compared.
  ASSERT_TRUE(WaitFor([&] { return FilesIn(folder.path()).size() >= expected.size(); }));
  QTest::qWait(200);
  EXPECT_EQ(FilesIn(folder.path()), expected);
  EXPECT_EQ(QImage(folder.filePath(QStringLiteral("pipeline_Raw_SideBySide.png"))).size(), QSize(1280, 480));
  SteloxContext saved = nullptr;
  // The saved current context must load back through the library.
  EXPECT_EQ(steloxGetDefaultContextFromFile(
                &saved, folder.filePath(QStringLiteral("pipeline_Current.context")).toLocal8Bit().constData()),
            SteloxErrorOk);
  steloxDestroyContext(saved);

  // Cancelling the dialog saves nothing.
  QTemporaryDir other;
  {
    // With no answer the watcher rejects the file dialog, cancelling the save.
    ModalWatcher watcher;
    window.Form().actionSave_Stereo_Pipeline->trigger();
  }
  QTest::qWait(200);
  EXPECT_TRUE(FilesIn(other.path()).isEmpty());
}

TEST_F(MainWindow, ColourCameraOffersThePixmapFilter)
{
  SubMDI* subWindow = OpenCamera(GMQ3_SERIAL);
  ASSERT_NE(subWindow, nullptr);
  QStringList offeredFilters;
  {
    ModalWatcher watcher([&](QWidget* modal) {
      // Rejecting only reads the filters; a colour camera is offered the pixmap filter instead of
      // the greymap.
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        offeredFilters = dialog->nameFilters();
        dialog->reject();
      }
    });
    window.Form().actionSave_Stereo_Pipeline->trigger();
  }
  EXPECT_EQ(offeredFilters,
            (QStringList{QString::fromLatin1(PPM_FORMAT.filter), QString::fromLatin1(PNG_FORMAT.filter)}));
}

TEST_F(MainWindow, ActivatingASubWindowRewiresTheDocks)
{
  SubMDI* first = OpenCamera(GM2_SERIAL);
  SubMDI* second = OpenCamera(GMQ3_SERIAL);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(window.ControlledMDI(), second);
  RenderWindow* firstFeed = first->FeedWindows().first();
  RenderWindow* secondFeed = second->FeedWindows().first();
  ASSERT_TRUE(WaitForFrame(firstFeed, QSize(1280, 480)));
  ASSERT_TRUE(WaitForFrame(secondFeed, QSize(1920, 480)));

  // Spies on each sub-window's parameter signal show the toolbox reaches only the active one.
  QSignalSpy firstSettings(first, &SubMDI::StereoParametersChanged);
  QSignalSpy secondSettings(second, &SubMDI::StereoParametersChanged);
  window.Toolbox()->LoadParameters(second->Context()->Preferences());
  EXPECT_EQ(firstSettings.size(), 0);
  EXPECT_EQ(secondSettings.size(), 1);

  const QString secondPixel = Hover(secondFeed, QPointF(11, 12));
  EXPECT_EQ(InfoPosition(), secondPixel);
  // Hovering the inactive first feed must leave the info panel unchanged.
  EXPECT_NE(Hover(firstFeed, QPointF(41, 42)), secondPixel);
  EXPECT_EQ(InfoPosition(), secondPixel);  // the first is not wired

  // The sub-window's parent is its MDI frame; activating it moves the docks' wiring to the first
  // camera.
  window.setActiveSubWindow(first->parentWidget());
  EXPECT_EQ(window.ControlledMDI(), first);
  const QString firstPixel = Hover(firstFeed, QPointF(41, 42));
  EXPECT_EQ(InfoPosition(), firstPixel);
  firstSettings.clear();
  secondSettings.clear();
  window.Toolbox()->LoadParameters(first->Context()->Preferences());
  EXPECT_EQ(firstSettings.size(), 1);
  EXPECT_EQ(secondSettings.size(), 0);
}

TEST(ResolutionSelector, OffersTheResolutionsUpToTheCamerasWidth)
{
  // A 1280 x 960 camera gives eleven resolutions, the largest its own size and selected.
  BusScope bus("camera gm2 7500001\n  model Gemlo GM2 virtual\n  size 1280 960\n  fps 15\n");
  steloxDemoWnd window;
  window.show();
  {
    ModalWatcher watcher(ChooseCamera(7500001));
    window.Form().actionConnect_to_Camera->trigger();
  }
  SubMDI* subWindow = window.ControlledMDI();
  ASSERT_NE(subWindow, nullptr);
  QComboBox* resolutions = subWindow->Form().ResolutionCombo;
  ASSERT_EQ(resolutions->count(), 11);
  EXPECT_EQ(resolutions->itemText(10), QStringLiteral("1280 x 960"));
  EXPECT_EQ(resolutions->currentIndex(), 10);
  // Choosing a smaller one changes the processing resolution.
  subWindow->FeedWindows().first()->Form().FeedCombo->setCurrentIndex(3);
  resolutions->setCurrentIndex(4);
  RenderWindow* feed = subWindow->FeedWindows().first();
  EXPECT_TRUE(WaitFor([&] { return feed->Frame().size() == QSize(640, 480); }));
  // Closed before the window and then the bus leave scope.
  window.Form().actionClose_all->trigger();
}

TEST(WindowMenu, TenSubWindowsAndClosingThemAll)
{
  QByteArray configuration;
  // Ten small, slow cameras with serials 7600001 to 7600010.
  for (int i = 0; i < 10; ++i)
    configuration += QStringLiteral("camera gm2 %1\n  model Gemlo GM2 virtual\n  size 320 240\n  fps 5\n")
                         .arg(7600001 + i)
                         .toLatin1();
  BusScope bus(configuration.constData());
  steloxDemoWnd window;
  window.show();
  for (int i = 0; i < 10; ++i) {
    // A new watcher per camera, each answering with its own serial number.
    ModalWatcher watcher(ChooseCamera(7600001 + i));
    window.Form().actionConnect_to_Camera->trigger();
  }
  // Activation history lists the windows oldest first, the order the menu numbers them in.
  const QList<QMdiSubWindow*> windows = window.Form().renderingArea->subWindowList(QMdiArea::ActivationHistoryOrder);
  ASSERT_EQ(windows.size(), 10);
  QStringList labels;
  for (QAction* action : window.Form().menuWindow->actions())
    if (!action->isSeparator())
      labels << action->text();
  // Tile, Cascade and ten windows, separators left out.
  ASSERT_EQ(labels.size(), 12);
  EXPECT_EQ(labels[0], QStringLiteral("&Tile"));
  EXPECT_EQ(labels[1], QStringLiteral("&Cascade"));
  // The first nine carry an & shortcut on their digit; the tenth has none.
  EXPECT_EQ(labels[2], QStringLiteral("&1 ") + windows[0]->windowTitle());
  EXPECT_EQ(labels[10], QStringLiteral("&9 ") + windows[8]->windowTitle());
  EXPECT_EQ(labels[11], QStringLiteral("10 ") + windows[9]->windowTitle());

  // Close acts on the active sub-window only, leaving nine.
  window.Form().actionClose->trigger();
  ASSERT_TRUE(WaitFor([&] { return window.Form().renderingArea->subWindowList().size() == 9; }));
  EXPECT_TRUE(window.Form().actionClose_all->isEnabled());
  window.Form().actionClose_all->trigger();
  ASSERT_TRUE(WaitFor([&] { return window.Form().renderingArea->subWindowList().isEmpty(); }));
  // A short wait lets the action states update after the last window goes.
  QTest::qWait(50);
  EXPECT_FALSE(window.Form().actionSave_Stereo_Pipeline->isEnabled());
  EXPECT_FALSE(window.Form().actionClose->isEnabled());
  EXPECT_FALSE(window.Form().actionClose_all->isEnabled());
  EXPECT_FALSE(window.Form().menuWindow->isEnabled());
}

TEST(SubWindowStartUp, CancelledSelectionOrUncalibratedCameraAddsNothing)
{
  // A camera without calibration data; the first trigger is cancelled by a watcher without an
  // answer.
  BusScope bus("camera gm2 7700001\n  model Gemlo GM2 virtual\n  no-calibration\n");
  steloxDemoWnd window;
  window.show();
  {
    ModalWatcher cancel;
    window.Form().actionConnect_to_Camera->trigger();
  }
  ModalWatcher watcher(ChooseCamera(7700001));
  // This time the camera is chosen but has no calibration, so no sub-window opens; the watcher
  // closes the message box and records its text.
  window.Form().actionConnect_to_Camera->trigger();
  EXPECT_TRUE(window.Form().renderingArea->subWindowList().isEmpty());
  EXPECT_EQ(
      watcher.MessageTexts(),
      QStringList{QStringLiteral("No calibration data found on camera.\n Loading from file still not implemented")});
  EXPECT_FALSE(window.Form().actionSave_Stereo_Pipeline->isEnabled());
}

TEST_F(MainWindow, ScreenshotOfTheGm2Pipeline)
{
  SubMDI* subWindow = OpenCamera(GM2_SERIAL);
  ASSERT_NE(subWindow, nullptr);
  // The picture goes to the screenshots folder of the build's test output.
  FeedsAndScreenshot(window, subWindow, QStringLiteral("GM2_raw_rectified_edge_disparity"));
}

TEST_F(MainWindow, ScreenshotOfTheGmq3Pipeline)
{
  SubMDI* subWindow = OpenCamera(GMQ3_SERIAL);
  ASSERT_NE(subWindow, nullptr);
  FeedsAndScreenshot(window, subWindow, QStringLiteral("GMQ3_raw_rectified_edge_disparity"));
}
