// The frame pipeline against virtual cameras: on-demand work, save requests
// in each file form, the grabbing loop, and bad input (a camera that goes
// away, dropped frames, unwritable save folders, resolution changes while
// frames are processed, a failing stereo step).
#include "DemoTestSupport.h"

#include "FrameGrabber.h"
#include "FrameManager.h"
#include "PointCloudData.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

// Both test cameras at 120 frames per second, so tests that wait for frame counts finish quickly.
const char* const FAST_BUS =
    "camera gm2 7000001\n  model Gemlo GM2 virtual\n  fps 120\n"
    "camera gmq3 7000002\n  model Gemlo GMQ3 virtual\n  fps 120\n";

// Drives one frame at a time on the test thread without a grabber; each test calls Open before
// Frame.
class FramePipeline : public ::testing::Test {
protected:
  void Open(unsigned serial, const char* bus = FAST_BUS)
  {
    m_bus.reset();  // the old bus resets the configuration when it goes
    // Resetting first matters: assigning directly would build the new scope first and then let the
    // old destructor reset the configuration the new one just set.
    m_bus = std::make_unique<BusScope>(bus);
    ASSERT_TRUE(ConnectCameraAndContext(camera, data, serial));
    // Recreated on each Open so the manager holds the context built for the camera just connected.
    frames = std::make_unique<FrameManager>(data, bitmaps, cloud, hovered, second, clicked);
    ASSERT_EQ(camera.StartCapture(), Vantix2::ErrorCode::Ok);
  }
  void TearDown() override
  {
    // Capture stops before the manager goes; tests that reopen call TearDown themselves and then
    // Disconnect the camera.
    camera.StopCapture();
    frames.reset();
  }
  // One frame as the grabbing loop runs it.
  bool Frame(bool stereo)
  {
    // The retrieval error is not inspected; only the three boolean results count, and stereo runs
    // only when asked and only after the raw step succeeded.
    Vantix2::Error retrieval;
    return frames->RetrieveFrame(camera, retrieval) && frames->ProcessRawFrame(false) &&
           (!stereo || frames->ProcessStereo(false));
  }
  QSize SizeOf(BitmapIdentificator_t bitmap) { return bitmaps[bitmap].image.size(); }

  std::unique_ptr<BusScope> m_bus;
  StereoCamera camera;
  StereoData data;
  DisplayBitmaps bitmaps;
  // Depends on bitmaps and data, which are declared above it and so are constructed first.
  PointCloudData cloud{bitmaps[RECTIFIED_RIGHT], data};
  PixelInfo_t hovered, second;
  CentreOfRotation_t clicked;
  std::unique_ptr<FrameManager> frames;
};

// Builds the request a save dialog would give: a base path without extension plus the format's
// filter and extension.
FileDefinition_t Request(const QString& name, const FileFormat& format)
{
  return {name, QString::fromLatin1(format.filter), QString::fromLatin1(format.extension)};
}

// Seven image files in the chosen form plus the raw disparity, which is PGM whatever the form;
// sorted so the list compares with FilesIn's name order.
QStringList Expected(const QString& imageExtension)
{
  QStringList files;
  for (const char* suffix : {"_Edge_Left", "_Edge_Right", "_Raw_Left", "_Raw_Right", "_Raw_SideBySide",
                             "_Rectified_Left", "_Rectified_Right"})
    files << QStringLiteral("frame") + suffix + imageExtension;
  files << QStringLiteral("frame_RawDisparity.pgm");
  files.sort();
  return files;
}

}  // namespace

TEST_F(FramePipeline, OnlyRequestedWorkIsDone)
{
  Open(GM2_SERIAL);
  // Each UpdateBitmapList replaces the requested set; only those bitmaps and the steps they need
  // are produced, so unrequested ones stay null. Two 640 x 480 images side by side make 1280 x
  // 480.
  frames->UpdateBitmapList({RAW_SIDE_BY_SIDE});
  ASSERT_TRUE(Frame(false));
  EXPECT_FALSE(frames->IsColour());
  EXPECT_FALSE(frames->HasThreeImages());
  EXPECT_EQ(SizeOf(RAW_SIDE_BY_SIDE), QSize(1280, 480));
  EXPECT_TRUE(bitmaps[RAW_LEFT].image.isNull());
  EXPECT_TRUE(bitmaps[RECTIFIED_RIGHT].image.isNull());

  frames->UpdateBitmapList({RAW_LEFT, EDGE_LEFT});
  ASSERT_TRUE(Frame(true));
  EXPECT_EQ(SizeOf(RAW_LEFT), QSize(640, 480));
  EXPECT_EQ(SizeOf(EDGE_LEFT), QSize(640, 480));
  EXPECT_TRUE(bitmaps[EDGE_RIGHT].image.isNull());
  EXPECT_EQ(frames->StereoRuns(), 0u);  // edges need no matching

  frames->UpdateBitmapList({DISPARITY, DISTANCE, RECTIFIED_RIGHT});
  ASSERT_TRUE(Frame(true));
  // Asking for disparity and distance causes exactly one matching run on this frame.
  EXPECT_EQ(frames->StereoRuns(), 1u);
  EXPECT_EQ(SizeOf(DISPARITY), QSize(640, 480));
  EXPECT_EQ(SizeOf(DISTANCE), QSize(640, 480));
  // A mono camera gives greyscale rectified images.
  EXPECT_EQ(bitmaps[RECTIFIED_RIGHT].image.format(), QImage::Format_Grayscale8);
}

TEST_F(FramePipeline, ThreeLensCameraGivesThreeRawImagesAndColourRectification)
{
  Open(GMQ3_SERIAL);
  frames->UpdateBitmapList({RAW_SIDE_BY_SIDE, RECTIFIED_LEFT, DISPARITY});
  ASSERT_TRUE(Frame(true));
  EXPECT_TRUE(frames->IsColour());
  EXPECT_TRUE(frames->HasThreeImages());
  // Three 640-wide images side by side make 1920.
  EXPECT_EQ(SizeOf(RAW_SIDE_BY_SIDE), QSize(1920, 480));
  EXPECT_EQ(SizeOf(RAW_CENTRE), QSize(640, 480));
  EXPECT_EQ(SizeOf(RECTIFIED_LEFT), QSize(640, 480));
  EXPECT_EQ(bitmaps[RECTIFIED_LEFT].image.format(), QImage::Format_RGB32);
  EXPECT_EQ(SizeOf(DISPARITY), QSize(640, 480));
}

TEST_F(FramePipeline, BayerCameraIsShownInColour)
{
  // A single-sensor camera flagged as colour is shown in colour while still giving two images, not
  // three.
  Open(7000003, "camera gm2 7000003\n  model Gemlo GM2 virtual\n  colour 1\n  fps 120\n");
  frames->UpdateBitmapList({RAW_LEFT, RECTIFIED_RIGHT, DISPARITY});
  ASSERT_TRUE(Frame(true));
  EXPECT_TRUE(frames->IsColour());
  EXPECT_FALSE(frames->HasThreeImages());
  EXPECT_FALSE(bitmaps[RAW_LEFT].image.allGray());
  EXPECT_FALSE(bitmaps[RECTIFIED_RIGHT].image.allGray());
  EXPECT_EQ(SizeOf(DISPARITY), QSize(640, 480));
}

TEST_F(FramePipeline, SaveRequestsWriteEveryFileOnceWithItsSuffix)
{
  struct Case {
    unsigned serial;
    const FileFormat* format;
  };
  for (const Case& c : {Case{GM2_SERIAL, &PNG_FORMAT}, Case{GM2_SERIAL, &PGM_FORMAT}, Case{GMQ3_SERIAL, &PPM_FORMAT}}) {
    SCOPED_TRACE(c.format->extension);
    // Each case starts from scratch: TearDown stops capture and frees the manager, and Disconnect
    // releases the camera before Open connects the case's one.
    TearDown();
    camera.Disconnect();
    Open(c.serial);
    QTemporaryDir folder;
    frames->UpdateBitmapList({RAW_SIDE_BY_SIDE});
    frames->SetSaveRequest(Request(folder.filePath(QStringLiteral("frame")), *c.format));
    ASSERT_TRUE(Frame(true));
    EXPECT_EQ(FilesIn(folder.path()), Expected(QString::fromLatin1(c.format->extension)));
    // Two 640-wide images make 1280, three make 1920.
    const QSize sideBySide(c.serial == GMQ3_SERIAL ? 1920 : 1280, 480);
    EXPECT_EQ(QImage(folder.filePath("frame_Raw_SideBySide") + c.format->extension).size(), sideBySide);
    EXPECT_EQ(QImage(folder.filePath("frame_Edge_Right") + c.format->extension).size(), QSize(640, 480));
    // Greymaps hold grey pixels, pixmaps colour ones.
    QFile rectified(folder.filePath("frame_Rectified_Left") + c.format->extension);
    ASSERT_TRUE(rectified.open(QIODevice::ReadOnly));
    const QByteArray magic = rectified.read(2);
    // PNG has no netpbm magic, so only the netpbm forms are checked: P6 marks the colour pixmap,
    // P5 the greymap.
    if (c.format != &PNG_FORMAT) {
      EXPECT_EQ(magic, c.format == &PPM_FORMAT ? QByteArray("P6") : QByteArray("P5"));
    }
    // The request is carried out once.
    QDir(folder.path()).removeRecursively();
    QDir().mkpath(folder.path());
    ASSERT_TRUE(Frame(true));
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
  }
}

TEST_F(FramePipeline, SaveIntoAMissingOrReadOnlyFolderWritesNothingAndGoesOn)
{
  Open(GM2_SERIAL);
  QTemporaryDir folder;
  // Three missing levels under the temporary folder; the save must not create them.
  const QString missing = folder.filePath(QStringLiteral("no/such/folder/frame"));
  frames->UpdateBitmapList({DISPARITY});
  frames->SetSaveRequest(Request(missing, PNG_FORMAT));
  ASSERT_TRUE(Frame(true));
  EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
  // Every file the request asked for is reported, once.
  const QStringList failed = frames->TakeFailedSaves();
  // Eight: the seven images and the raw disparity, as in Expected.
  EXPECT_EQ(failed.size(), 8) << failed.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(failed.contains(missing + QStringLiteral("_RawDisparity.pgm")));
  // Taking the failures empties the list, so a second call returns none.
  EXPECT_TRUE(frames->TakeFailedSaves().isEmpty());

  QDir(folder.path()).mkdir(QStringLiteral("locked"));
  // Read and execute only: the folder can be listed but not written.
  QFile::setPermissions(folder.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  frames->SetSaveRequest(Request(folder.filePath(QStringLiteral("locked/frame")), PGM_FORMAT));
  ASSERT_TRUE(Frame(true));
  if (getuid() != 0) {  // root writes anyway
    EXPECT_TRUE(FilesIn(folder.filePath(QStringLiteral("locked"))).isEmpty());
  }
  // Write permission is given back before the next frame and before QTemporaryDir removes the
  // folder.
  QFile::setPermissions(folder.filePath(QStringLiteral("locked")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_TRUE(Frame(true));
  // A write lock that succeeds shows the failed saves left the context lock free.
  EXPECT_TRUE(frames->ContextLock().tryLockForWrite());
  frames->ContextLock().unlock();
}

TEST_F(FramePipeline, FailedStereoStepReleasesTheContextLock)
{
  Open(GM2_SERIAL);
  frames->UpdateBitmapList({DISPARITY});
  // The first frame runs with a valid algorithm, so the failure below comes from the changed
  // algorithm alone.
  ASSERT_TRUE(Frame(true));
  data.UpdateStereoAlgorithm(static_cast<SteloxStereoAlgorithm>(7));  // stored, refused by the matcher
  Vantix2::Error retrieval;
  ASSERT_TRUE(frames->RetrieveFrame(camera, retrieval));
  ASSERT_TRUE(frames->ProcessRawFrame(false));
  EXPECT_FALSE(frames->ProcessStereo(false));
  // The lock must be free after the failed step, or this write lock would fail.
  ASSERT_TRUE(frames->ContextLock().tryLockForWrite());
  frames->ContextLock().unlock();
  UserPreferences p;
  // Reading the current parameters keeps every other setting and switches only the algorithm back,
  // after which frames succeed again.
  data.ReadParameters(p);
  p.stereoAlgorithm = SteloxStereoAlgorithmCorrelation;
  frames->UpdateParameters(p);
  EXPECT_TRUE(Frame(true));
}

TEST_F(FramePipeline, PointCloudFromOneCallPerFrameMatchesThePointsOfSinglePixels)
{
  // The second size is not the camera's own, so the normalised coordinates are checked against
  // another width and height.
  for (const Resolution_t size : {Resolution_t{640, 480}, Resolution_t{512, 384}}) {
    SCOPED_TRACE(size.width);
    Open(GM2_SERIAL);
    ASSERT_EQ(frames->UpdateResolution(size), SteloxErrorOk);
    // With 3D on, the stereo step fills the point cloud.
    frames->SetThreeD(true);
    ASSERT_TRUE(Frame(true));
    SteloxImage16 disparity{};
    ASSERT_EQ(data.DisparityImage16(disparity), SteloxErrorOk);
    std::vector<float> expected;
    // Rebuilds the cloud pixel by pixel: each kept disparity gives x, y and z plus column over
    // width and row over height, five floats per point; column 320 of 640 gives 0.5. Rows are
    // stepped by rowIncrement bytes, not by cols times two.
    for (int row = 0; row < disparity.rows; ++row) {
      const auto* line =
          reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(disparity.data) +
                                                 static_cast<std::ptrdiff_t>(row) * disparity.rowIncrement);
      for (int col = 0; col < disparity.cols; ++col)
        if (line[col] != 0 && line[col] <= 0xFEFF) {
          const Point3_t point = data.PointFromDisparity(col, row, line[col]);
          expected.insert(expected.end(), {point.x, point.y, point.z, float(col) / float(disparity.cols),
                                           float(row) / float(disparity.rows)});
        }
    }
    // The cloud's mutex is held while reading because Points returns a reference to its storage.
    QMutexLocker points(&cloud.mutex);
    const std::vector<float>& actual = cloud.Points();
    ASSERT_EQ(actual.size(), expected.size());
    // More than 10000 points, so an almost empty disparity cannot pass.
    ASSERT_GT(actual.size(), 5u * 10000);
    for (std::size_t i = 0; i < actual.size(); ++i)
      ASSERT_NEAR(actual[i], expected[i], 1e-4f * (1.0f + std::fabs(expected[i]))) << i;
    // Cleans up by hand so the next size reopens a fresh camera and manager.
    TearDown();
    camera.Disconnect();
  }
}

TEST_F(FramePipeline, SettingsRecordReachesContextAndColouring)
{
  Open(GM2_SERIAL);
  UserPreferences p;
  data.ReadParameters(p);
  p.minDisparity = 8;
  p.maxDisparity = 72;
  p.refresh = true;
  // The record goes in through the frame manager and is read back from the context, showing the
  // manager passes it on.
  frames->UpdateParameters(p);
  int min = 0, max = 0;
  data.Disparity(min, max);
  EXPECT_EQ(min, 8);
  EXPECT_EQ(max, 72);
  frames->UpdateBitmapList({DISPARITY});
  EXPECT_TRUE(Frame(true));
  // A resolution change after frames have run; the next frame's disparity has the new size.
  EXPECT_EQ(frames->UpdateResolution({320, 240}), SteloxErrorOk);
  EXPECT_TRUE(Frame(true));
  EXPECT_EQ(SizeOf(DISPARITY), QSize(320, 240));
}

// Loading from a file without capture: 1280 wide splits into two 640 x 480 images, 1920 into
// three, and a width that is neither gives 0 x 0, as a missing file does.
TEST(OfflineFrames, SideBySidePicturesAreSplitIntoTwoOrThreeImages)
{
  StereoData data;
  DisplayBitmaps bitmaps;
  PointCloudData cloud{bitmaps[RECTIFIED_RIGHT], data};
  PixelInfo_t hovered, second;
  CentreOfRotation_t clicked;
  BusScope bus(TWO_CAMERA_BUS);
  StereoCamera camera;
  // A connected camera is still needed to build the stereo context, although no frame is captured.
  ASSERT_TRUE(ConnectCameraAndContext(camera, data, GM2_SERIAL));
  FrameManager frames(data, bitmaps, cloud, hovered, second, clicked);
  QTemporaryDir folder;
  struct Case {
    int width;
    Resolution_t expected;
    bool three;
  };
  for (const Case& c : {Case{1280, {640, 480}, false}, Case{1920, {640, 480}, true}, Case{1000, {0, 0}, false}}) {
    const QString path = folder.filePath(QStringLiteral("pair%1.png").arg(c.width));
    QImage picture(c.width, 480, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path));
    EXPECT_EQ(frames.LoadFromFile(path), c.expected) << c.width;
    if (c.expected.width) {
      EXPECT_EQ(frames.HasThreeImages(), c.three) << c.width;
    }
  }
  EXPECT_EQ(frames.LoadFromFile(folder.filePath(QStringLiteral("missing.png"))), (Resolution_t{0, 0}));
}

// The grabbing loop on its own thread, as a camera context runs it.
class GrabbingLoop : public ::testing::Test {
protected:
  void Start(const char* bus, unsigned serial)
  {
    // The grabber is made on the test thread, moved to the worker, and MainLoop is queued so it
    // runs there once the thread's event loop starts.
    m_bus = std::make_unique<BusScope>(bus);
    ASSERT_TRUE(ConnectCameraAndContext(camera, data, serial));
    grabber = new FrameGrabber(camera, data, bitmaps, cloud);
    grabber->moveToThread(&thread);
    // receiver lives on the test thread, so the queued lambda runs there and frameCount is only
    // touched by that thread, during WaitFor's event processing.
    QObject::connect(grabber, &FrameGrabber::newFrameAvailable, &receiver, [this] { ++frameCount; });
    thread.start();
    ASSERT_EQ(camera.StartCapture(), Vantix2::ErrorCode::Ok);
    QMetaObject::invokeMethod(grabber, "MainLoop", Qt::QueuedConnection);
  }
  void TearDown() override { Stop(); }
  bool Stop()
  {
    // Stop may run from a test and again from TearDown; the null check makes the second call do
    // nothing.
    if (!grabber)
      return true;
    // The loop is told to stop before capture ends and the thread quits; the grabber is deleted
    // only after wait, and false is returned when the thread did not end within 5 s.
    grabber->Stop();
    camera.StopCapture();
    thread.quit();
    const bool ended = thread.wait(5000);
    delete grabber;
    grabber = nullptr;
    return ended;
  }
  bool WaitForFrames(int count, int timeoutMs = 10000)
  {
    // Counts from the current total, so waits can follow one another: five frames, then three
    // more.
    const int target = frameCount + count;
    return WaitFor([&] { return frameCount >= target; }, timeoutMs);
  }

  std::unique_ptr<BusScope> m_bus;
  StereoCamera camera;
  StereoData data;
  DisplayBitmaps bitmaps;
  PointCloudData cloud{bitmaps[RECTIFIED_RIGHT], data};
  QThread thread;
  QObject receiver;
  FrameGrabber* grabber = nullptr;
  int frameCount = 0;
};

TEST_F(GrabbingLoop, StereoStartsWithTheFirstFrameAfterADisparityRequest)
{
  Start(FAST_BUS, GM2_SERIAL);
  grabber->on_BitmapListChange({RAW_SIDE_BY_SIDE});
  ASSERT_TRUE(WaitForFrames(5));
  // No matching while only raw is requested: stereo starts from the request, not from capture.
  EXPECT_EQ(grabber->Frames().StereoRuns(), 0u);
  grabber->on_BitmapListChange({RAW_SIDE_BY_SIDE, DISPARITY});
  ASSERT_TRUE(WaitForFrames(3));
  EXPECT_GE(grabber->Frames().StereoRuns(), 1u);
  // The grabber thread writes the bitmap, so it is read under its lock.
  QReadLocker locker(&bitmaps[DISPARITY].lock);
  EXPECT_EQ(bitmaps[DISPARITY].image.size(), QSize(640, 480));
}

TEST_F(GrabbingLoop, HoverAndClickTravelBackAsSignals)
{
  Start(FAST_BUS, GM2_SERIAL);
  QSignalSpy hover(grabber, &FrameGrabber::hoveringOverDisparity);
  QSignalSpy centre(grabber, &FrameGrabber::centreOfRotationChanged);
  grabber->on_BitmapListChange({DISPARITY});
  // The middle of a 640 x 480 picture; the hover text stays Not Available until a disparity exists
  // there.
  grabber->on_hoveringOverFeed(QPoint(320, 240));
  ASSERT_TRUE(
      WaitFor([&] { return !hover.isEmpty() && hover.last().at(0).toString() != QStringLiteral("Not Available"); }));
  grabber->on_pixelClicked(QPoint(320, 240));
  // Five more frames after the click show the centre is not signalled again each frame.
  ASSERT_TRUE(WaitForFrames(5));
  EXPECT_EQ(centre.size(), 1);  // once per click
  EXPECT_GE(grabber->FramesDelivered(), 5u);
}

TEST_F(GrabbingLoop, CameraThatDisappearsLeavesTheLoopRunningAndStoppable)
{
  Start("camera gm2 7000001\n  model Gemlo GM2 virtual\n  fps 120\n  remove-after 10\n", GM2_SERIAL);
  grabber->on_BitmapListChange({DISPARITY});
  // With the camera removed by the bus configuration, twenty frames never arrive within 1.5 s,
  // while at least five came before.
  EXPECT_FALSE(WaitForFrames(20, 1500));
  EXPECT_GE(frameCount, 5);
  // The loop is still running after the camera went and holds no context lock, so Stop can still
  // end the thread.
  EXPECT_TRUE(grabber->IsRunning());
  EXPECT_TRUE(grabber->Frames().ContextLock().tryLockForWrite());
  grabber->Frames().ContextLock().unlock();
  EXPECT_TRUE(Stop());
}

TEST_F(GrabbingLoop, DroppedFramesAreSkipped)
{
  Start("camera gm2 7000001\n  model Gemlo GM2 virtual\n  fps 120\n  drop-every 3\n", GM2_SERIAL);
  grabber->on_BitmapListChange({RAW_SIDE_BY_SIDE, DISPARITY});
  // With frames dropped on the bus, twenty delivered frames show the loop skips drops and keeps
  // going.
  EXPECT_TRUE(WaitForFrames(20));
}

TEST_F(GrabbingLoop, ResolutionChangesWhileFramesAreProcessed)
{
  Start(FAST_BUS, GMQ3_SERIAL);
  grabber->on_BitmapListChange({RECTIFIED_RIGHT, DISPARITY, DISTANCE});
  ASSERT_TRUE(WaitForFrames(2));
  const Resolution_t sizes[] = {{320, 240}, {640, 480}, {512, 384}};
  // Twelve changes 15 ms apart cycle through three sizes while frames are in flight; the last, 512
  // x 384, must be the one that holds.
  for (int i = 0; i < 12; ++i) {
    grabber->UpdateResolution(sizes[i % 3]);
    QTest::qWait(15);
  }
  grabber->UpdateResolution({512, 384});
  ASSERT_TRUE(WaitForFrames(3));
  QReadLocker locker(&bitmaps[DISPARITY].lock);
  EXPECT_EQ(bitmaps[DISPARITY].image.size(), QSize(512, 384));
}

TEST_F(GrabbingLoop, StopBeforeTheLoopStartsWins)
{
  m_bus = std::make_unique<BusScope>(FAST_BUS);
  ASSERT_TRUE(ConnectCameraAndContext(camera, data, GM2_SERIAL));
  grabber = new FrameGrabber(camera, data, bitmaps, cloud);
  grabber->moveToThread(&thread);
  // Stop comes before MainLoop is even queued or the thread started; the queued MainLoop must see
  // it and return at once.
  grabber->Stop();
  QMetaObject::invokeMethod(grabber, "MainLoop", Qt::QueuedConnection);
  thread.start();
  ASSERT_EQ(camera.StartCapture(), Vantix2::ErrorCode::Ok);
  // 100 ms gives the queued call time to run and return.
  QTest::qWait(100);
  EXPECT_FALSE(grabber->IsRunning());
  EXPECT_TRUE(Stop());
}
