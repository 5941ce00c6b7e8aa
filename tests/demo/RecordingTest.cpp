// Recordings: what a recording folder holds, a recording that runs out of
// room or cannot start, and the loop closed: frames recorded live from the
// virtual GM2 and replayed through the replay camera give the same disparity
// maps, frame by frame.
#include "DemoTestSupport.h"

#include "FrameManager.h"
#include "PointCloudData.h"
#include "Recorder.h"

#include "Vantix2VirtualBus.h"
#include "Vx2Stelox.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <set>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

QImage Picture(int cols, int rows, int seed)
{
  QImage picture(cols, rows, QImage::Format_Grayscale8);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col)
      picture.scanLine(row)[col] = static_cast<uchar>((row * 7 + col * 3 + seed) & 0xFF);
  return picture;
}

// Files bigger than `bytes` fail to grow while it lives, as on a full disk.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &m_previous);
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_handler);
  }

private:
  rlimit m_previous{};
  void (*m_handler)(int);
};

TEST(Recorder, FolderHoldsFramesCalibrationAndABusThatReplaysIt)
{
  QTemporaryDir base;
  const QString folder = base.filePath(QStringLiteral("take 1"));
  Recorder recorder;
  EXPECT_FALSE(recorder.Write(Picture(128, 48, 0)));  // not recording
  ASSERT_EQ(recorder.Start(folder, "calibration text\n", 7000001, 29.97), QString());
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(recorder.Write(Picture(128, 48, i)));
  EXPECT_TRUE(recorder.StatusLine().startsWith(QStringLiteral("Recording: 3 frames, ")));
  recorder.Stop();
  EXPECT_TRUE(recorder.StatusLine().isEmpty());
  EXPECT_FALSE(recorder.Write(Picture(128, 48, 3)));

  EXPECT_EQ(FilesIn(folder),
            (QStringList{QStringLiteral("calibration.txt"), Recorder::FrameName(1), Recorder::FrameName(2),
                         Recorder::FrameName(3), QStringLiteral("replay.conf")}));
  EXPECT_EQ(Recorder::FrameName(2), QStringLiteral("frame-000002_SideBySide.pgm"));
  // Lossless: the greymap gives back every pixel.
  EXPECT_EQ(QImage(folder + QLatin1Char('/') + Recorder::FrameName(3)), Picture(128, 48, 2));
  QFile bus(folder + QStringLiteral("/replay.conf"));
  ASSERT_TRUE(bus.open(QIODevice::ReadOnly));
  const QString text = QString::fromLocal8Bit(bus.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("camera replay 7000001\n  folder ") + folder + QStringLiteral("\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("  fps 30\n")));
  // The bus the folder names is one the SDK takes, and its camera streams.
  ASSERT_EQ(Vantix2::SetVirtualBusConfiguration(text.toLocal8Bit().constData()), Vantix2::ErrorCode::Ok);
  Vantix2::BusManager busManager;
  Vantix2::ZorGuid guid;
  EXPECT_EQ(busManager.GetCameraFromSerialNumber(7000001, &guid), Vantix2::ErrorCode::Ok);
  Vantix2::ResetVirtualBusConfiguration();
}

TEST(Recorder, FullDiskStopsWithAMessageAndLeavesWholeFramesOnly)
{
  QTemporaryDir folder;
  Recorder recorder;
  ASSERT_EQ(recorder.Start(folder.path(), "calibration", 7000001, 30.0), QString());
  {
    // Room for small frames only: the fourth, larger, frame finds the disk full.
    FileSizeLimit limit(20000);
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(recorder.Write(Picture(128, 48, i)));
    EXPECT_FALSE(recorder.Write(Picture(256, 96, 3)));
  }
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_TRUE(recorder.LastError().startsWith(QStringLiteral("The recording stopped after 3 frames: cannot write ")))
      << recorder.LastError().toStdString();
  EXPECT_TRUE(recorder.LastError().contains(Recorder::FrameName(4)));
  // No partial or temporary file: the three frames and the two texts.
  EXPECT_EQ(FilesIn(folder.path()).size(), 5) << FilesIn(folder.path()).join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).size() == 5);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(QImage(folder.filePath(Recorder::FrameName(i))), Picture(128, 48, i - 1)) << i;
}

TEST(Recorder, UnwritableFolderGivesAMessage)
{
  QTemporaryDir base;
  QFile file(base.filePath(QStringLiteral("a file")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const struct {
    QString folder;
    const char* message;
  } cases[] = {
      {base.filePath(QStringLiteral("a file/take")), "Cannot make the folder "},
      {base.filePath(QStringLiteral("take #2")), "The folder's name may not contain '#'"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    const QString message = recorder.Start(c.folder, "calibration", 1, 30.0);
    EXPECT_TRUE(message.startsWith(QLatin1String(c.message))) << message.toStdString();
    EXPECT_FALSE(recorder.IsRecording());
  }
}

// One camera through the demo's frame pipeline: the disparity of each frame.
class Pipeline {
public:
  explicit Pipeline(unsigned serial)
  {
    m_connected =
        ConnectCameraAndContext(m_camera, m_data, serial) && m_camera.StartCapture() == Vantix2::ErrorCode::Ok;
    if (!m_connected)
      return;
    // The colouring reads the context when it is made.
    m_frames = std::make_unique<FrameManager>(m_data, m_bitmaps, m_cloud, m_hovered, m_second, m_clicked);
    m_frames->UpdateBitmapList({DISPARITY});
  }
  ~Pipeline() { m_camera.StopCapture(); }
  bool Connected() const { return m_connected; }
  StereoCamera& Camera() { return m_camera; }
  // Processes the next frame; its frame count and disparity codes.
  bool Next(std::uint32_t& frameCount, std::vector<std::uint16_t>& disparity, Recorder* recorder = nullptr)
  {
    Vantix2::Error retrieval;
    if (!m_frames->RetrieveFrame(m_camera, retrieval) || !m_frames->ProcessRawFrame(false))
      return false;
    if (recorder) {
      QImage sideBySide;
      if (!m_frames->LensSideBySide(sideBySide) || !recorder->Write(sideBySide))
        return false;
    }
    if (!m_frames->ProcessStereo(false))
      return false;
    SteloxImage16 image{};
    if (m_data.DisparityImage16(image) != SteloxErrorOk)
      return false;
    disparity.clear();
    for (int row = 0; row < image.rows; ++row) {
      const auto* line = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(image.data) +
                                                                static_cast<std::ptrdiff_t>(row) * image.rowIncrement);
      disparity.insert(disparity.end(), line, line + image.cols);
    }
    frameCount = m_frames->LastFrameCount();
    return true;
  }

private:
  StereoCamera m_camera;
  StereoData m_data;
  DisplayBitmaps m_bitmaps;
  PointCloudData m_cloud{m_bitmaps[RECTIFIED_RIGHT], m_data};
  PixelInfo_t m_hovered, m_second;
  CentreOfRotation_t m_clicked;
  std::unique_ptr<FrameManager> m_frames;
  bool m_connected = false;
};

TEST(RecordAndReplay, ThirtyFramesOfTheGm2GiveTheSameDisparityMaps)
{
  constexpr int FRAMES = 30;
  QTemporaryDir folder;
  std::vector<std::vector<std::uint16_t>> live;
  {
    BusScope bus("camera gm2 7000001\n  model Gemlo GM2 virtual\n  size 320 240\n  fps 60\n");
    Pipeline camera(GM2_SERIAL);
    ASSERT_TRUE(camera.Connected());
    std::string calibration;
    ASSERT_EQ(Vx2Stelox::getCalibrationText(GM2_SERIAL, calibration), Vx2Stelox::ERRORTYPE_OK);
    Recorder recorder;
    ASSERT_EQ(recorder.Start(folder.path(), calibration, GM2_SERIAL, 60.0), QString());
    std::uint32_t count = 0;
    std::vector<std::uint16_t> disparity;
    while (live.size() < FRAMES) {
      ASSERT_TRUE(camera.Next(count, disparity, &recorder)) << live.size();
      live.push_back(disparity);
    }
    recorder.Stop();
    ASSERT_EQ(recorder.Frames(), static_cast<quint64>(FRAMES));
    // Maps worth comparing: most pixels matched.
    const auto valid = std::count_if(live[0].begin(), live[0].end(), [](std::uint16_t d) { return d < 0xFF00; });
    EXPECT_GT(valid, static_cast<long>(live[0].size() / 2));
  }

  QFile busFile(folder.filePath(QLatin1String(Recorder::BUS_FILE)));
  ASSERT_TRUE(busFile.open(QIODevice::ReadOnly));
  BusScope bus(busFile.readAll().constData());
  Pipeline replay(GM2_SERIAL);
  ASSERT_TRUE(replay.Connected());
  // The replay loops over the recording at its frame rate; a reader that
  // falls behind skips frames, so each is matched by its frame count.
  std::set<int> compared;
  std::uint32_t count = 0;
  std::vector<std::uint16_t> disparity;
  for (int attempt = 0; attempt < 6 * FRAMES && compared.size() < FRAMES; ++attempt) {
    ASSERT_TRUE(replay.Next(count, disparity));
    const int index = static_cast<int>(count % FRAMES);
    if (compared.count(index))
      continue;
    compared.insert(index);
    EXPECT_TRUE(disparity == live[static_cast<std::size_t>(index)]) << "frame " << index;
  }
  EXPECT_EQ(compared.size(), static_cast<std::size_t>(FRAMES));
}

}  // namespace
