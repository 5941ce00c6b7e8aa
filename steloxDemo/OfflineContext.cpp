/*
 * Sets up a view context for one stored stereo picture instead of a camera. Initialise asks the
 * user for a context file and then the picture, while InitialiseFromFiles takes both paths
 * directly; either must succeed before SetUpRenderer. SetUpRenderer builds the OfflineRenderer,
 * which processes the picture once on the GUI thread, then moves it to the processing thread and
 * wires the context's setting signals to it. The 3D window is refreshed by a timer. Destruction
 * stops the timer and ends the thread before the renderer is freed.
 */
#include "OfflineContext.h"

#include "OfflineRenderer.h"
#include "PointCloudWindow.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

namespace SteloxDemo {

namespace {
constexpr int POINT_CLOUD_REFRESH_MS = 10;
}

OfflineContext::OfflineContext(QObject* parent) : ViewContext(parent) {}

OfflineContext::~OfflineContext()
{
  if (m_pointCloudTimer)
    m_pointCloudTimer->stop();
  frameProcessingThread.quit();
  frameProcessingThread.wait();
  // A renderer whose thread never ran is not deleted by the thread's end.
  delete m_renderer.data();
}

// Returns empty on cancel, and also when the selection holds anything but exactly one file;
// callers treat both as a refusal.
QString OfflineContext::AskForFile(QFileDialog& dialog)
{
  if (dialog.exec() != QDialog::Accepted)
    return QString();
  const QStringList files = dialog.selectedFiles();
  qDebug() << "Files selected: " << files.size();
  return files.size() == 1 ? files.first() : QString();
}

// One dialog serves both questions, and the picture is asked for only after the context has
// loaded. A cancel or a context the stereo data rejects returns false.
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
  if (stereoData.LoadDefaultContext(contextFile) != SteloxErrorOk) {
    qDebug() << "Context file not loaded: " << contextFile;
    return false;
  }

  dialog.setWindowTitle(QStringLiteral("Side-by-Side Image"));
  dialog.setNameFilter(QStringLiteral("Side-by-Side Stereo Images (*.png *.ppm *.pgm)"));
  // The context file is not offered as the picture.
  dialog.selectFile(QString());
  m_imageFile = AskForFile(dialog);
  if (m_imageFile.isEmpty())
    return false;
  // The preferences are read from the loaded context.
  stereoData.ReadParameters(preferences);
  return true;
}

// Does the same two loads without dialogs. The picture path is not checked here; a bad one shows
// up as a zero resolution when the renderer loads it.
bool OfflineContext::InitialiseFromFiles(const QString& contextFile, const QString& imageFile)
{
  if (stereoData.LoadDefaultContext(contextFile) != SteloxErrorOk)
    return false;
  m_imageFile = imageFile;
  stereoData.ReadParameters(preferences);
  return true;
}

QString OfflineContext::Tag()
{
  // Built on the first call and then kept, so later calls return the same text.
  if (tag.isEmpty())
    tag = QStringLiteral("Offline") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("_yyyy-MM-dd_hh:mm:ss.zzz"));
  return tag;
}

QObject* OfflineContext::FrameSource() { return m_renderer; }

// Null until SetUpRenderer has run.
QReadWriteLock* OfflineContext::ContextLock() { return m_renderer ? &m_renderer->Frames().ContextLock() : nullptr; }

void OfflineContext::SetUpRenderer()
{
  // Created without a parent, which Qt requires for moveToThread. Its constructor already
  // processes the picture here on the GUI thread, so the resolution and colour are read now,
  // before the move, and kept for the GUI to query.
  m_renderer = new OfflineRenderer(stereoData, bitmaps, pointCloudData, m_imageFile);
  OfflineRenderer* renderer = m_renderer;
  m_imageResolution = renderer->ImageResolution();
  m_colour = renderer->IsColour();
  renderer->moveToThread(&frameProcessingThread);
  // Ties the renderer's lifetime to the thread's end.
  connect(&frameProcessingThread, &QThread::finished, renderer, &QObject::deleteLater);

  // Settings that only change the library or the colouring run on the
  // processing thread; the record, the feeds and the resolution are applied
  // at once on the GUI thread.
  connect(this, &ViewContext::zDepthSelect, renderer, &OfflineRenderer::ZDepthSwitch, Qt::QueuedConnection);
  connect(this, &ViewContext::ChangeDisparityRange, renderer, &OfflineRenderer::UpdateDisparityRange,
          Qt::QueuedConnection);
  connect(this, &ViewContext::ColorSchemeChanged, renderer, &OfflineRenderer::on_ColorSchemeChanged,
          Qt::QueuedConnection);
  connect(this, &ViewContext::ValidationColorChanged, renderer, &OfflineRenderer::on_ValidationColorChanged,
          Qt::QueuedConnection);
  connect(this, &ViewContext::MasksChanged, renderer, &OfflineRenderer::on_MasksChanged, Qt::QueuedConnection);
  connect(this, &ViewContext::TextureValidationChanged, renderer, &OfflineRenderer::on_TextureValidationChanged,
          Qt::QueuedConnection);
  connect(this, &ViewContext::SurfaceValidationChanged, renderer, &OfflineRenderer::on_SurfaceValidationChanged,
          Qt::QueuedConnection);
  connect(this, &ViewContext::StereoAlgorithmChanged, renderer, &OfflineRenderer::on_StereoAlgorithmChanged,
          Qt::QueuedConnection);
  connect(this, &ViewContext::BackForthValidationChanged, renderer, &OfflineRenderer::on_BackForthValidationChanged,
          Qt::QueuedConnection);
  // Saving, clicks and hovers each run the pipeline, so they are queued onto the processing thread
  // rather than run inside the GUI's emit.
  connect(this, &ViewContext::SaveFrame, renderer, &OfflineRenderer::on_SaveFrame, Qt::QueuedConnection);
  connect(this, &ViewContext::pixelClicked, renderer, &OfflineRenderer::on_pixelClicked, Qt::QueuedConnection);
  connect(this, &ViewContext::hoveringOverFeed, renderer, &OfflineRenderer::on_hoveringOverFeed, Qt::QueuedConnection);
  connect(this, &ViewContext::ChangeFeed, renderer, &OfflineRenderer::BitmapSwitch, Qt::DirectConnection);
  connect(this, &ViewContext::ChangeResolution, renderer, &OfflineRenderer::UpdateResolution, Qt::DirectConnection);
  connect(this, &ViewContext::StereoParametersChanged, renderer, &OfflineRenderer::on_StereoParametersChanged,
          Qt::DirectConnection);
  connect(this, &ViewContext::BitmapListChange, renderer, &OfflineRenderer::on_BitmapListChange, Qt::DirectConnection);
  // These use the default connection, which queues the results back to the GUI thread when the
  // renderer emits from the processing thread.
  connect(renderer, &OfflineRenderer::centreOfRotationChanged, this, &ViewContext::on_centreOfRotationChanged);
  connect(renderer, &OfflineRenderer::hoveringOverDisparity, this, &ViewContext::on_hoveringOverDisparity);
  frameProcessingThread.start(QThread::InheritPriority);
}

void OfflineContext::LinkTo3DWindow(const PointCloudWindow* window)
{
  // A null window is ignored and keeps any running timer. Each call replaces the previous timer,
  // so only the latest window is refreshed, every 10 ms (about 100 times a second).
  if (!window)
    return;
  delete m_pointCloudTimer;
  m_pointCloudTimer = new QTimer(this);
  connect(m_pointCloudTimer, &QTimer::timeout, window, &PointCloudWindow::on_NewFrameAvailable);
  m_pointCloudTimer->start(POINT_CLOUD_REFRESH_MS);
}

}  // namespace SteloxDemo
