// The modal list of the bus's cameras.

#include "Vantix2Ui.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace Vantix2 {

struct CameraSelectionDlg::Data {};

CameraSelectionDlg::CameraSelectionDlg() : m_data(new Data)
{}
CameraSelectionDlg::~CameraSelectionDlg() = default;

// On entry *count is the room in guids; on return it is 0 or 1, and *ok is true only when the user
// accepted.
Error CameraSelectionDlg::ShowModal(bool* ok, ZorGuid* guids, unsigned* count)
{
  const char* origin = "CameraSelectionDlg::ShowModal";
  // Nothing is written through the pointers unless all three are non-null.
  if (!ok || !guids || !count)
    return Error(ErrorCode::InvalidParameter, "null argument", origin);
  const unsigned room = *count;
  *ok = false;
  *count = 0;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return Error(ErrorCode::Failed, "the dialog needs a running QApplication", origin);

  BusManager bus;
  unsigned cameras = 0;
  Error error = bus.GetNumOfCameras(&cameras);
  if (error != ErrorCode::Ok)
    return error;

  // Parented to the active window when there is one; otherwise it opens as a top-level window.
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("Vantix2CameraSelection");
  dialog.setWindowTitle(QObject::tr("Select Camera"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(cameras ? QObject::tr("Cameras on the bus:") : QObject::tr("No cameras on the bus.")));
  auto* list = new QTreeWidget;
  list->setObjectName("cameraList");
  list->setHeaderLabels(
      {QObject::tr("Model"), QObject::tr("Serial number"), QObject::tr("Sensor"), QObject::tr("Colour")});
  list->setRootIsDecorated(false);
  list->setAllColumnsShowFocus(true);
  std::vector<ZorGuid> identifiers;
  for (unsigned i = 0; i < cameras; ++i) {
    CameraInfo info;
    ZorGuid guid;
    if (bus.GetCameraInfoFromIndex(i, &info) != ErrorCode::Ok || bus.GetCameraFromIndex(i, &guid) != ErrorCode::Ok)
      continue;  // the camera left the bus meanwhile
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, QString::fromLocal8Bit(info.modelName));
    item->setText(1, QString::number(info.serialNumber));
    item->setText(2, QString::fromLatin1(info.sensorResolution));
    item->setText(3, info.isColorCamera ? QObject::tr("yes") : QObject::tr("no"));
    // Each row stores its index into identifiers, not the bus index: if bus camera 0 fails, bus
    // camera 1 becomes identifiers[0] with data 0.
    item->setData(0, Qt::UserRole, int(identifiers.size()));
    identifiers.push_back(guid);
  }
  list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  if (list->topLevelItemCount() > 0)
    list->setCurrentItem(list->topLevelItem(0));
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->setObjectName("buttons");
  // With no cameras listed, OK stays disabled, so only Cancel closes the dialog.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(list->currentItem() != nullptr);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QTreeWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  QObject::connect(list, &QTreeWidget::currentItemChanged, buttons, [buttons](QTreeWidgetItem* current) {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(current != nullptr);
  });
  layout->addWidget(buttons);
  dialog.resize(520, 260);

  if (dialog.exec() != QDialog::Accepted)
    return Error();
  *ok = true;
  const QTreeWidgetItem* chosen = list->currentItem();
  // With no room in guids the choice is accepted (*ok true) but no camera is returned.
  if (chosen && room > 0) {
    guids[0] = identifiers[std::size_t(chosen->data(0, Qt::UserRole).toInt())];
    *count = 1;
  }
  return Error();
}

}  // namespace Vantix2
