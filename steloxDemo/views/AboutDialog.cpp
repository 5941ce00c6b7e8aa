/*
 * Builds the About dialog from its designer form, enlarges and bolds the heading, writes a
 * description that includes the build date and time, and then fixes the window at its fitted size.
 */
#include "AboutDialog.h"

#include "ui_AboutDialog.h"

namespace SteloxDemo {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_form(new Ui::AboutDialog)
{
  m_form->setupUi(this);
  QFont headingFont = m_form->heading->font();
  headingFont.setPointSize(14);
  headingFont.setWeight(QFont::DemiBold);  // CSS weight 600
  m_form->heading->setFont(headingFont);
  m_form->description->setText(QStringLiteral("Stelox SDK and Gemlo demo application.") + QStringLiteral("<br>") +
                               QStringLiteral("Built: ") + QStringLiteral(__DATE__) + QStringLiteral(" ") +
                               QStringLiteral(__TIME__));
  connect(m_form->close_button, &QPushButton::released, this, &QDialog::close);
  // The dialog is sized to its contents first, so that setFixedSize locks that size and the user
  // cannot resize it.
  adjustSize();
  setFixedSize(size());
}

AboutDialog::~AboutDialog() = default;

}  // namespace SteloxDemo
