/*
 * Records camera frames into a folder as separate files. Start checks and creates the folder,
 * writes the calibration text and a replay bus configuration, then resets the counters. Each Write
 * turns the side-by-side image into a binary greymap and stores it under the next frame number.
 * Every file goes through WriteFileSafely, with WriteWhole as the writer of its temporary path.
 * All state is guarded by m_mutex, so Write on the processing thread and Start, Stop and the
 * status getters on the GUI thread see consistent counters. A failed frame write turns the
 * recording off and keeps the message for LastError; later Write calls then return false until
 * Start succeeds again.
 */
#include "Recorder.h"

#include "DemoLogging.h"
#include "SafeFileWriter.h"

#include <QDir>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace SteloxDemo {

namespace {

// Writes `bytes` and closes; the system's reason in `why` when that fails
// (a full disk shows at the latest in fflush or fclose).
bool WriteWhole(const char* path, const QByteArray& bytes, QString& why)
{
  // fopen, fwrite, fflush and fclose all report through errno, so `why` takes strerror right after
  // the call that failed.
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // fflush runs before fclose, so a write the C library only buffered fails here and sets
  // `written` false.
  const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file) ==
                           static_cast<std::size_t>(bytes.size()) &&
                       std::fflush(file) == 0;
  if (!written)
    why = QString::fromLocal8Bit(std::strerror(errno));
  // A failing fclose replaces the reason only when the writes succeeded. Otherwise the earlier,
  // more specific reason is kept, and the result is false either way.
  if (std::fclose(file) != 0 && written) {
    why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return written;
}

// Binary greymap: "P5 cols rows 255" and the rows without padding.
QByteArray Greymap(const QImage& grey)
{
  // For a 640 by 480 picture the header is "P5\n640 480\n255\n", followed by 307200 pixel bytes.
  QByteArray bytes = QStringLiteral("P5\n%1 %2\n255\n").arg(grey.width()).arg(grey.height()).toLatin1();
  const int header = bytes.size();
  bytes.resize(header + grey.width() * grey.height());
  // Rows are copied one at a time because QImage pads every scan line to a multiple of 4 bytes. A
  // 6-pixel-wide grey row, for example, takes 8 bytes in the image but only 6 in the file.
  for (int row = 0; row < grey.height(); ++row)
    std::memcpy(bytes.data() + header + row * grey.width(), grey.constScanLine(row),
                static_cast<std::size_t>(grey.width()));
  return bytes;
}

}  // namespace

QString Recorder::FrameName(quint64 index)
{
  // Indexes are padded to six digits, so frame 42 becomes frame-000042_SideBySide.pgm. Indexes
  // above 999999 simply take more digits.
  return QStringLiteral("frame-%1_SideBySide.pgm").arg(index, 6, 10, QLatin1Char('0'));
}

QString Recorder::Start(const QString& folder, const std::string& calibration, unsigned serialNumber,
                        double framesPerSecond)
{
  QMutexLocker lock(&m_mutex);
  // A second Start while recording changes nothing and returns a message for the user.
  if (m_recording)
    return QStringLiteral("A recording is already running into %1.").arg(m_folder);
  const QString absolute = QDir(folder).absolutePath();
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(absolute))
    return QStringLiteral("Cannot make the folder %1.").arg(absolute);
  // The bus grammar ends a value at '#' and trims the line.
  if (absolute.contains(QLatin1Char('#')) || absolute != absolute.trimmed())
    return QStringLiteral("The folder's name may not contain '#' or start or end with a space: %1").arg(absolute);

  const QString calibrationPath = absolute + QLatin1Char('/') + QLatin1String(CALIBRATION_FILE);
  // The two-string arg fills %1 (the folder) and %2 (the bus file name) in one pass. The later
  // args then fill %3 (the serial number), %4 (the calibration path) and %5 (the rate). The rate
  // is rounded and bounded to 1..240, so 29.97 becomes 30 and 0 becomes 1.
  const QString bus = QStringLiteral(
                          "# Replays the recording in this folder: VANTIX2_BUS_CONFIG=%1/%2 steloxDemo\n"
                          "camera replay %3\n"
                          "  folder %1\n"
                          "  calibration %4\n"
                          "  fps %5\n")
                          .arg(absolute, QLatin1String(BUS_FILE))
                          .arg(serialNumber)
                          .arg(calibrationPath)
                          .arg(qBound(1, qRound(framesPerSecond), 240));
  QString why;
  // `why` is shared by reference, so after a failure it holds the reason from the last WriteWhole
  // that failed.
  const auto writeText = [&](const QString& path, const QByteArray& text) {
    return WriteFileSafely(path, [&](const char* temporary) { return WriteWhole(temporary, text, why); });
  };
  // The calibration is written first; if it fails, the bus file is not attempted. On either
  // failure the recorder stays off and its previous counters are kept.
  if (!writeText(calibrationPath, QByteArray::fromStdString(calibration)) ||
      !writeText(absolute + QLatin1Char('/') + QLatin1String(BUS_FILE), bus.toLocal8Bit()))
    return QStringLiteral("Cannot write into %1: %2")
        .arg(absolute, why.isEmpty() ? QStringLiteral("unknown reason") : why);

  // The folder and counters change only after both files are written, so a failed Start leaves
  // Frames, Folder and LastError as they were.
  m_folder = absolute;
  m_lastError.clear();
  m_frames = 0;
  m_bytes = 0;
  m_clock.start();
  m_recording = true;
  qCInfo(logRecording) << "Recording into" << absolute;
  return QString();
}

bool Recorder::Write(const QImage& sideBySide)
{
  QMutexLocker lock(&m_mutex);
  if (!m_recording)
    return false;
  // The image is converted to 8-bit grey first, because Greymap copies exactly width bytes per
  // row.
  const QByteArray bytes = Greymap(sideBySide.convertToFormat(QImage::Format_Grayscale8));
  // Frame names count from 1: the first Write after Start stores frame-000001.
  const QString path = m_folder + QLatin1Char('/') + FrameName(m_frames + 1);
  QString why;
  if (!WriteFileSafely(path, [&](const char* temporary) { return WriteWhole(temporary, bytes, why); })) {
    // On failure m_frames still counts only the frames that were completely written, and that
    // number is what the message reports.
    m_recording = false;
    m_lastError = QStringLiteral(
                      "The recording stopped after %1 frames: cannot write %2 (%3). "
                      "The frames written so far are complete.")
                      .arg(m_frames)
                      .arg(path, why.isEmpty() ? QStringLiteral("unknown reason") : why);
    qCWarning(logRecording).noquote() << m_lastError;
    return false;
  }
  ++m_frames;
  m_bytes += static_cast<quint64>(bytes.size());
  return true;
}

void Recorder::Stop()
{
  QMutexLocker lock(&m_mutex);
  if (m_recording)
    qCInfo(logRecording) << "Recording stopped after" << m_frames << "frames in" << m_folder;
  m_recording = false;
}

QString Recorder::StatusLine() const
{
  QMutexLocker lock(&m_mutex);
  if (!m_recording)
    return QString();
  // This is the average rate since Start: for example, 42 frames over 1.41 s shows as 29.8. The
  // size is reported in units of 10^6 bytes.
  const double seconds = m_clock.elapsed() / 1000.0;
  return QStringLiteral("Recording: %1 frames, %2 frames/s, %3 MB")
      .arg(m_frames)
      .arg(seconds > 0.0 ? m_frames / seconds : 0.0, 0, 'f', 1)
      .arg(m_bytes / 1e6, 0, 'f', 1);
}

quint64 Recorder::Frames() const
{
  QMutexLocker lock(&m_mutex);
  return m_frames;
}

QString Recorder::Folder() const
{
  QMutexLocker lock(&m_mutex);
  return m_folder;
}

QString Recorder::LastError() const
{
  QMutexLocker lock(&m_mutex);
  return m_lastError;
}

}  // namespace SteloxDemo
