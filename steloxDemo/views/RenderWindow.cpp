/*
 * Shows one bitmap of the context's shared DisplayBitmaps in a single pixmap item of its own
 * scene. The feed selector and the Left/Side-by-side/Ref radios are mapped to a
 * BitmapIdentificator_t, and every change of selection emits RenderedBitmapChanged with the
 * context tag. renderNewFrame copies the chosen bitmap into m_frame under the bitmap's read lock,
 * updates the item and fits it to the view. Hover and click positions arrive from the FrameViewer
 * in scene pixels and are passed on; hovers also carry the pixel colour.
 */
#include "RenderWindow.h"

#include "DemoLogging.h"
#include "ui_RenderWindow.h"

#include <QCloseEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QReadLocker>

namespace SteloxDemo {

RenderWindow::RenderWindow(const QString& tag, DisplayBitmaps* bitmaps, QWidget* parent)
    : QWidget(parent), m_form(new Ui::RenderWindow), m_tag(tag), m_bitmaps(bitmaps), m_scene(new QGraphicsScene(this))
{
  m_form->setupUi(this);
  m_scene->setBackgroundBrush(QColor(39, 40, 34));
  m_form->renderView->setScene(m_scene);
  m_form->renderView->setBackgroundBrush(QColor(39, 40, 34));
  connect(m_form->FeedCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &RenderWindow::on_FeedCombo_currentIndexChanged);
  connect(m_form->LeftRadio, &QRadioButton::released, this, &RenderWindow::on_LeftRadio_released);
  connect(m_form->SideBySideRadio, &QRadioButton::released, this, &RenderWindow::on_SideBySideRadio_released);
  connect(m_form->RefRadio, &QRadioButton::released, this, &RenderWindow::on_RefRadio_released);
  connect(m_form->renderView, &FrameViewer::hoveringOverFeed, this, &RenderWindow::on_hoveringOverFeed);
  connect(m_form->renderView, &FrameViewer::pixelClicked, this, &RenderWindow::on_pixelClicked);
}

RenderWindow::~RenderWindow() = default;

void RenderWindow::SelectBitmap()
{
  Ui::RenderWindow& form = *m_form;
  // Index 0 selects a raw bitmap, 1 a rectified one and 2 an edge one; 3 gives DISPARITY and any
  // other index gives DISTANCE.
  switch (form.FeedCombo->currentIndex()) {
  case 0:
    form.LeftRadio->setEnabled(true);
    form.SideBySideRadio->setEnabled(true);
    form.RefRadio->setEnabled(true);
    // Ref takes precedence over Left, and with neither checked the side-by-side bitmap is shown.
    m_shown = form.RefRadio->isChecked() ? RAW_RIGHT : form.LeftRadio->isChecked() ? RAW_LEFT : RAW_SIDE_BY_SIDE;
    break;
  case 1:
  case 2: {
    form.SideBySideRadio->setEnabled(false);
    form.LeftRadio->setEnabled(true);
    form.RefRadio->setEnabled(true);
    // Side-by-side exists only for the raw feed, so on feeds 1 and 2 the Ref radio takes its
    // place. For example, feed 2 with side-by-side checked yields EDGE_RIGHT.
    if (form.SideBySideRadio->isChecked())
      form.RefRadio->setChecked(true);
    const bool rectified = form.FeedCombo->currentIndex() == 1;
    if (form.LeftRadio->isChecked())
      m_shown = rectified ? RECTIFIED_LEFT : EDGE_LEFT;
    else
      m_shown = rectified ? RECTIFIED_RIGHT : EDGE_RIGHT;
    break;
  }
  default:
    form.LeftRadio->setEnabled(false);
    form.SideBySideRadio->setEnabled(false);
    form.RefRadio->setEnabled(false);
    m_shown = form.FeedCombo->currentIndex() == 3 ? DISPARITY : DISTANCE;
    break;
  }
  emit RenderedBitmapChanged(m_tag);
}

void RenderWindow::on_FeedCombo_currentIndexChanged(int)
{
  SelectBitmap();
}
void RenderWindow::on_LeftRadio_released()
{
  SelectBitmap();
}
void RenderWindow::on_SideBySideRadio_released()
{
  SelectBitmap();
}
void RenderWindow::on_RefRadio_released()
{
  SelectBitmap();
}

void RenderWindow::ChangeRenderedBitmap(BitmapIdentificator_t)
{}

void RenderWindow::renderNewFrame()
{
  DisplayBitmap& bitmap = (*m_bitmaps)[m_shown];
  {
    QReadLocker locker(&bitmap.lock);
    // A bitmap that has not been produced yet leaves the previous frame on screen.
    if (bitmap.image.isNull())
      return;
    // The image is converted while the read lock is held, so the writer cannot change it mid-copy;
    // the scene work that follows runs without the lock.
    m_frame = QPixmap::fromImage(bitmap.image);
  }
  // The first frame creates the one pixmap item, and later frames reuse it.
  if (!m_item) {
    m_item = m_scene->addPixmap(m_frame);
    m_item->setVisible(true);
  } else {
    m_item->setPixmap(m_frame);
  }
  // The scene rect follows the frame size, so a change of resolution refits the view to the new
  // frame.
  m_scene->setSceneRect(m_frame.rect());
  FitFrame();
}

void RenderWindow::FitFrame()
{
  if (m_item)
    m_form->renderView->fitInView(m_scene->itemsBoundingRect(), Qt::KeepAspectRatio);
}

void RenderWindow::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  FitFrame();
}

void RenderWindow::on_hoveringOverFeed(QPointF scenePosition)
{
  const QPoint location = scenePosition.toPoint();
  QColor colour;
  // The colour stays invalid when there is no frame or the position lies outside it. For example,
  // x = 640 on a 640-wide frame is outside, because valid x runs from 0 to 639.
  if (!m_frame.isNull() && m_frame.rect().contains(location))
    colour = m_frame.copy(location.x(), location.y(), 1, 1).toImage().pixelColor(0, 0);
  emit hoveringOverFeed(location, colour);
}

void RenderWindow::on_pixelClicked(QPointF scenePosition)
{
  emit pixelClicked(scenePosition.toPoint());
}

void RenderWindow::closeEvent(QCloseEvent* event)
{
  // Closing is emitted before RemoveContext, and both are emitted before the base handler runs.
  emit Closing();
  emit RemoveContext(m_tag);
  QWidget::closeEvent(event);
}

}  // namespace SteloxDemo
