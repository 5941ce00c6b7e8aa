// Helpers of the demo tests: the virtual camera bus, connected cameras and
// stereo contexts, and a watcher that answers the modal dialogs the demo
// opens (camera selection, message boxes, file dialogs).
#ifndef STELOXDEMO_TESTS_DEMOTESTSUPPORT_H
#define STELOXDEMO_TESTS_DEMOTESTSUPPORT_H

#include "StereoCamera.h"
#include "StereoData.h"

#include <QDir>
#include <QFileDialog>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace SteloxDemoTest {

// The build folder's place for the tests' pictures and files.
QString OutputFolder(const QString& name);

// Replaces the virtual bus for the scope of the object.
class BusScope {
public:
  explicit BusScope(const char* configuration);
  ~BusScope();
};

// One GM2 (mono, 640 x 480) and one GMQ3 (colour, three lenses).
extern const char* const TWO_CAMERA_BUS;
constexpr unsigned GM2_SERIAL = 7000001;
constexpr unsigned GMQ3_SERIAL = 7000002;

// Connects `camera` to the camera with that serial number as the demo does
// after its selection dialog: identification, stereo mode, default
// configuration. False when any step fails.
bool ConnectCamera(SteloxDemo::StereoCamera& camera, unsigned serial);
// ConnectCamera plus the stereo context from the camera's calibration.
bool ConnectCameraAndContext(SteloxDemo::StereoCamera& camera, SteloxDemo::StereoData& data, unsigned serial);

// Answers every modal dialog that opens while it lives: `answer` gets the
// dialog and must close it. Message boxes without an answer are closed and
// their texts recorded. A dialog still open after two seconds of answers is
// rejected (and "Gave up on " with its title recorded), so that a test whose
// answer does not take fails instead of waiting for ever.
class ModalWatcher : public QObject {
  Q_OBJECT

public:
  using Answer = std::function<void(QWidget* dialog)>;
  explicit ModalWatcher(Answer answer = nullptr);
  const QStringList& MessageTexts() const { return m_messages; }

private:
  void Check();

  Answer m_answer;
  QTimer m_timer;
  QStringList m_messages;
  QWidget* m_answered = nullptr;  // the dialog of the last answer
  int m_answers = 0;              // answers given to it so far
};

// Makes a file dialog hold `path` (and `filter` when given) and accepts it.
// The name is typed in full into the name field, as a user would: once the
// field has the focus, QFileDialog::selectFile no longer fills it in.
void AcceptFile(QFileDialog* dialog, const QString& path, const QString& filter = QString());

// Answer for the camera selection dialog: picks the entry that names the
// serial number and confirms.
ModalWatcher::Answer ChooseCamera(unsigned serial);

// Collects the demo's log lines while it lives, every level of its
// categories included. The demo logs from its GUI thread and its
// frame-processing threads at once, so the lines are kept under a mutex.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  QStringList Lines() const;
  // The lines that contain `text`.
  int Count(const QString& text) const;

private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
  static QMutex s_mutex;
  static QStringList s_lines;
  static QtMessageHandler s_previous;
};

// Waits (processing events) until `done` holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

// Files in a folder, sorted, without . and ..
QStringList FilesIn(const QString& folder);

}  // namespace SteloxDemoTest

#endif
