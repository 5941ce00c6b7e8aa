// Dock with the hovered pixel's position, colour, disparity and distance.
// GUI thread; wired by the main window to the active sub-window.
#ifndef STELOXDEMO_STEREOINFOTOOLBOX_H
#define STELOXDEMO_STEREOINFOTOOLBOX_H

#include <QColor>
#include <QDockWidget>
#include <QPoint>

#include <memory>

namespace Ui {
class StereoInfoToolbox;
}

namespace SteloxDemo {

class StereoInfoToolbox : public QDockWidget {
  Q_OBJECT

public:
  explicit StereoInfoToolbox(QWidget* parent = nullptr);
  ~StereoInfoToolbox() override;
  Ui::StereoInfoToolbox& Form() { return *m_form; }

public slots:
  void on_locationAndColourChange(QPoint location, QColor colour);
  void on_hoveringOverDisparity(QString disparity, QString distance);

private:
  std::unique_ptr<Ui::StereoInfoToolbox> m_form;
};

}  // namespace SteloxDemo

#endif
