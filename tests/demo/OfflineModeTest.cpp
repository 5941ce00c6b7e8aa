// Offline mode through the real main window: side-by-side pictures and
// context files saved by the demo's own "Save Stereo Pipeline" from the
// virtual cameras, the real chessboard pair with the calibration made from
// it, recomputation on every tool-box change (reaching the active context
// only), and bad input.
#include "DemoTestSupport.h"
#include "OfflineTestSupport.h"

#include "OfflineContext.h"
#include "OfflineRenderer.h"
#include "RenderWindow.h"
#include "StereoToolbox.h"
#include "SubMDI.h"
#include "ViewContext.h"
#include "steloxDemoWnd.h"

#include "ui_RenderWindow.h"
#include "ui_SubMDI.h"
#include "ui_steloxDemoWnd.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QReadLocker>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

// The pipelines of both virtual cameras, saved once for all tests.
struct SavedPipelines {
  // The folder is held by a static object, so the saved files last for every test and are removed
  // only when the program exits.
  QTemporaryDir folder;
  // The base path stays empty when the camera's sub-window never appeared or the save failed, and
  // SetUp then fails every test.
  QString gm2;  // base path: <base>_Raw_SideBySide.png, <base>_Current.context, ...
  QString gmq3;
};

// The first call builds both pipelines with a window and two-camera bus of its own, which end when
// the block closes; later calls return the same paths without touching any camera.
SavedPipelines& Saved()
{
  // Holding the object in a function-local static means it is built once per process, on first
  // use.
  static std::unique_ptr<SavedPipelines> saved;
  if (!saved) {
    saved = std::make_unique<SavedPipelines>();
    BusScope bus(TWO_CAMERA_BUS);
    steloxDemoWnd window;
    window.show();
    for (unsigned serial : {GM2_SERIAL, GMQ3_SERIAL}) {
      {
        // The watcher lives only while the connect action runs, so it answers the camera dialog
        // and is gone before the save installs its own watcher.
        ModalWatcher watcher(ChooseCamera(serial));
        window.Form().actionConnect_to_Camera->trigger();
      }
      SubMDI* subWindow = window.ControlledMDI();
      if (!subWindow)
        continue;
      RenderWindow* feed = subWindow->FeedWindows().first();
      // The save needs a frame to write, so it waits for the first one to reach the feed.
      WaitFor([&] { return !feed->Frame().isNull(); });
      const QString base = SavePipeline(window, saved->folder.path(), serial == GM2_SERIAL ? "gm2" : "gmq3");
      (serial == GM2_SERIAL ? saved->gm2 : saved->gmq3) = base;
      // Closing everything and waiting for the area to empty keeps the next camera's sub-window
      // from being confused with this one when ControlledMDI is read.
      window.Form().actionClose_all->trigger();
      WaitFor([&] { return window.Form().renderingArea->subWindowList().isEmpty(); });
    }
  }
  return *saved;
}

class Offline : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The first test to run pays for the two camera sessions here.
    ASSERT_FALSE(Saved().gm2.isEmpty());
    ASSERT_FALSE(Saved().gmq3.isEmpty());
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override
  {
    // Closing all sub-windows keeps offline contexts from one test out of the next.
    window.Form().actionClose_all->trigger();
    WaitFor([&] { return window.Form().renderingArea->subWindowList().isEmpty(); });
  }

  // This returns null when the sub-window's context is not an OfflineContext.
  static OfflineContext* Context(SubMDI* subWindow) { return qobject_cast<OfflineContext*>(subWindow->Context()); }

  // A tool-box value typed and confirmed as a user does.
  static void Type(QSpinBox* box, int value)
  {
    // Selecting all first makes the typed digits replace the old value instead of adding to it,
    // and Return confirms the edit as a user would.
    QLineEdit* edit = box->findChild<QLineEdit*>();
    box->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value));
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // The mask is read from the library's current context under the context's read lock; it stays 0
  // if the call does not write it.
  static int LibraryStereoMask(ViewContext* context)
  {
    QReadLocker locker(context->ContextLock());
    int mask = 0;
    steloxGetStereoMask(context->Data().GetCurrentContext(), &mask);
    return mask;
  }

  static QImage Bitmap(ViewContext* context, BitmapIdentificator_t id)
  {
    DisplayBitmap& bitmap = context->Bitmaps()[id];
    QReadLocker locker(&bitmap.lock);
    // The copy is taken under the bitmap's lock, so the returned image shares no pixels with one
    // the renderer may rewrite later.
    return bitmap.image.copy();
  }

  steloxDemoWnd window;
};

TEST_F(Offline, SavedPicturesOfTwoAndThreeImages)
{
  QTemporaryDir folder;
  const QString narrow = folder.filePath(QStringLiteral("narrow.png"));
  const QImage gm2(Saved().gm2 + "_Raw_SideBySide.png");
  // Two 640-wide images side by side make 1280, and GMQ3's three make 1920.
  ASSERT_EQ(gm2.size(), QSize(1280, 480));
  ASSERT_EQ(QImage(Saved().gmq3 + "_Raw_SideBySide.png").size(), QSize(1920, 480));
  // A width of 1000 is not a whole number of 640-wide images, so this picture is expected to yield
  // no camera images.
  ASSERT_TRUE(gm2.copy(0, 0, 1000, 480).save(narrow));

  const struct {
    const char* name;
    QString context;
    QString picture;
    QSize image;  // of one camera; empty: no images
    bool threeImages;
  } cases[] = {
      {"GM2", Saved().gm2 + "_Current.context", Saved().gm2 + "_Raw_SideBySide.png", QSize(640, 480), false},
      {"GMQ3", Saved().gmq3 + "_Current.context", Saved().gmq3 + "_Raw_SideBySide.png", QSize(640, 480), true},
      {"1000 x 480", Saved().gm2 + "_Current.context", narrow, QSize(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lower bound is moved back one millisecond to give slack against the millisecond
    // resolution of the tag.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QStringList titles;
    SubMDI* subWindow = OpenOffline(window, c.context, c.picture, &titles);
    ASSERT_NE(subWindow, nullptr);
    EXPECT_EQ(titles, (QStringList{"Configuration File", "Side-by-Side Image"}));
    OfflineContext* context = Context(subWindow);
    ASSERT_NE(context, nullptr);

    const QString tag = context->Tag();
    ASSERT_TRUE(tag.startsWith(QStringLiteral("Offline_"))) << tag.toStdString();
    // mid(7) starts at the underscore that ends "Offline_", which is the underscore the format
    // begins with.
    QDateTime created = QDateTime::fromString(tag.mid(7), QStringLiteral("_yyyy-MM-dd_hh:mm:ss.zzz"));
    // fromString yields local time, so the spec is set to UTC before comparing with the UTC
    // bounds.
    created.setTimeSpec(Qt::UTC);
    EXPECT_GE(created, before) << tag.toStdString();
    EXPECT_LE(created, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(subWindow->windowTitle(), QStringLiteral("Static Feed [") + tag + QStringLiteral("]"));

    const Resolution_t resolution = context->CameraResolution();
    EXPECT_EQ(QSize(int(resolution.width), int(resolution.height)), c.image.isEmpty() ? QSize(0, 0) : c.image);
    RenderWindow* feed = subWindow->FeedWindows().first();
    if (c.image.isEmpty()) {
      // No camera images: the feeds stay empty, settings still go through.
      EXPECT_EQ(subWindow->Form().ResolutionCombo->count(), 0);
      Type(window.Toolbox()->Controls().MaxDisparityValue, 100);
      // Nothing becomes visible to wait for, so a fixed pause gives the recomputation time to run.
      QTest::qWait(200);
      EXPECT_TRUE(feed->Frame().isNull());
      EXPECT_FALSE(context->Renderer()->LastRunSucceeded());
      continue;
    }
    EXPECT_EQ(context->Renderer()->Frames().HasThreeImages(), c.threeImages);
    // Colour unless every pixel of the picture is grey.
    EXPECT_EQ(context->IsColour(), !QImage(c.picture).allGray());
    const int cameras = c.threeImages ? 3 : 2;
    // The feed shows every camera image side by side, so it is 1280 wide for GM2 and 1920 wide for
    // GMQ3.
    ASSERT_TRUE(WaitFor([&] { return feed->Frame().size() == QSize(640 * cameras, 480); }));
    EXPECT_EQ(subWindow->Form().ResolutionCombo->currentText(), QStringLiteral("640 x 480"));
    // The picture is taken apart as it was put together.
    const QImage raw = Bitmap(context, RAW_SIDE_BY_SIDE).convertToFormat(QImage::Format_RGB888);
    const QImage saved = QImage(c.picture).convertToFormat(QImage::Format_RGB888);
    // Both images are converted to RGB888 first, so a difference in pixel format alone cannot fail
    // the comparison.
    EXPECT_TRUE(raw == saved);
    EXPECT_TRUE(context->Renderer()->LastRunSucceeded());
    EXPECT_EQ(Bitmap(context, DISPARITY).size(), QSize(640, 480));
  }
}

TEST_F(Offline, EverySettingRecomputesTheActiveContextAtOnce)
{
  SubMDI* first = OpenOffline(window, Saved().gm2 + "_Current.context", Saved().gm2 + "_Raw_SideBySide.png");
  SubMDI* second = OpenOffline(window, Saved().gmq3 + "_Current.context", Saved().gmq3 + "_Raw_SideBySide.png");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The sub-window opened last is the controlled one, so the toolbox changes below go to the GMQ3
  // context only.
  ASSERT_EQ(window.ControlledMDI(), second);
  OfflineContext* active = Context(second);
  OfflineContext* other = Context(first);
  // The first context's mask is recorded here to prove later that the toolbox changes did not
  // reach it.
  const int otherMask = LibraryStereoMask(other);
  RenderWindow* feed = second->FeedWindows().first();
  // Feed index 3 shows a single 640x480 image, the disparity used in the chessboard test, so every
  // setting should change what it shows.
  feed->Form().FeedCombo->setCurrentIndex(3);
  ASSERT_TRUE(WaitFor([&] { return feed->Frame().size() == QSize(640, 480); }));

  const StereoToolbox::Form& controls = window.Toolbox()->Controls();
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"stereo mask", [&] { Type(controls.StereoMaskValue, 5); }},
      {"maximum disparity", [&] { Type(controls.MaxDisparityValue, 64); }},
      {"colour scheme", [&] { controls.SchemeCombo->setCurrentIndex(2); }},
      {"grey scale", [&] { controls.ColourmapBox->setChecked(false); }},
      {"texture threshold", [&] { controls.TexThresholdSlider->setValue(300); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const unsigned runs = active->Renderer()->Runs();
    const QImage before = feed->Frame().toImage();
    change.apply();
    // Recomputed and shown before the change returns (the record is applied
    // on the GUI thread).
    EXPECT_EQ(active->Renderer()->Runs(), runs + 1);
    // The shown frame must differ, so each setting has a visible effect and not just an extra run.
    EXPECT_FALSE(feed->Frame().toImage() == before);
  }
  EXPECT_EQ(LibraryStereoMask(active), 5);
  EXPECT_EQ(LibraryStereoMask(other), otherMask);
  {
    QReadLocker locker(active->ContextLock());
    int min = 0, max = 0;
    // Disparity reports the current range through its two reference arguments.
    active->Data().Disparity(min, max);
    EXPECT_EQ(max, 64);
  }
}

TEST_F(Offline, ChessboardPairWithItsCalibration)
{
  // The test is skipped when the build configured no calibration path.
  if (ChessboardCalibration().isEmpty())
    GTEST_SKIP() << "no chessboard data";
  QTemporaryDir folder;
  const QString picture = ChessboardPicture(folder.path(), 1);
  ASSERT_FALSE(picture.isEmpty());
  SubMDI* subWindow = OpenOffline(window, ChessboardCalibration(), picture);
  ASSERT_NE(subWindow, nullptr);
  OfflineContext* context = Context(subWindow);
  EXPECT_EQ(context->CameraResolution().width, 640u);
  EXPECT_FALSE(context->IsColour());

  // The board is about half a metre away: disparities up to about 100.
  Type(window.Toolbox()->Controls().MaxDisparityValue, 128);
  // Raw, rectified and disparity feeds.
  while (subWindow->FeedWindows().size() < 3)
    subWindow->NewSubWindow();
  const QList<RenderWindow*> feeds = subWindow->FeedWindows();
  feeds[1]->Form().FeedCombo->setCurrentIndex(1);
  feeds[2]->Form().FeedCombo->setCurrentIndex(3);
  // Maximising and then tiling gives each feed enough room to be painted.
  window.Form().renderingArea->activeSubWindow()->showMaximized();
  subWindow->Form().RenderingArea->tileSubWindows();
  for (RenderWindow* feed : feeds)
    ASSERT_TRUE(WaitFor([&] { return !feed->Frame().isNull(); }));

  // Valid disparities over a good part of the picture.
  std::vector<unsigned short> codes(640 * 480, 0);
  {
    QReadLocker locker(context->ContextLock());
    SteloxImage16 disparity{};
    ASSERT_EQ(context->Data().DisparityImage16(disparity), SteloxErrorOk);
    ASSERT_EQ(disparity.cols, 640);
    ASSERT_EQ(disparity.rows, 480);
    // Rows are copied one at a time because rowIncrement is in bytes and may be larger than 640 ×
    // 2.
    for (int row = 0; row < 480; ++row)
      std::memcpy(&codes[std::size_t(row) * 640],
                  reinterpret_cast<const char*>(disparity.data) + row * disparity.rowIncrement, 640 * 2);
  }
  // The lambda returns the code, or 0 outside the image, for code 0, or for codes above 0xFEFF,
  // which this test treats as invalid.
  const auto validAt = [&](int col, int row) {
    if (row < 0 || row >= 480 || col < 0 || col >= 640)
      return 0;
    const unsigned short d = codes[std::size_t(row) * 640 + std::size_t(col)];
    return d > 0 && d <= 0xFEFF ? int(d) : 0;
  };
  int validCount = 0;
  QPoint target(-1, -1);
  // Sampling every fourth pixel gives a 160 × 120 grid of 19200 points, and the check below
  // demands more than 1920 of them, that is 10%.
  for (int row = 0; row < 480; row += 4)
    for (int col = 0; col < 640; col += 4)
      if (validAt(col, row)) {
        ++validCount;
        // A pixel inside a valid patch, so that the click cannot miss it.
        bool patch = target.x() < 0 && row > 100 && col > 100;
        for (int dy = -3; patch && dy <= 3; ++dy)
          for (int dx = -3; patch && dx <= 3; ++dx)
            patch = validAt(col + dx, row + dy) != 0;
        if (patch)
          target = QPoint(col, row);
      }
  EXPECT_GT(validCount, 160 * 120 / 10);
  ASSERT_GE(target.x(), 0);

  // A click on that pixel of the disparity feed gives its 3D point.
  QSignalSpy clicks(feeds[2], &RenderWindow::pixelClicked);
  QSignalSpy centres(context, &ViewContext::centreOfRotationChanged);
  FrameViewer* view = feeds[2]->Form().renderView;
  // mapFromScene turns the image pixel into viewport coordinates for the click.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->mapFromScene(QPointF(target)));
  ASSERT_EQ(clicks.size(), 1);
  const QPoint clicked = clicks.first().at(0).toPoint();
  // A Manhattan distance of up to 2 allows for rounding between scene and viewport coordinates.
  EXPECT_LE((clicked - target).manhattanLength(), 2);
  ASSERT_TRUE(WaitFor([&] { return centres.size() == 1; }));
  const QVector3D centre = centres.first().at(0).value<QVector3D>();
  // The code is read at the clicked pixel, not at the target, because the expected point must
  // match what the window used.
  const int code = validAt(clicked.x(), clicked.y());
  ASSERT_NE(code, 0);
  Point3_t expected;
  {
    QReadLocker locker(context->ContextLock());
    // The expected point comes from the same library call with the same pixel and code, so the two
    // results can be compared exactly.
    expected = context->Data().PointFromDisparity(clicked.x(), clicked.y(), static_cast<unsigned short>(code));
  }
  EXPECT_FLOAT_EQ(centre.x(), expected.x);
  EXPECT_FLOAT_EQ(centre.y(), expected.y);
  EXPECT_FLOAT_EQ(centre.z(), expected.z);
  EXPECT_LT(centre.z(), 0.0f);

  // The pause lets the tiled feeds finish painting before the screenshot is taken.
  QTest::qWait(300);
  ASSERT_TRUE(window.grab().save(OutputFolder(QStringLiteral("screenshots")) + "/offline_chessboard.png"));
}

TEST_F(Offline, BadInput)
{
  QTemporaryDir folder;
  const QString notAnImage = folder.filePath(QStringLiteral("notAnImage.png"));
  const QString badContext = folder.filePath(QStringLiteral("bad.context"));
  // Both files hold the same text line, so neither is a valid image or context.
  for (const QString& path : {notAnImage, badContext}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not what the name says\n");
  }
  const QString goodContext = Saved().gm2 + "_Current.context";
  const QString goodPicture = Saved().gm2 + "_Raw_SideBySide.png";

  // No sub-window, and no message either, when a dialog is cancelled or the
  // context file does not load.
  QStringList messages;
  // An empty context file cancels the first dialog, and an empty picture on the next line cancels
  // the second.
  EXPECT_EQ(OpenOffline(window, QString(), goodPicture, nullptr, &messages), nullptr);
  EXPECT_EQ(OpenOffline(window, goodContext, QString(), nullptr, &messages), nullptr);
  QStringList titles;
  EXPECT_EQ(OpenOffline(window, badContext, goodPicture, &titles, &messages), nullptr);
  // Only the first title is recorded, which shows that the picture dialog never opens after a
  // context file fails to load.
  EXPECT_EQ(titles, QStringList{"Configuration File"});
  EXPECT_TRUE(messages.isEmpty());
  // Close is expected to stay disabled, since no sub-window exists.
  EXPECT_FALSE(window.Form().actionClose->isEnabled());

  // A picture that does not read: an empty sub-window that takes settings.
  SubMDI* subWindow = OpenOffline(window, goodContext, notAnImage, nullptr, &messages);
  ASSERT_NE(subWindow, nullptr);
  EXPECT_EQ(Context(subWindow)->CameraResolution().width, 0u);
  Type(window.Toolbox()->Controls().StereoMaskValue, 9);
  // Opening the point cloud on this empty context is expected to show no message box.
  subWindow->Form().PointCloudButton->click();
  QTest::qWait(200);
  EXPECT_TRUE(subWindow->FeedWindows().first()->Frame().isNull());
  EXPECT_TRUE(messages.isEmpty());
}

}  // namespace
