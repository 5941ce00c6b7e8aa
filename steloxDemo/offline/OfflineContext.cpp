/*
 * Runs a stereo context on a saved side-by-side image. Initialise asks the user for a context file
 * and an image, while InitialiseFromFiles takes both as paths. SetUpRenderer then builds an
 * OfflineRenderer on the image path those set, moves it to the context's processing thread and
 * wires it up as the frame source. LinkTo3DWindow refreshes a point cloud window on a timer.
 */
#include "OfflineContext.h"

#include "DemoLogging.h"
#include "OfflineRenderer.h"
#include "PointCloudWindow.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

namespace SteloxDemo {

namespace {
// The point cloud window is refreshed every 10 ms, whether or not a new frame has arrived.
constexpr int POINT_CLOUD_REFRESH_MS = 10;
}

OfflineContext::OfflineContext(QObject* parent) : ViewContext(parent)
{}

OfflineContext::~OfflineContext()
{
  if (m_pointCloudTimer)
    m_pointCloudTimer->stop();
  // The thread is ended and joined before the renderer is deleted, so none of the renderer's slots
  // is still running.
  frameProcessingThread.quit();
  frameProcessingThread.wait();
  // A renderer whose thread never ran is not deleted by the thread's end.
  delete m_renderer.data();
}

QString OfflineContext::AskForFile(QFileDialog& dialog)
{
  if (dialog.exec() != QDialog::Accepted)
    return QString();
  const QStringList files = dialog.selectedFiles();
  qCDebug(logOffline) << "Files selected: " << files.size();
  // Selecting more than one file counts as a cancel, the same as selecting none.
  return files.size() == 1 ? files.first() : QString();
}

bool OfflineContext::Initialise()
{
  QFileDialog dialog;
  dialog.setObjectName(QStringLiteral("OfflineFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::List);
  dialog.setDirectory(QDir::homePath());
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setWindowTitle(QStringLiteral("Configuration File"));
  dialog.setNameFilter(QLatin1String(CONTEXT_FORMAT.filter));
  const QString contextFile = AskForFile(dialog);
  if (contextFile.isEmpty())
    return false;
  // A context that fails to load ends the set-up before the user is asked for the image.
  if (stereoData.LoadDefaultContext(contextFile) != SteloxErrorOk) {
    qCWarning(logOffline) << "Context file not loaded: " << contextFile;
    return false;
  }

  dialog.setWindowTitle(QStringLiteral("Side-by-Side Image"));
  dialog.setNameFilter(QStringLiteral("Side-by-Side Stereo Images (*.png *.ppm *.pgm)"));
  // The context file is not offered as the picture.
  dialog.selectFile(QString());
  m_imageFile = AskForFile(dialog);
  if (m_imageFile.isEmpty())
    return false;
  stereoData.ReadParameters(preferences);
  return true;
}

bool OfflineContext::InitialiseFromFiles(const QString& contextFile, const QString& imageFile)
{
  if (stereoData.LoadDefaultContext(contextFile) != SteloxErrorOk)
    return false;
  m_imageFile = imageFile;
  stereoData.ReadParameters(preferences);
  return true;
}

// Built on the first call and then kept, so the tag stays the same for the life of the context.
QString OfflineContext::Tag()
{
  if (tag.isEmpty())
    tag = QStringLiteral("Offline") +
          QDateTime::currentDateTimeUtc().toString(QStringLiteral("_yyyy-MM-dd_hh:mm:ss.zzz"));
  return tag;
}

FrameProcessor* OfflineContext::FrameSource()
{
  return m_renderer;
}

QReadWriteLock* OfflineContext::ContextLock()
{
  // Null until SetUpRenderer has created the renderer.
  return m_renderer ? &m_renderer->Frames().ContextLock() : nullptr;
}

void OfflineContext::SetUpRenderer()
{
  m_renderer = new OfflineRenderer(stereoData, bitmaps, pointCloudData, m_imageFile);
  OfflineRenderer* renderer = m_renderer;
  // Read while the renderer still lives on this thread. After moveToThread its slots run on the
  // processing thread.
  m_imageResolution = renderer->ImageResolution();
  m_colour = renderer->IsColour();
  renderer->moveToThread(&frameProcessingThread);
  ConnectProcessor(renderer);
  frameProcessingThread.start(QThread::InheritPriority);
}

void OfflineContext::LinkTo3DWindow(const PointCloudWindow* window)
{
  if (!window)
    return;
  // A second link replaces the earlier timer, so only one timer drives the window.
  delete m_pointCloudTimer;
  m_pointCloudTimer = new QTimer(this);
  connect(m_pointCloudTimer, &QTimer::timeout, window, &PointCloudWindow::on_NewFrameAvailable);
  m_pointCloudTimer->start(POINT_CLOUD_REFRESH_MS);
}

}  // namespace SteloxDemo
