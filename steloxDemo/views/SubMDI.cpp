/*
 * A sub-window that owns one view context, either offline or a live camera with a camera control
 * dialog and recording. It hosts that context's feed windows, plus an optional 3D point cloud
 * window, in an inner MDI area. The constructor builds the context, wires its signals in both
 * directions, fills the resolution selector and opens a first feed. Every feed that is added or
 * closed makes the sub-window collect the set of shown bitmaps again and emit BitmapListChange, so
 * the context knows what to produce. Camera and recording status and save failures are shown here.
 */
#include "SubMDI.h"

#include "CameraContext.h"
#include "DemoLogging.h"
#include "OfflineContext.h"
#include "OfflineRenderer.h"
#include "PointCloudWindow.h"
#include "RenderWindow.h"
#include "ViewContext.h"

#include "ui_RenderWindow.h"
#include "ui_SubMDI.h"

#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSignalBlocker>

namespace SteloxDemo {

SubMDI::SubMDI(Source source, QWidget* parent)
    : QWidget(parent), m_form(new Ui::SubMDI), m_cameraControl(new SteloxCameraControlDlg)
{
  m_form->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose);

  // If Initialise fails, the constructor closes the widget and returns with m_context left empty;
  // NewSubWindow and the point cloud button check for that.
  if (source == Source::Offline) {
    auto offline = std::make_unique<OfflineContext>();
    if (!offline->Initialise()) {
      close();
      return;
    }
    m_tag = offline->Tag();
    offline->SetUpRenderer();
    m_context = std::move(offline);
    setWindowTitle(QStringLiteral("Static Feed [") + m_tag + QStringLiteral("]"));
  } else {
    auto camera = std::make_unique<CameraContext>();
    if (!camera->Initialise()) {
      close();
      return;
    }
    m_tag = camera->Tag();
    connect(camera.get(), &CameraContext::UpdateFPSCount, this, &SubMDI::on_UpdateFPSCount);
    connect(camera.get(), &CameraContext::cameraStatusChanged, this, &SubMDI::on_CameraStatusChanged);
    connect(camera.get(), &CameraContext::recordingStatus, this, &SubMDI::on_RecordingStatus);
    connect(camera.get(), &CameraContext::recordingFailed, this, &SubMDI::on_RecordingFailed);
    // The record and camera control buttons are wired and enabled only for a camera source.
    connect(m_form->RecordButton, &QPushButton::toggled, this, &SubMDI::on_RecordButton_toggled);
    m_form->CameraControlButton->setEnabled(true);
    m_form->RecordButton->setEnabled(true);
    // m_camera is a non-owning pointer to the object that m_context owns. It stays null for
    // offline sources, and RecordInto, StopRecording and ReconnectCamera test it.
    m_camera = camera.get();
    m_cameraControl->Connect(camera->Camera());
    camera->SetUpProcessing();
    camera->StartCapture();
    m_context = std::move(camera);
    setWindowTitle(QStringLiteral("Live Feed [") + m_tag + QStringLiteral("]"));
  }
  qCDebug(logViews) << "Initialized Context: " << m_tag;

  ViewContext* context = m_context.get();
  connect(this, &SubMDI::BitmapListChange, context, &ViewContext::on_BitmapListChange);
  connect(this, &SubMDI::StereoParametersChanged, context, &ViewContext::on_StereoParametersChanged);
  connect(this, &SubMDI::resolutionChange, context, &ViewContext::UpdateResolution);
  connect(this, &SubMDI::SaveFrame, context, &ViewContext::on_SaveFrame);
  connect(context, &ViewContext::hoveringOverDisparity, this, &SubMDI::on_HoveringOverDisparity);
  connect(context, &ViewContext::saveFailed, this, &SubMDI::on_SaveFailed);
  connect(m_form->FeedButton, &QPushButton::released, this, &SubMDI::NewSubWindow);
  connect(m_form->TileButton, &QPushButton::released, this, &SubMDI::TileFeeds);
  connect(m_form->CameraControlButton, &QPushButton::released, this, &SubMDI::on_CameraControlButton_released);
  connect(m_form->PointCloudButton, &QPushButton::released, this, &SubMDI::on_PointCloudButton_released);

  // The selector is filled after resolutionChange is connected, so its initial selection reaches
  // the context. The first feed opens last, so its BitmapListChange reaches the context too.
  FillResolutionSelector();
  NewSubWindow();
}

SubMDI::~SubMDI()
{
  // The control window goes before the camera it shows; the context stops
  // its processing thread before the feed windows (children) go.
  m_cameraControl.reset();
  // The 3D window (and its document-area frame) goes first, while the inner
  // area is intact: it reads the context's point data and holds a GL context.
  if (m_pointCloudWindow) {
    // When the window sits in a QMdiSubWindow frame, deleting the frame deletes the window with
    // it; otherwise only the window is deleted.
    QWidget* frame = m_pointCloudWindow->parentWidget();
    delete (qobject_cast<QMdiSubWindow*>(frame) ? frame : m_pointCloudWindow.data());
  }
  m_context.reset();
}

// Offers RESOLUTION_LIST entries up to RESOLUTION_SELECTOR_LIMIT and stops at the first one wider
// than the camera. It preselects the last entry whose width equals the camera's, or entry 0 if
// none does. For example, entries 640 and 1280 wide followed by a wider one, with a 1280-wide
// camera, give two items with index 1 selected.
void SubMDI::FillResolutionSelector()
{
  const Resolution_t camera = m_context->CameraResolution();
  int selected = 0;
  {
    // Adding the first item makes it current. The blocker hides that change, and the reset to -1
    // lets the later setCurrentIndex emit once through the new connection, even when the selected
    // index is 0.
    const QSignalBlocker blocker(m_form->ResolutionCombo);
    for (int i = 0; i < RESOLUTION_SELECTOR_LIMIT; ++i) {
      const ResolutionEntry& entry = RESOLUTION_LIST[i];
      if (entry.resolution.width > camera.width)
        break;
      m_form->ResolutionCombo->addItem(QString::fromLatin1(entry.label));
      if (entry.resolution.width == camera.width)
        selected = i;
    }
    m_form->ResolutionCombo->setCurrentIndex(-1);
  }
  connect(m_form->ResolutionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &SubMDI::on_ResolutionCombo_currentIndexChanged);
  m_form->ResolutionCombo->setCurrentIndex(selected);
}

// Only sub-windows whose widget is a RenderWindow are counted, so the point cloud window is left
// out.
QList<RenderWindow*> SubMDI::FeedWindows() const
{
  QList<RenderWindow*> windows;
  for (QMdiSubWindow* window : m_form->RenderingArea->subWindowList())
    if (auto* feed = qobject_cast<RenderWindow*>(window->widget()))
      windows.append(feed);
  return windows;
}

void SubMDI::NewSubWindow()
{
  // There is no context after a failed initialisation.
  if (!m_context)
    return;
  auto* feed = new RenderWindow(m_tag, &m_context->Bitmaps());
  feed->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* window = m_form->RenderingArea->addSubWindow(feed);
  const Resolution_t resolution = m_context->CameraResolution();
  // The initial size matches the camera resolution, although TileFeeds rearranges the windows
  // right after.
  window->resize(static_cast<int>(resolution.width), static_cast<int>(resolution.height));
  connect(feed, &RenderWindow::RenderedBitmapChanged, this, &SubMDI::on_SubWindowFeedChange);
  connect(feed, &RenderWindow::hoveringOverFeed, m_context.get(), &ViewContext::on_hoveringOverFeed);
  connect(feed, &RenderWindow::hoveringOverFeed, this, &SubMDI::on_HoveringOverFeed);
  connect(feed, &RenderWindow::pixelClicked, m_context.get(), &ViewContext::on_pixelClicked);
  // A closed feed no longer asks for its bitmap.
  connect(window, &QObject::destroyed, this, &SubMDI::on_SubWindowFeedChange, Qt::QueuedConnection);
  window->setWindowTitle(QStringLiteral("2D Data"));
  window->show();
  TileFeeds();
  // Without a frame source the feed is never repainted by new frames. The string-based connection
  // is resolved at run time.
  if (QObject* source = m_context->FrameSource())
    connect(source, SIGNAL(newFrameAvailable()), feed, SLOT(renderNewFrame()));
  // Sends the updated list, which now includes this feed's default bitmap.
  on_SubWindowFeedChange();
}

void SubMDI::on_SubWindowFeedChange()
{
  // A set, so feeds that show the same bitmap ask for it only once. For example, two side-by-side
  // raw feeds and one disparity feed give a set of two.
  QSet<BitmapIdentificator_t> shown;
  for (RenderWindow* feed : FeedWindows())
    shown.insert(feed->ShownBitmap());
  emit BitmapListChange(shown);
}

void SubMDI::on_CameraControlButton_released()
{
  // Without a connected camera, as with an offline source, the button does nothing.
  if (m_cameraControl->IsConnected())
    m_cameraControl->ShowHide();
}

void SubMDI::on_ResolutionCombo_currentIndexChanged(int index)
{
  // -1, the empty selection, and out-of-range indices are ignored.
  if (index >= 0 && index < RESOLUTION_COUNT)
    emit resolutionChange(RESOLUTION_LIST[index].resolution);
}

void SubMDI::on_PointCloudButton_released()
{
  // A press while the 3D window is open closes it instead of opening a second one.
  if (m_pointCloudWindow) {
    // The document-area frame goes with the window inside it.
    QWidget* frame = m_pointCloudWindow->parentWidget();
    (qobject_cast<QMdiSubWindow*>(frame) ? frame : m_pointCloudWindow.data())->close();
    return;
  }
  if (!m_context)
    return;
  auto* window = new PointCloudWindow(m_context->PointCloud());
  connect(m_context.get(), &ViewContext::centreOfRotationChanged, window, &PointCloudWindow::on_pixelClicked);
  window->setFocusPolicy(Qt::StrongFocus);
  m_context->LinkTo3DWindow(window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* subWindow = m_form->RenderingArea->addSubWindow(window);
  // Both the window and its frame delete on close.
  subWindow->setAttribute(Qt::WA_DeleteOnClose);
  subWindow->resize(640, 480);
  subWindow->setWindowTitle(QStringLiteral("3D Point Cloud"));
  subWindow->show();
  TileFeeds();
  // The connection is direct, so the pointer is cleared during the window's own destruction.
  connect(window, &QObject::destroyed, this, &SubMDI::on_PointCloudClosed, Qt::DirectConnection);
  // Stored last; a non-null value means a 3D window is open, which the next button press relies
  // on.
  m_pointCloudWindow = window;
}

void SubMDI::on_HoveringOverFeed(QPoint location, QColor colour)
{
  emit HoveringOverFeed(location, colour);
}

void SubMDI::on_HoveringOverDisparity(QString disparity, QString distance)
{
  emit HoveringOverDisparity(disparity, distance);
}

void SubMDI::on_StereoParametersChanged(UserPreferences preferences)
{
  emit StereoParametersChanged(preferences);
}

void SubMDI::on_SaveFrame(FileDefinition_t file)
{
  emit SaveFrame(file);
}

void SubMDI::on_UpdateFPSCount(float fps)
{
  // Two decimals, so 29.976 shows as "29.98 fps".
  m_form->FPSCounter->setText(QString::number(fps, 'f', 2) + QStringLiteral(" fps"));
}

void SubMDI::on_PointCloudClosed()
{
  m_pointCloudWindow = nullptr;
}

void SubMDI::TileFeeds()
{
  m_form->RenderingArea->tileSubWindows();
}

QString SubMDI::StatusText() const
{
  // Joins only the non-empty parts with a spaced bar; when neither part is set, the result is an
  // empty string.
  QStringList parts;
  if (!m_cameraStatus.isEmpty())
    parts << m_cameraStatus;
  if (!m_recordingStatus.isEmpty())
    parts << m_recordingStatus;
  return parts.join(QStringLiteral("  |  "));
}

void SubMDI::on_CameraStatusChanged(QString status)
{
  m_cameraStatus = status;
  m_form->CameraStatusLine->setText(status);
  // An empty status hides the line.
  m_form->CameraStatusLine->setVisible(!status.isEmpty());
  emit StatusTextChanged();
}

void SubMDI::on_RecordingStatus(QString status)
{
  // A repeated identical status changes nothing and emits nothing.
  if (status == m_recordingStatus)
    return;
  m_recordingStatus = status;
  m_form->RecordStatus->setText(status);
  emit StatusTextChanged();
}

void SubMDI::SetRecordButton(bool on)
{
  // Blocking keeps the programmatic change from re-entering on_RecordButton_toggled, which would
  // open the folder dialog or stop recording.
  const QSignalBlocker blocker(m_form->RecordButton);
  m_form->RecordButton->setChecked(on);
  m_form->RecordButton->setText(on ? QStringLiteral("Stop Recording") : QStringLiteral("Record"));
}

bool SubMDI::RecordInto(const QString& folder)
{
  if (!m_camera)
    return false;
  // An empty string means recording started; otherwise it is the message to show. The button is
  // set to match the outcome.
  const QString problem = m_camera->StartRecording(folder);
  SetRecordButton(problem.isEmpty());
  if (!problem.isEmpty()) {
    QMessageBox::warning(this, QStringLiteral("Stelox Demo"), problem);
    return false;
  }
  return true;
}

void SubMDI::StopRecording()
{
  if (m_camera)
    m_camera->StopRecording();
  SetRecordButton(false);
  on_RecordingStatus(QString());
}

void SubMDI::on_RecordButton_toggled(bool on)
{
  if (!on) {
    StopRecording();
    return;
  }
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("RecordFolderDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setWindowTitle(QStringLiteral("Record into Folder"));
  // Only exactly one selected folder counts. A cancel, or any other count, unchecks the button
  // without recording.
  const bool chosen = dialog.exec() == QDialog::Accepted && dialog.selectedFiles().size() == 1;
  if (!chosen) {
    SetRecordButton(false);
    return;
  }
  // The result is not needed here, because RecordInto has already set the button and shown any
  // warning.
  RecordInto(dialog.selectedFiles().first());
}

void SubMDI::on_RecordingFailed(QString message)
{
  // The button and status are reset before the modal warning, so they are already correct while it
  // is open.
  SetRecordButton(false);
  on_RecordingStatus(QString());
  QMessageBox::warning(this, QStringLiteral("Stelox Demo"), message);
}

void SubMDI::on_SaveFailed(QString message)
{
  QMessageBox::warning(this, QStringLiteral("Stelox Demo"), message);
}

bool SubMDI::ReconnectCamera()
{
  // Returns false for an offline source without calling anything.
  return m_camera && m_camera->Reconnect();
}

}  // namespace SteloxDemo
