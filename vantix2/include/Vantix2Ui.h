// Vantix2 dialogs (library vantix2ui, Qt widgets): choosing a camera on the
// bus and a modeless window over a connected camera's properties. The SDK
// core and the bridge do not need these.
#ifndef VANTIX2_VANTIX2UI_H
#define VANTIX2_VANTIX2UI_H

#include "Vantix2.h"

#include <memory>

#if defined(VANTIX2UI_BUILDING)
#  define VANTIX2UI_API __attribute__((visibility("default")))
#else
#  define VANTIX2UI_API
#endif

namespace Vantix2 {

// Modal list of the bus's cameras (model and serial number). Needs a running
// QApplication.
class VANTIX2UI_API CameraSelectionDlg {
public:
  CameraSelectionDlg();
  ~CameraSelectionDlg();
  // On return *ok tells whether the user confirmed; on entry *count is the
  // room in `guids`, on return the number of identifiers chosen (0 or 1).
  Error ShowModal(bool* ok, ZorGuid* guids, unsigned* count);

private:
  struct Data;
  std::unique_ptr<Data> m_data;
};

// Modeless window showing the connected camera's model, serial number,
// custom-mode size, frame rate and properties; properties the camera lets
// the user change are editable.
class VANTIX2UI_API CameraControlDlg {
public:
  CameraControlDlg();
  ~CameraControlDlg();
  Error Connect(Camera* camera);
  Error Disconnect();
  void Show();
  void Hide();
  bool IsVisible() const;

private:
  struct Data;
  std::unique_ptr<Data> m_data;
};

}  // namespace Vantix2

#endif
