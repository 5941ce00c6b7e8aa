/*
 * Implements the part of a view context common to the camera and offline kinds. It keeps the
 * user's settings record, turns each change into a signal for the processor, forwards hover, click
 * and centre-of-rotation events between the sub-window and the processor, and writes the stereo
 * context files for a save request. A derived context calls ConnectProcessor once it has created
 * its FrameProcessor; until then the forwarded signals reach no processor and ContextLock() may be
 * null. A QReadLocker on a null lock does nothing.
 */
#include "ViewContext.h"

#include "DemoLogging.h"
#include "FrameProcessor.h"

#include <QReadLocker>

namespace SteloxDemo {

// pointCloudData is built from the rectified right bitmap and stereoData, which are declared
// before it and so are already constructed when it is.
ViewContext::ViewContext(QObject* parent) : QObject(parent), pointCloudData(bitmaps[RECTIFIED_RIGHT], stereoData)
{}

ViewContext::~ViewContext() = default;

void ViewContext::UpdateResolution(Resolution_t resolution)
{
  // Stored before signalling, so any handler reading Preferences() sees the new resolution.
  preferences.resolution = resolution;
  qCDebug(logViews) << "Resolution Change! " << resolution.width << "x" << resolution.height;
  emit ChangeResolution(resolution);
  // Emitted after ChangeResolution, whose direct connection has already run the processor's
  // UpdateResolution, so the limit is read once the processor has taken the new resolution.
  emit UpdateMaxDisparity(MaxDisparity());
}

unsigned ViewContext::MaxDisparity()
{
  QReadLocker context(ContextLock());  // no lock (null) before processing is set up
  return stereoData.MaxDisparity();
}

void ViewContext::on_StereoParametersChanged(UserPreferences newPreferences)
{
  // The whole record is kept so the tool box can reload it through Preferences() when this
  // sub-window becomes active again.
  preferences = newPreferences;
  emit StereoParametersChanged(newPreferences);
}

void ViewContext::on_BitmapListChange(QSet<BitmapIdentificator_t> bitmapSet)
{
  emit BitmapListChange(bitmapSet);
}

void ViewContext::on_SaveFrame(FileDefinition_t file)
{
  // Without a stereo context no context file is written, but the request still goes on below for
  // the images.
  if (stereoData.HasContext()) {
    SteloxError current, defaults;
    {
      // One read lock covers both writes, so the processor's writer cannot change the context
      // between them.
      QReadLocker context(ContextLock());
      current = stereoData.WriteCurrentContext(file);
      defaults = stereoData.WriteDefaultContext(file);
    }
    // The current file's error wins. For example, if the current file writes but the default file
    // fails, the message names file.name plus SUFFIX_DEFAULT.
    const SteloxError failed = current != SteloxErrorOk ? current : defaults;
    if (failed != SteloxErrorOk)
      emit saveFailed(
          QStringLiteral("The context file %1 could not be written: %2")
              .arg(file.name + (current != SteloxErrorOk ? SUFFIX_CURRENT : SUFFIX_DEFAULT) + CONTEXT_FORMAT.extension)
              .arg(QString::fromUtf8(steloxErrorToString(failed))));
  }
  // Sent even when a context file failed, so the images are still saved.
  emit SaveFrame(file);
}

void ViewContext::ConnectProcessor(FrameProcessor* processor)
{
  // The processor's lifetime is tied to the thread: it is deleted once the thread has finished.
  connect(&frameProcessingThread, &QThread::finished, processor, &QObject::deleteLater);
  // Settings are applied at once on the GUI thread under the frame manager's
  // locks (the grabber's loop never returns to its thread's event loop).
  connect(this, &ViewContext::ChangeResolution, processor, &FrameProcessor::UpdateResolution, Qt::DirectConnection);
  connect(this, &ViewContext::StereoParametersChanged, processor, &FrameProcessor::on_StereoParametersChanged,
          Qt::DirectConnection);
  connect(this, &ViewContext::BitmapListChange, processor, &FrameProcessor::on_BitmapListChange, Qt::DirectConnection);
  connect(this, &ViewContext::Switch3D, processor, &FrameProcessor::on_Switch3D, Qt::DirectConnection);
  // The save and pixel requests use whatever connection type the processor asks for, unlike the
  // settings above.
  const Qt::ConnectionType pixelRequests = processor->PixelRequestConnection();
  connect(this, &ViewContext::SaveFrame, processor, &FrameProcessor::on_SaveFrame, pixelRequests);
  connect(this, &ViewContext::hoveringOverFeed, processor, &FrameProcessor::on_hoveringOverFeed, pixelRequests);
  connect(this, &ViewContext::pixelClicked, processor, &FrameProcessor::on_pixelClicked, pixelRequests);
  // The answers use the default connection, which is queued when they are emitted from the
  // processing thread.
  connect(processor, &FrameProcessor::hoveringOverDisparity, this, &ViewContext::hoveringOverDisparity);
  connect(processor, &FrameProcessor::centreOfRotationChanged, this, &ViewContext::on_centreOfRotationChanged);
  connect(processor, &FrameProcessor::saveFailed, this, &ViewContext::saveFailed);
}

// The colour is dropped; the processor needs only the location.
void ViewContext::on_hoveringOverFeed(QPoint location, QColor)
{
  emit hoveringOverFeed(location);
}

void ViewContext::on_hoveringOverDisparity(QString disparity, QString distance)
{
  emit hoveringOverDisparity(disparity, distance);
}

void ViewContext::on_pixelClicked(QPoint location)
{
  emit pixelClicked(location);
}

void ViewContext::on_centreOfRotationChanged(QVector3D centre)
{
  emit centreOfRotationChanged(centre);
}

}  // namespace SteloxDemo
