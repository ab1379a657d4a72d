// The Qt backend's surface and its backing store: frames begun, ended and shown again.
#include "detail/presenter.h"

#include <QPainter>

namespace ZembraFunctions::host::qt::detail {

Presenter::Presenter(std::unique_ptr<QWindow> surface, QWidget& widget)
    : surface_(surface.get()), store_(std::make_shared<QBackingStore>(surface.get())) {
  container_ = QWidget::createWindowContainer(surface.release(), &widget);
}

void Presenter::Blank(QColor colour) {
  drawn_ = false;
  if (painting_ || !surface_->isExposed()) return;
  const QRect area(QPoint(), surface_->size());
  if (store_->size() != area.size()) store_->resize(area.size());
  store_->beginPaint(area);
  {
    QPainter painter(store_->paintDevice());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, colour);
  }
  store_->endPaint();
  store_->flush(area);
}

bool Presenter::ShowAgain() {
  if (!drawn_ || store_->size() != surface_->size()) return false;
  store_->flush(QRect(QPoint(), surface_->size()));
  return true;
}

Presenter::Frame Presenter::Begin() {
  const QRect area(QPoint(), surface_->size());
  if (store_->size() != area.size()) store_->resize(area.size());
  drawn_ = false;
  painting_ = true;
  store_->beginPaint(area);
  return {store_, area, store_->paintDevice()};
}

void Presenter::End(const Frame& frame, bool finished, bool in_store) {
  painting_ = false;
  frame.store->endPaint();
  if (!finished) return;
  drawn_ = true;
  in_store_ = in_store;
  frame.store->flush(frame.area);
}

void Presenter::PaintLast(QPainter& painter, QRect area, const QImage& apart, QColor colour) {
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (!drawn_ || store_->size() != surface_->size()) {
    painter.fillRect(area, colour);
    return;
  }
  if (!in_store_) {
    painter.drawImage(QPoint(0, 0), apart);
    return;
  }
  // The backing store's pixels are only to be read while it paints; painting nothing keeps
  // them as they are.
  store_->beginPaint(QRegion());
  QPaintDevice* device = store_->paintDevice();
  if (device && device->devType() == QInternal::Image)
    painter.drawImage(QPoint(0, 0), *static_cast<const QImage*>(device));
  else
    painter.fillRect(area, colour);
  store_->endPaint();
}

}  // namespace ZembraFunctions::host::qt::detail
