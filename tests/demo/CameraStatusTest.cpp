// What a camera is doing, as the demo tells it: the state kept from the
// retrieval results, the frame rate of frames that really arrive, and the
// grabbing loop on a camera that drops frames and then leaves the bus (one
// log line per change of state, a status line, a loop that waits).
#include "DemoTestSupport.h"

#include "CameraHealth.h"
#include "FrameGrabber.h"
#include "FrameRateMeter.h"
#include "PointCloudData.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

using Code = Vantix2::ErrorCode;

TEST(CameraHealth, StatesCountsAndTheLinesTheyGive)
{
  struct Step {
    Code result;
    qint64 atMs;
    bool changes;  // the status line changes
    CameraState state;
    const char* logLine;  // part of the log line; null: no log line
  };
  const Step steps[] = {
      {Code::Ok, 0, false, CameraState::Streaming, nullptr},
      {Code::Ok, 33, false, CameraState::Streaming, nullptr},
      {Code::FrameDropped, 66, true, CameraState::DroppingFrames, "drops frames (2 frames received, 1 dropped)"},
      {Code::Ok, 100, false, CameraState::DroppingFrames, nullptr},
      {Code::FrameDropped, 133, true, CameraState::DroppingFrames, nullptr},  // a new count, the same state
      {Code::Ok, 133 + CameraHealth::CALM_AFTER_MS, true, CameraState::Streaming, "streams again"},
      {Code::CaptureStopped, 3000, false, CameraState::Streaming, nullptr},
      {Code::Failed, 3033, true, CameraState::Failing, "fails: "},
      {Code::Failed, 3066, false, CameraState::Failing, nullptr},
      {Code::CameraRemoved, 3100, true, CameraState::Removed, "left the bus (4 frames received, 2 dropped)"},
      {Code::CameraRemoved, 3300, false, CameraState::Removed, nullptr},
      {Code::NotConnected, 3500, false, CameraState::Removed, nullptr},
  };
  CameraHealth health(7000001);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.atMs);
    const Vantix2::Error result(step.result, std::string(), "test");
    EXPECT_EQ(health.Record(result, step.atMs), step.changes);
    EXPECT_EQ(health.State(), step.state);
    if (step.logLine) {
      EXPECT_TRUE(health.LogLine().startsWith(QStringLiteral("Camera 7000001 "))) << health.LogLine().toStdString();
      EXPECT_TRUE(health.LogLine().contains(QLatin1String(step.logLine))) << health.LogLine().toStdString();
    } else {
      EXPECT_TRUE(health.LogLine().isEmpty()) << health.LogLine().toStdString();
    }
    EXPECT_EQ(health.StatusLine().isEmpty(), step.state == CameraState::Streaming);
  }
  EXPECT_EQ(health.StatusLine(), QStringLiteral("Camera removed from the bus after 4 frames (2 dropped). Reconnect it "
                                                "with File > Reconnect Camera when it is back."));
}

TEST(FrameRateMeter, CountsWhatArrivedInTheLastSecond)
{
  FrameRateMeter meter;
  EXPECT_EQ(meter.Sample(0, 0), 0.0f);
  // 30 frames a second, sampled every 250 ms.
  float rate = 0.0f;
  for (int i = 1; i <= 8; ++i)
    rate = meter.Sample(static_cast<quint64>(i) * 30 / 4, i * 250);
  EXPECT_NEAR(rate, 30.0f, 0.5f);
  // Nothing arrives any more: the window empties within a second.
  rate = meter.Sample(60, 2250);
  EXPECT_GT(rate, 0.0f);
  rate = meter.Sample(60, 3000);
  EXPECT_EQ(rate, 0.0f);
  // A new count (a new grabber) starts again.
  EXPECT_EQ(meter.Sample(0, 3250), 0.0f);
  EXPECT_NEAR(meter.Sample(15, 3750), 30.0f, 0.01f);
}

TEST(GrabbingLoopStatus, DroppingThenRemovedCameraIsToldOnceAndTheLoopWaits)
{
  BusScope bus(
      "camera gm2 7000001\n  model Gemlo GM2 virtual\n  size 320 240\n  fps 120\n  drop-every 4\n"
      "  remove-after 12\n");
  StereoCamera camera;
  StereoData data;
  ASSERT_TRUE(ConnectCameraAndContext(camera, data, GM2_SERIAL));
  DisplayBitmaps bitmaps;
  PointCloudData cloud(bitmaps[RECTIFIED_RIGHT], data);
  QThread thread;
  auto* grabber = new FrameGrabber(camera, data, bitmaps, cloud);
  grabber->moveToThread(&thread);
  QSignalSpy status(grabber, &FrameGrabber::cameraStatusChanged);
  LogCapture log;
  thread.start();
  ASSERT_EQ(camera.StartCapture(), Vantix2::ErrorCode::Ok);
  QMetaObject::invokeMethod(grabber, "MainLoop", Qt::QueuedConnection);

  const auto removed = [&] {
    return !status.isEmpty() && status.last().at(0).toString().startsWith(QStringLiteral("Camera removed"));
  };
  EXPECT_TRUE(WaitFor(removed, 5000));
  const int statuses = status.size();
  QTest::qWait(700);  // a removed camera answers at once: the loop must not spin or repeat itself
  EXPECT_EQ(status.size(), statuses);
  EXPECT_TRUE(status.last().at(0).toString().startsWith(QStringLiteral("Camera removed from the bus after 12 frames")))
      << status.last().at(0).toString().toStdString();
  EXPECT_LE(grabber->FramesDelivered(), 12u);
  QStringList lines;
  for (const QString& line : log.Lines())
    if (line.startsWith(QStringLiteral("Camera 7000001 ")))
      lines << line;
  ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("drops frames")));
  EXPECT_TRUE(lines[1].contains(QStringLiteral("left the bus (12 frames received")));

  grabber->Stop();
  camera.StopCapture();
  thread.quit();
  EXPECT_TRUE(thread.wait(2000));  // Stop cuts the loop's pause short
  delete grabber;
}

}  // namespace
