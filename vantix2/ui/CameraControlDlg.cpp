// The modeless window over a connected camera: model, serial number, custom
// mode size and format, frame rate, and its properties (editable where the
// camera allows).

#include "Vantix2Ui.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace Vantix2 {

namespace {

// Unknown formats fall back to eight hex digits, e.g. 0x20 shows as "0x00000020".
QString formatName(PixelFormat format)
{
  switch (format) {
  case PixelFormatMono8:
    return "Mono8";
  case PixelFormatRaw8:
    return "Raw8";
  case PixelFormatMono16:
    return "Mono16";
  case PixelFormatRaw16:
    return "Raw16";
  case PixelFormatRgb8:
    return "RGB8";
  case PixelFormatBgr8:
    return "BGR8";
  case PixelFormatRgbu8:
    return "RGBU8";
  case PixelFormatBgru8:
    return "BGRU8";
  case PixelFormatNone:
    break;
  }
  return QString("0x%1").arg(unsigned(format), 8, 16, QChar('0'));
}

// The order here is the order of the spin boxes in the Properties group.
const PropertyType kShownProperties[] = {
    PropertyType::Brightness, PropertyType::Exposure,   PropertyType::Sharpness, PropertyType::WhiteBalance,
    PropertyType::Hue,        PropertyType::Saturation, PropertyType::Gamma,     PropertyType::Iris,
    PropertyType::Focus,      PropertyType::Zoom,       PropertyType::LensPair,  PropertyType::Shutter,
    PropertyType::Gain,       PropertyType::FrameRate,
};

}  // namespace

// The window lives from the first Connect or Show until the dialog object
// is destroyed; the camera belongs to the caller and must stay alive while
// connected.
struct CameraControlDlg::Data {
  Camera* camera = nullptr;
  std::unique_ptr<QDialog> window;
  QLabel* model = nullptr;
  QLabel* serial = nullptr;
  QLabel* size = nullptr;
  QLabel* format = nullptr;
  QLabel* rate = nullptr;
  QGroupBox* properties = nullptr;
  QTimer* refresh = nullptr;

  // Builds the window once and keeps it; returns false when there is no QApplication (none, or
  // only a QCoreApplication), since widgets need one.
  bool ensureWindow()
  {
    if (window)
      return true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      return false;
    window.reset(new QDialog);
    window->setObjectName("Vantix2CameraControl");
    window->setModal(false);
    window->setWindowTitle(QObject::tr("Camera Control"));
    // The labels, group boxes and timer become children of the window, so the raw pointers stay
    // valid for as long as the window lives.
    auto* layout = new QVBoxLayout(window.get());
    auto* camera = new QGroupBox(QObject::tr("Camera"));
    auto* form = new QFormLayout(camera);
    model = new QLabel;
    model->setObjectName("model");
    serial = new QLabel;
    serial->setObjectName("serial");
    size = new QLabel;
    size->setObjectName("size");
    format = new QLabel;
    format->setObjectName("format");
    rate = new QLabel;
    rate->setObjectName("frameRate");
    form->addRow(QObject::tr("Model:"), model);
    form->addRow(QObject::tr("Serial number:"), serial);
    form->addRow(QObject::tr("Custom mode size:"), size);
    form->addRow(QObject::tr("Pixel format:"), format);
    form->addRow(QObject::tr("Frame rate:"), rate);
    layout->addWidget(camera);
    properties = new QGroupBox(QObject::tr("Properties"));
    properties->setObjectName("properties");
    new QFormLayout(properties);
    layout->addWidget(properties);
    layout->addStretch();
    // The size and rate change under the window (the demo reconfigures the
    // camera): refresh them while it is shown.
    refresh = new QTimer(window.get());
    refresh->setInterval(1000);
    // The timer is a child of the window, which this Data owns, so the captured this outlives
    // every timeout.
    QObject::connect(refresh, &QTimer::timeout, [this] { updateFacts(); });
    return true;
  }

  void updateFacts()
  {
    if (!window)
      return;
    CameraInfo info;
    CustomModeSettings settings;
    Property fps;
    fps.type = PropertyType::FrameRate;
    // Each query needs the one before it to succeed; when not connected, every label except the
    // model is blanked.
    const bool connected = camera && camera->GetCameraInfo(&info) == ErrorCode::Ok;
    // Packet size and percentage are not wanted here, so both outputs are null.
    const bool mode = connected && camera->GetFormat7Configuration(&settings, nullptr, nullptr) == ErrorCode::Ok;
    const bool rated = connected && camera->GetProperty(&fps) == ErrorCode::Ok && fps.present;
    model->setText(connected ? QString::fromLocal8Bit(info.modelName) : QObject::tr("(not connected)"));
    serial->setText(connected ? QString::number(info.serialNumber) : QString());
    size->setText(mode ? QString("%1 x %2").arg(settings.width).arg(settings.height) : QString());
    format->setText(mode ? formatName(settings.pixelFormat) : QString());
    rate->setText(rated ? QObject::tr("%1 frames/s").arg(double(fps.absValue), 0, 'f', 1) : QString());
  }

  // One spin box per property the camera has; read-only ones disabled.
  void buildProperties()
  {
    // Clears the old rows first, so a reconnect or disconnect never leaves stale boxes behind.
    auto* form = static_cast<QFormLayout*>(properties->layout());
    while (form->rowCount() > 0)
      form->removeRow(0);
    if (!camera)
      return;
    for (PropertyType type : kShownProperties) {
      PropertyInfo limits;
      limits.type = type;
      Property value;
      value.type = type;
      // Properties the camera lacks, or whose value cannot be read, get no row.
      if (camera->GetPropertyInfo(&limits) != ErrorCode::Ok || !limits.present)
        continue;
      if (camera->GetProperty(&value) != ErrorCode::Ok)
        continue;
      auto* box = new QSpinBox;
      box->setObjectName(QString("property%1").arg(int(type)));
      box->setRange(int(limits.min), int(limits.max));
      box->setValue(int(value.valueA));
      box->setSuffix(limits.units[0] ? QString(" ") + limits.units : QString());
      box->setEnabled(!limits.readOnly);
      // The camera the box was built for; the handler ignores the box once another camera, or
      // none, is connected.
      Camera* target = camera;
      QObject::connect(box, QOverload<int>::of(&QSpinBox::valueChanged), [this, target, type, box](int v) {
        Property p;
        p.type = type;
        p.present = true;
        p.valueA = unsigned(v);
        p.absValue = float(v);
        // Only the frame rate is sent as an absolute value; every other property goes by valueA.
        p.absControl = type == PropertyType::FrameRate;
        if (camera != target || target->SetProperty(&p, false) != ErrorCode::Ok) {
          // Refused: show what the camera holds.
          Property held;
          held.type = type;
          if (camera == target && target->GetProperty(&held) == ErrorCode::Ok) {
            // Blocks the box's signals so putting back the held value does not run this handler
            // again.
            const QSignalBlocker block(box);
            box->setValue(int(held.valueA));
          }
        }
        updateFacts();
      });
      form->addRow(QString::fromLatin1(limits.name) + ":", box);
    }
  }
};

CameraControlDlg::CameraControlDlg() : m_data(new Data)
{}
CameraControlDlg::~CameraControlDlg() = default;

Error CameraControlDlg::Connect(Camera* camera)
{
  const char* origin = "CameraControlDlg::Connect";
  // On any failure the current camera and the window's contents stay as they were.
  if (!camera)
    return Error(ErrorCode::InvalidParameter, "null camera", origin);
  if (!camera->IsConnected())
    return Error(ErrorCode::NotConnected, std::string(), origin);
  if (!m_data->ensureWindow())
    return Error(ErrorCode::Failed, "the dialog needs a running QApplication", origin);
  m_data->camera = camera;
  // The timer is not started here; it only runs after Show().
  m_data->updateFacts();
  m_data->buildProperties();
  return Error();
}

// Always succeeds; with a window, the labels then read "(not connected)" and the Properties group
// is empty.
Error CameraControlDlg::Disconnect()
{
  m_data->camera = nullptr;
  if (m_data->window) {
    m_data->updateFacts();
    m_data->buildProperties();
  }
  return Error();
}

void CameraControlDlg::Show()
{
  if (!m_data->ensureWindow())
    return;
  m_data->updateFacts();
  // Refreshes immediately, then every second while shown; Hide() stops the timer.
  m_data->refresh->start();
  m_data->window->show();
  m_data->window->raise();
}

void CameraControlDlg::Hide()
{
  if (!m_data->window)
    return;
  m_data->refresh->stop();
  m_data->window->hide();
}

bool CameraControlDlg::IsVisible() const
{
  // False before the window has ever been created.
  return m_data->window && m_data->window->isVisible();
}

}  // namespace Vantix2
