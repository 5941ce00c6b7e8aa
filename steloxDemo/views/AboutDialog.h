// The About dialog: logo, product name and version, build date and time.
#ifndef STELOXDEMO_ABOUTDIALOG_H
#define STELOXDEMO_ABOUTDIALOG_H

#include <QDialog>

#include <memory>

namespace Ui {
class AboutDialog;
}

namespace SteloxDemo {

class AboutDialog : public QDialog {
  Q_OBJECT

public:
  explicit AboutDialog(QWidget* parent = nullptr);
  ~AboutDialog() override;
  Ui::AboutDialog& Form() { return *m_form; }

private:
  std::unique_ptr<Ui::AboutDialog> m_form;
};

}  // namespace SteloxDemo

#endif
