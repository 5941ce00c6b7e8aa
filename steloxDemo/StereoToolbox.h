// Dock in which the user edits every stereo and display setting of the active
// sub-window. It keeps its own UserPreferences record, changes it as controls
// change and, while its emitting flag is set, emits StereoParametersChanged
// with the whole record after every change. GUI thread.
#ifndef STELOXDEMO_STEREOTOOLBOX_H
#define STELOXDEMO_STEREOTOOLBOX_H

#include "SteloxDemoTypes.h"
#include "UserPreferences.h"

#include <QDockWidget>

namespace SteloxDemo {

class StereoToolbox : public QDockWidget {
  Q_OBJECT

public:
  explicit StereoToolbox(QWidget* parent = nullptr);
  const UserPreferences& Preferences() const { return m_preferences; }

signals:
  void StereoParametersChanged(SteloxDemo::UserPreferences preferences);

public slots:
  // Shows a record (the active sub-window's) and emits it once.
  void LoadParameters(SteloxDemo::UserPreferences preferences);
  // The largest maximum disparity the active context accepts.
  void newMaximumDisparity(uint newMax);

private:
  // Emits the record when the emitting flag is set; clears its refresh flag.
  void EmitParameters();

  bool m_emitting = true;
  UserPreferences m_preferences;
  uint m_maximumDisparity = 512;
};

}  // namespace SteloxDemo

#endif
