/*
 * Reference-counts the holders of a set of widgets and actions: a count going from 0 to 1 enables
 * them all, a count going back to 0 disables them, and reset forces the count to 0.
 */
#include "ActionEnabler.h"

namespace SteloxDemo {

void ActionEnabler::acquire()
{
  if (m_count == 0)
    SetEnabled(true);
  ++m_count;
}

void ActionEnabler::release()
{
  // An unmatched release leaves the count at 0 instead of letting it go negative.
  if (m_count == 0)
    return;
  if (--m_count == 0)
    SetEnabled(false);
}

void ActionEnabler::reset()
{
  m_count = 0;
  SetEnabled(false);
}

void ActionEnabler::SetEnabled(bool enabled)
{
  // Widgets and actions that have already been destroyed read as null QPointers and are skipped.
  for (const QPointer<QWidget>& widget : m_widgets)
    if (widget)
      widget->setEnabled(enabled);
  for (const QPointer<QAction>& action : m_actions)
    if (action)
      action->setEnabled(enabled);
}

}  // namespace SteloxDemo
