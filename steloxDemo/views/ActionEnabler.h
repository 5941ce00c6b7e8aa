// Enables a set of widgets and actions while at least one user holds it:
// the main window's Window menu and the actions that need an open sub-window.
#ifndef STELOXDEMO_ACTIONENABLER_H
#define STELOXDEMO_ACTIONENABLER_H

#include <QAction>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace SteloxDemo {

class ActionEnabler {
public:
  void AddWidget(QWidget* widget) { m_widgets.append(widget); }
  void AddAction(QAction* action) { m_actions.append(action); }
  // The first holder enables everything listed.
  void acquire();
  // The last holder to leave disables everything listed.
  void release();
  // Counter back to 0, everything disabled.
  void reset();
  int Count() const { return m_count; }

private:
  void SetEnabled(bool enabled);

  int m_count = 0;
  QList<QPointer<QWidget>> m_widgets;
  QList<QPointer<QAction>> m_actions;
};

}  // namespace SteloxDemo

#endif
