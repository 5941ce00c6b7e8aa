// The SDK's camera control window over one camera (GUI thread).
#ifndef STELOXDEMO_STELOXCAMERACONTROLDLG_H
#define STELOXDEMO_STELOXCAMERACONTROLDLG_H

#include "Vantix2Ui.h"

namespace SteloxDemo {

class SteloxCameraControlDlg {
public:
  SteloxCameraControlDlg() = default;
  ~SteloxCameraControlDlg();
  SteloxCameraControlDlg(const SteloxCameraControlDlg&) = delete;
  SteloxCameraControlDlg& operator=(const SteloxCameraControlDlg&) = delete;

  void Connect(Vantix2::Camera& camera);
  void Disconnect();
  // These three need a connected dialog.
  void Show();
  void Hide();
  void ShowHide();
  bool IsConnected() const { return bConnected; }

private:
  Vantix2::CameraControlDlg m_dialog;
  bool bConnected = false;
};

}  // namespace SteloxDemo

#endif
