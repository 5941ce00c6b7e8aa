/*
 * Sets up what the demo tests share: a virtual camera bus that BusScope installs and resets,
 * helpers that connect a camera and build its stereo context in the demo's order, a process-wide
 * log capture, and a timer-driven ModalWatcher that answers whatever modal widget is active.
 * LogCapture records every Qt message under a mutex and still passes it on to the handler it
 * replaced. A BusScope must exist before any camera is connected, because ConnectCamera looks the
 * serial number up on the bus configured at that moment.
 */
#include "DemoTestSupport.h"

#include "CameraManager.h"
#include "DemoLogging.h"
#include "StereoManager.h"

#include "Vantix2VirtualBus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace SteloxDemoTest {

const char* const TWO_CAMERA_BUS =
    "camera gm2 7000001\n"
    "  model Gemlo GM2 virtual\n"
    "camera gmq3 7000002\n"
    "  model Gemlo GMQ3 virtual\n";

QString OutputFolder(const QString& name)
{
  QDir folder(QStringLiteral(STELOX_DEMO_TEST_OUTPUT));
  folder.mkpath(name);
  return folder.filePath(name);
}

BusScope::BusScope(const char* configuration)
{
  // A configuration the bus refuses aborts the whole run through qFatal, so no test goes on
  // against the wrong bus.
  const Vantix2::Error error = Vantix2::SetVirtualBusConfiguration(configuration);
  if (error != Vantix2::ErrorCode::Ok)
    qFatal("bad bus configuration: %s", error.GetDescription());
}

BusScope::~BusScope()
{
  Vantix2::ResetVirtualBusConfiguration();
}

bool ConnectCamera(SteloxDemo::StereoCamera& camera, unsigned serial)
{
  // A fresh BusManager looks the serial number up; an unknown serial returns false before
  // initialisation is tried, and the && chain applies the default configuration only to an
  // initialised camera.
  Vantix2::BusManager bus;
  if (bus.GetCameraFromSerialNumber(serial, &camera.guid) != Vantix2::ErrorCode::Ok)
    return false;
  return SteloxDemo::CameraManager::InitialiseCamera(camera) &&
         SteloxDemo::CameraManager::DefaultCameraConfiguration(camera);
}

bool ConnectCameraAndContext(SteloxDemo::StereoCamera& camera, SteloxDemo::StereoData& data, unsigned serial)
{
  // The context is built from the serial number, resolution and model that initialisation stored
  // in the camera, so it only runs after ConnectCamera succeeded.
  return ConnectCamera(camera, serial) &&
         SteloxDemo::StereoManager::InitialiseStereoData(data, camera.cameraInfo.serialNumber, camera.cameraResolution,
                                                         camera.model);
}

// Static because a Qt message handler is a plain function pointer with no object to hold state;
// two overlapping captures would share one line list and one saved handler.
QMutex LogCapture::s_mutex;
QStringList LogCapture::s_lines;
QtMessageHandler LogCapture::s_previous = nullptr;

LogCapture::LogCapture()
{
  {
    QMutexLocker lock(&s_mutex);
    // Clearing before the handler is installed starts each capture without lines from an earlier
    // one.
    s_lines.clear();
  }
  SteloxDemo::EnableVerboseLogging();
  // The replaced handler is kept so that messages still reach it and the destructor can restore
  // it.
  s_previous = qInstallMessageHandler(&LogCapture::Handle);
}

LogCapture::~LogCapture()
{
  qInstallMessageHandler(s_previous);
  QLoggingCategory::setFilterRules(QString());
}

QStringList LogCapture::Lines() const
{
  QMutexLocker lock(&s_mutex);
  // A copy taken under the lock, so callers can iterate while other threads keep logging.
  return s_lines;
}

int LogCapture::Count(const QString& text) const
{
  int count = 0;
  // Counts lines, not occurrences: a line holding the text twice adds one.
  for (const QString& line : Lines())
    count += line.contains(text) ? 1 : 0;
  return count;
}

void LogCapture::Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
  {
    QMutexLocker lock(&s_mutex);
    // Only the text is kept; the lock is released before forwarding, so the previous handler never
    // runs under it.
    s_lines.append(message);
  }
  if (s_previous)
    s_previous(type, context, message);
}

ModalWatcher::ModalWatcher(Answer answer) : m_answer(std::move(answer))
{
  // The timer fires from the event loop of the watcher's thread, including the nested loop a
  // dialog's exec() runs, so modal dialogs are polled while they block the test.
  connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Check);
  m_timer.start(20);
}

void ModalWatcher::Check()
{
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal)
    return;
  // Message boxes are closed with Ok and recorded before any answer is consulted, so an answer
  // only ever sees other modals.
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    m_messages.append(box->text());
    box->done(QMessageBox::Ok);
    return;
  }
  // The counter restarts whenever a different modal becomes active, so the limit applies per
  // dialog.
  if (modal != m_answered) {
    m_answered = modal;
    m_answers = 0;
  }
  // At one check every 20 ms, more than 100 tries is about two seconds with the same modal open.
  if (++m_answers > 100) {
    m_messages.append(QStringLiteral("Gave up on ") + modal->windowTitle());
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    return;
  }
  // Without an answer a QDialog is rejected; any other modal widget stays open until the give-up
  // branch closes it.
  if (m_answer) {
    m_answer(modal);
    return;
  }
  if (auto* dialog = qobject_cast<QDialog*>(modal))
    dialog->reject();
}

void AcceptFile(QFileDialog* dialog, const QString& path, const QString& filter)
{
  if (!filter.isEmpty())
    dialog->selectNameFilter(filter);
  dialog->selectFile(path);
  // When the field is not found under that object name, only selectFile sets the name.
  if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    name->setText(path);
  static_cast<QDialog*>(dialog)->accept();  // public in QDialog, protected in QFileDialog
}

ModalWatcher::Answer ChooseCamera(unsigned serial)
{
  return [serial](QWidget* modal) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog)
      return;
    const QString wanted = QString::number(serial);
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
      QAbstractItemModel* model = view->model();
      for (int row = 0; model && row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
          if (model->index(row, column).data().toString().contains(wanted)) {
            // Column 0 of the matching row becomes current, whichever column held the number; no
            // match in any view rejects the dialog.
            view->setCurrentIndex(model->index(row, 0));
            dialog->accept();
            return;
          }
    }
    dialog->reject();
  };
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
  QElapsedTimer timer;
  timer.start();
  // done is tested first, so a condition already true returns at once; qWait processes events
  // between polls, so queued signals and watcher timers keep running.
  while (!done()) {
    if (timer.elapsed() > timeoutMs)
      return false;
    QTest::qWait(10);
  }
  return true;
}

QStringList FilesIn(const QString& folder)
{
  // Hidden files are included so stray dotfiles also show up; QDir::Files leaves out subfolders
  // and the . and .. entries.
  QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  return files;
}

}  // namespace SteloxDemoTest
