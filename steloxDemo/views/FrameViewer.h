// The image view of a feed window. Mouse positions are reported in scene
// coordinates (pixels of the shown bitmap), only while the mouse is over the
// picture. GUI thread.
#ifndef STELOXDEMO_FRAMEVIEWER_H
#define STELOXDEMO_FRAMEVIEWER_H

#include <QGraphicsView>
#include <QPointF>

namespace SteloxDemo {

class FrameViewer : public QGraphicsView {
  Q_OBJECT

public:
  explicit FrameViewer(QWidget* parent = nullptr);

signals:
  void hoveringOverFeed(QPointF scenePosition);
  void pixelClicked(QPointF scenePosition);

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  // The scene position under a widget position, when an item lies there.
  bool ScenePositionUnder(const QPoint& position, QPointF& scenePosition) const;
};

}  // namespace SteloxDemo

#endif
