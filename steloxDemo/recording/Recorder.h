// Records what a camera delivers as a folder the replay camera and
// `stelox batch --side-by-side` read as it is: every frame, lossless, as one
// side-by-side picture of its lens images as the camera sent them (one byte
// per lens and pixel, right lens first; binary PGM,
// frame-000001_SideBySide.pgm, ...), the camera's calibration text
// (calibration.txt) and a bus configuration that replays the folder
// (replay.conf, for VANTIX2_BUS_CONFIG).
//
// Each file is written under a temporary name and renamed when complete, so
// a full disk or a folder that becomes unwritable leaves every frame written
// so far whole and no partial file under a frame's name; the recording then
// stops and keeps the reason (LastError).
//
// Threads: Start and Stop on the GUI thread, Write on the processing thread;
// all members lock. Stop waits at most for the frame being written.
#ifndef STELOXDEMO_RECORDER_H
#define STELOXDEMO_RECORDER_H

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QString>

#include <atomic>
#include <string>

namespace SteloxDemo {

class Recorder {
public:
  static constexpr const char* CALIBRATION_FILE = "calibration.txt";
  static constexpr const char* BUS_FILE = "replay.conf";

  // Starts a recording into `folder` (made when missing) of the camera with
  // `serialNumber` and this calibration text, replayed at `framesPerSecond`.
  // An empty string when it started, else the message for the user.
  QString Start(const QString& folder, const std::string& calibration, unsigned serialNumber, double framesPerSecond);
  // Writes the next frame (8-bit grey). False when it is not recording, or
  // when the write failed (the recording has then stopped).
  bool Write(const QImage& sideBySide);
  void Stop();

  bool IsRecording() const { return m_recording; }
  // "Recording: 42 frames, 29.8 frames/s, 25.3 MB"; empty when not recording.
  QString StatusLine() const;
  quint64 Frames() const;
  QString Folder() const;
  // Why the last recording stopped by itself; empty when it did not.
  QString LastError() const;
  // The name of frame `index` (from 1) inside the folder.
  static QString FrameName(quint64 index);

private:
  mutable QMutex m_mutex;
  std::atomic<bool> m_recording{false};
  QString m_folder;
  QString m_lastError;
  quint64 m_frames = 0;
  quint64 m_bytes = 0;
  QElapsedTimer m_clock;
};

}  // namespace SteloxDemo

#endif
