// The file-based view context: a context file and one side-by-side stereo
// picture instead of a live camera. Its OfflineRenderer runs the frame
// pipeline on the context's processing thread whenever a setting changes.
//
// Start-up (GUI thread): Initialise (the two file dialogs), then
// SetUpRenderer. Destruction stops the point-cloud timer and the processing
// thread; the renderer is deleted on that thread when it finishes.
#ifndef STELOXDEMO_OFFLINECONTEXT_H
#define STELOXDEMO_OFFLINECONTEXT_H

#include "OfflineRenderer.h"
#include "ViewContext.h"

#include <QPointer>
#include <QString>

class QFileDialog;
class QTimer;

namespace SteloxDemo {

class OfflineContext : public ViewContext {
  Q_OBJECT

public:
  explicit OfflineContext(QObject* parent = nullptr);
  ~OfflineContext() override;

  // Asks for the context file, loads it, asks for the picture; false when a
  // dialog was cancelled or the context file does not load.
  bool Initialise() override;
  bool IsColour() override { return m_colour; }
  // "Offline" and the UTC time of the first request; never changes.
  QString Tag() override;
  Resolution_t CameraResolution() override { return m_imageResolution; }
  // Refreshes the window every 10 ms from the context's point data.
  void LinkTo3DWindow(const PointCloudWindow* window) override;
  FrameProcessor* FrameSource() override;
  QReadWriteLock* ContextLock() override;

  // Creates the renderer (which loads and processes the picture), moves it to
  // the processing thread, wires it and starts the thread.
  void SetUpRenderer();

  // Skips the dialogs: for a caller that already knows both files.
  bool InitialiseFromFiles(const QString& contextFile, const QString& imageFile);
  const QString& ImageFile() const { return m_imageFile; }
  OfflineRenderer* Renderer() { return m_renderer; }

private:
  // One existing file from a list-view dialog; empty when cancelled.
  static QString AskForFile(QFileDialog& dialog);

  QString m_imageFile;
  Resolution_t m_imageResolution;
  bool m_colour = false;
  QPointer<OfflineRenderer> m_renderer;
  QTimer* m_pointCloudTimer = nullptr;  // owned by this context; none until a 3D window is linked
};

}  // namespace SteloxDemo

#endif
