/*
 * Turns mouse moves and releases over the graphics view into signals that carry scene coordinates.
 * Each signal is sent only when a scene item lies under the cursor. The base-class handler still
 * runs afterwards in both cases.
 */
#include "FrameViewer.h"

#include <QMouseEvent>

namespace SteloxDemo {

FrameViewer::FrameViewer(QWidget* parent) : QGraphicsView(parent)
{
  setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
}

bool FrameViewer::ScenePositionUnder(const QPoint& position, QPointF& scenePosition) const
{
  // A position over empty view area, outside the picture, reports nothing, and the out parameter
  // is left untouched.
  if (!itemAt(position))
    return false;
  scenePosition = mapToScene(position);
  return true;
}

void FrameViewer::mouseMoveEvent(QMouseEvent* event)
{
  QPointF scenePosition;
  if (ScenePositionUnder(event->localPos().toPoint(), scenePosition))
    emit hoveringOverFeed(scenePosition);
  QGraphicsView::mouseMoveEvent(event);
}

void FrameViewer::mouseReleaseEvent(QMouseEvent* event)
{
  QPointF scenePosition;
  if (ScenePositionUnder(event->localPos().toPoint(), scenePosition))
    emit pixelClicked(scenePosition);
  QGraphicsView::mouseReleaseEvent(event);
}

}  // namespace SteloxDemo
