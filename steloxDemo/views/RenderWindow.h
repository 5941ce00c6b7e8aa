// A feed window inside a sub-window: shows one display bitmap of its view
// context and reports the hovered and clicked pixel. GUI thread; the bitmap is
// read only under its read lock.
#ifndef STELOXDEMO_RENDERWINDOW_H
#define STELOXDEMO_RENDERWINDOW_H

#include "DisplayBitmap.h"
#include "SteloxDemoTypes.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <memory>

class QGraphicsPixmapItem;
class QGraphicsScene;

namespace Ui {
class RenderWindow;
}

namespace SteloxDemo {

class RenderWindow : public QWidget {
  Q_OBJECT

public:
  RenderWindow(const QString& tag, DisplayBitmaps* bitmaps, QWidget* parent = nullptr);
  ~RenderWindow() override;

  BitmapIdentificator_t ShownBitmap() const { return m_shown; }
  const QString& ContextTag() const { return m_tag; }
  // The last frame shown (null before the first).
  const QPixmap& Frame() const { return m_frame; }
  Ui::RenderWindow& Form() { return *m_form; }

signals:
  void Closing();
  void RemoveContext(QString tag);
  void hoveringOverFeed(QPoint location, QColor colour);
  void pixelClicked(QPoint location);
  void RenderedBitmapChanged(QString tag);

public slots:
  void renderNewFrame();
  void ChangeRenderedBitmap(SteloxDemo::BitmapIdentificator_t bitmap);
  void on_hoveringOverFeed(QPointF scenePosition);
  void on_pixelClicked(QPointF scenePosition);
  void on_FeedCombo_currentIndexChanged(int index);
  void on_LeftRadio_released();
  void on_SideBySideRadio_released();
  void on_RefRadio_released();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // Derives the shown bitmap from the feed selector and the radios.
  void SelectBitmap();
  void FitFrame();

  std::unique_ptr<Ui::RenderWindow> m_form;
  QString m_tag;
  DisplayBitmaps* m_bitmaps;
  QPixmap m_frame;
  QGraphicsScene* m_scene;
  QGraphicsPixmapItem* m_item = nullptr;
  BitmapIdentificator_t m_shown = RAW_SIDE_BY_SIDE;
};

}  // namespace SteloxDemo

#endif
