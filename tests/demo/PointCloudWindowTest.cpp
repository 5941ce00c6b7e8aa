// The point-cloud window under the virtual display with Mesa's software
// renderer: shaders, points of a live virtual camera and of the offline
// chessboard scene (screenshots in perspective and orthographic projection),
// flying with the keys, Tab and Backspace, rotating with the mouse about a
// clicked pixel's 3D point, 3D processing off once the window closes, quick
// opening and closing, and a re-docked window that gets a new GL context.
#include "DemoTestSupport.h"
#include "OfflineTestSupport.h"

#include "OfflineContext.h"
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

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

std::uint64_t Generation(PointCloudData& data)
{
  QMutexLocker locker(&data.mutex);
  return data.Generation();
}

void Screenshot(PointCloudWindow* window, const QString& name)
{
  window->update();
  QTest::qWait(100);
  const QImage picture = window->grabFramebuffer();
  EXPECT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(OutputFolder(QStringLiteral("screenshots")) + "/" + name + ".png"));
}

void TypeValue(QSpinBox* box, int value)
{
  QLineEdit* edit = box->findChild<QLineEdit*>();
  box->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::number(value));
  QTest::keyClick(edit, Qt::Key_Return);
}

// A mouse drag with the left button held, as the window receives it.
void Drag(QWidget* widget, QPoint from, QPoint to)
{
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

class PointCloud : public ::testing::Test {
protected:
  void SetUp() override
  {
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override
  {
    window.Form().actionClose_all->trigger();
    WaitFor([&] { return window.Form().renderingArea->subWindowList().isEmpty(); });
  }

  SubMDI* OpenCamera(unsigned serial)
  {
    ModalWatcher watcher(ChooseCamera(serial));
    window.Form().actionConnect_to_Camera->trigger();
    return window.ControlledMDI();
  }

  static PointCloudWindow* OpenPointCloud(SubMDI* subWindow)
  {
    subWindow->Form().PointCloudButton->click();
    auto* cloud = subWindow->findChild<PointCloudWindow*>();
    if (cloud && !QTest::qWaitForWindowExposed(cloud))
      return nullptr;
    return cloud;
  }

  BusScope bus{TWO_CAMERA_BUS};
  steloxDemoWnd window;
};

TEST_F(PointCloud, LiveCameraKeysMouseAndClosing)
{
  LogCapture log;
  SubMDI* subWindow = OpenCamera(GM2_SERIAL);
  ASSERT_NE(subWindow, nullptr);
  window.Form().renderingArea->activeSubWindow()->showMaximized();
  PointCloudWindow* cloud = OpenPointCloud(subWindow);
  ASSERT_NE(cloud, nullptr);
  ASSERT_TRUE(WaitFor([&] { return cloud->PointCount() > 10000; })) << cloud->PointCount();
  EXPECT_TRUE(cloud->ShadersReady());
  EXPECT_EQ(log.Count(QStringLiteral("Problems")), 0) << log.Lines().join('\n').toStdString();
  EXPECT_EQ(log.Count(QStringLiteral("Initialising OpenGL!")), 1);
  EXPECT_EQ(log.Count(QStringLiteral("OpenGL version ")), 1);
  EXPECT_EQ(cloud->parentWidget()->windowTitle(), QStringLiteral("3D Point Cloud"));

  Screenshot(cloud, QStringLiteral("pointcloud_GM2_perspective"));
  cloud->setFocus();
  QTest::keyPress(cloud, Qt::Key_Tab);
  EXPECT_FALSE(cloud->IsOrthographic());  // switches on release
  QTest::keyRelease(cloud, Qt::Key_Tab);
  EXPECT_TRUE(cloud->IsOrthographic());
  EXPECT_TRUE(cloud->hasFocus());  // Tab did not move the focus away
  Screenshot(cloud, QStringLiteral("pointcloud_GM2_orthographic"));
  QTest::keyClick(cloud, Qt::Key_Tab);
  EXPECT_FALSE(cloud->IsOrthographic());

  // W for one second: 10 units along z.
  QElapsedTimer held;
  QTest::keyPress(cloud, Qt::Key_W);
  held.start();
  QTest::qWait(1000);
  QTest::keyRelease(cloud, Qt::Key_W);
  const float seconds = float(held.elapsed()) / 1000.0f;
  // Motion is integrated when a frame is painted, so the time from the last
  // frame to the release is not yet counted: up to one frame, which the
  // software renderer on a loaded machine can stretch past 0.1 s. The
  // tolerance still tells 10 units a second from any other speed.
  constexpr float FRAME_SLACK_SECONDS = 0.15f;
  EXPECT_NEAR(cloud->Translation().z(), 10.0f * seconds, 10.0f * FRAME_SLACK_SECONDS);
  EXPECT_FLOAT_EQ(cloud->Translation().x(), 0.0f);
  // W and S together cancel; D moves one unit a second to the side.
  const float z = cloud->Translation().z();
  QTest::keyPress(cloud, Qt::Key_W);
  QTest::keyPress(cloud, Qt::Key_S);
  QTest::keyPress(cloud, Qt::Key_D);
  held.restart();
  QTest::qWait(500);
  QTest::keyRelease(cloud, Qt::Key_D);
  const float sideways = float(held.elapsed()) / 1000.0f;
  QTest::keyRelease(cloud, Qt::Key_S);
  QTest::keyRelease(cloud, Qt::Key_W);
  EXPECT_NEAR(cloud->Translation().z(), z, 0.05f);
  EXPECT_NEAR(cloud->Translation().x(), sideways, FRAME_SLACK_SECONDS);

  // The left button turns the scene: 8 sixteenths of a degree per pixel.
  Drag(cloud, QPoint(100, 100), QPoint(110, 120));
  EXPECT_EQ(cloud->RotationX(), 160);
  EXPECT_EQ(cloud->RotationY(), 80);
  // Backspace restores the view.
  QTest::keyClick(cloud, Qt::Key_Backspace);
  EXPECT_EQ(cloud->RotationX(), 0);
  EXPECT_EQ(cloud->RotationY(), 0);
  EXPECT_EQ(cloud->Translation(), QVector3D());

  // A click on a pixel with a valid disparity makes its point the centre of
  // rotation, which then stays in place when the scene turns.
  RenderWindow* feed = subWindow->FeedWindows().first();
  feed->Form().FeedCombo->setCurrentIndex(3);
  ASSERT_TRUE(WaitFor([&] { return feed->Frame().size() == QSize(640, 480); }));
  QSignalSpy centres(subWindow->Context(), &ViewContext::centreOfRotationChanged);
  FrameViewer* view = feed->Form().renderView;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->mapFromScene(QPointF(320, 300)));
  ASSERT_TRUE(WaitFor([&] { return centres.size() == 1; }));
  const QVector3D centre = centres.first().at(0).value<QVector3D>();
  EXPECT_EQ(cloud->CentreOfRotation(), centre);
  EXPECT_LT(centre.z(), 0.0f);  // in front of the camera
  const QVector3D before = cloud->ModelViewProjection().map(centre);
  const QVector3D aside = cloud->ModelViewProjection().map(centre + QVector3D(1, 0, 0));
  Drag(cloud, QPoint(200, 200), QPoint(260, 230));
  const QVector3D after = cloud->ModelViewProjection().map(centre);
  EXPECT_NEAR((after - before).length(), 0.0f, 1e-3f);
  EXPECT_GT((cloud->ModelViewProjection().map(centre + QVector3D(1, 0, 0)) - aside).length(), 1e-2f);

  // Closing the window turns 3D processing off: the points stop changing
  // while frames go on.
  PointCloudData& data = subWindow->Context()->PointCloud();
  cloud->parentWidget()->close();
  ASSERT_TRUE(WaitFor([&] { return subWindow->findChild<PointCloudWindow*>() == nullptr; }));
  QTest::qWait(200);
  const std::uint64_t generation = Generation(data);
  const QImage frame = feed->Frame().toImage();
  ASSERT_TRUE(WaitFor([&] { return !(feed->Frame().toImage() == frame); }));
  QTest::qWait(300);
  EXPECT_EQ(Generation(data), generation);
}

TEST_F(PointCloud, QuickOpeningClosingAndRedocking)
{
  LogCapture log;
  SubMDI* subWindow = OpenCamera(GMQ3_SERIAL);
  ASSERT_NE(subWindow, nullptr);
  for (int i = 0; i < 15; ++i) {
    subWindow->Form().PointCloudButton->click();
    QTest::qWait(i % 3 == 0 ? 30 : 0);
    subWindow->Form().PointCloudButton->click();
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(WaitFor([&] { return subWindow->findChild<PointCloudWindow*>() == nullptr; }));

  PointCloudWindow* cloud = OpenPointCloud(subWindow);
  ASSERT_NE(cloud, nullptr);
  ASSERT_TRUE(WaitFor([&] { return cloud->PointCount() > 1000; }));
  // Re-docking: out of the document area into a window of its own and back.
  // Each move gives the widget a new GL context; its objects are made anew.
  QMdiSubWindow* holder = qobject_cast<QMdiSubWindow*>(cloud->parentWidget());
  ASSERT_NE(holder, nullptr);
  const int initialised = log.Count(QStringLiteral("Initialising OpenGL!"));
  holder->setWidget(nullptr);
  cloud->setParent(nullptr);
  cloud->resize(400, 300);
  cloud->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(cloud));
  ASSERT_TRUE(WaitFor([&] { return cloud->PointCount() > 1000; }));
  holder->setWidget(cloud);
  cloud->show();
  ASSERT_TRUE(WaitFor([&] { return cloud->PointCount() > 1000 && cloud->isVisible(); }));
  QTest::qWait(200);
  EXPECT_GE(log.Count(QStringLiteral("Initialising OpenGL!")), initialised + 2);
  EXPECT_TRUE(cloud->ShadersReady());
  EXPECT_EQ(log.Count(QStringLiteral("Problems")), 0);
  Screenshot(cloud, QStringLiteral("pointcloud_GMQ3_redocked"));
}

TEST_F(PointCloud, OfflineChessboardScene)
{
  if (ChessboardCalibration().isEmpty())
    GTEST_SKIP() << "no chessboard data";
  QTemporaryDir folder;
  const QString picture = ChessboardPicture(folder.path(), 1);
  ASSERT_FALSE(picture.isEmpty());
  SubMDI* subWindow = OpenOffline(window, ChessboardCalibration(), picture);
  ASSERT_NE(subWindow, nullptr);
  window.Form().renderingArea->activeSubWindow()->showMaximized();
  PointCloudWindow* cloud = OpenPointCloud(subWindow);
  ASSERT_NE(cloud, nullptr);
  // The offline renderer made the points with the first frame; the window's
  // timer uploads them.
  ASSERT_TRUE(WaitFor([&] { return cloud->PointCount() > 1000; })) << cloud->PointCount();
  EXPECT_TRUE(cloud->ShadersReady());
  // The board is about half a metre away, with disparities up to about 100:
  // the range of the calibration (0 to 32) is widened, and the far end of
  // it (16, about 2.8 m) brings the backdrop into view.
  const StereoToolbox::Form& controls = window.Toolbox()->Controls();
  TypeValue(controls.MaxDisparityValue, 128);
  TypeValue(controls.MinDisparityValue, 16);
  QTest::qWait(300);
  // Fly towards the scene (it is small seen from 40 units away).
  cloud->setFocus();
  QTest::keyPress(cloud, Qt::Key_W);
  QTest::qWait(2500);  // to about 15 units, beyond the near plane (10)
  QTest::keyRelease(cloud, Qt::Key_W);
  Screenshot(cloud, QStringLiteral("pointcloud_chessboard_perspective"));
  QTest::keyClick(cloud, Qt::Key_Tab);
  ASSERT_TRUE(cloud->IsOrthographic());
  Screenshot(cloud, QStringLiteral("pointcloud_chessboard_orthographic"));
}

}  // namespace
