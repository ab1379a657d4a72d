// The Qt backend's surface and its backing store: frames begun, ended and shown again.
#include "detail/presenter.h"

#include <QPainter>
#include <QRegion>

#include <cairo.h>

#include <cmath>

namespace ZembraFunctions::host::qt::detail {

Presenter::Kept::~Kept() {
  if (surface_) cairo_surface_destroy(surface_);
}

cairo_surface_t* Presenter::Kept::Over(QImage& image) {
  const qreal ratio = image.devicePixelRatio();
  uchar* bits = image.bits();
  // An image's serial number, the high half of its cache key, names its pixel data: a store
  // made again at the same address is other pixels.
  const qint64 serial = image.cacheKey() >> 32;
  const int stride = static_cast<int>(image.bytesPerLine());
  if (surface_ && bits == bits_ && serial == serial_ && image.width() == width_ && image.height() == height_ &&
      stride == stride_ && ratio == ratio_)
    return surface_;
  if (surface_) cairo_surface_destroy(std::exchange(surface_, nullptr));
  history.Forget();
  cairo_surface_t* made = cairo_image_surface_create_for_data(bits, CAIRO_FORMAT_ARGB32, image.width(), image.height(), stride);
  if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(made);
    return nullptr;
  }
  cairo_surface_set_device_scale(made, ratio, ratio);
  surface_ = made;
  bits_ = bits;
  serial_ = serial;
  width_ = image.width();
  height_ = image.height();
  stride_ = stride;
  ratio_ = ratio;
  return surface_;
}

Presenter::Presenter(std::unique_ptr<QWindow> surface, QWidget& widget)
    : surface_(surface.get()), store_(std::make_shared<QBackingStore>(surface.get())) {
  container_ = QWidget::createWindowContainer(surface.release(), &widget);
}

void Presenter::Blank(QColor colour) {
  drawn_ = false;
  flushed_ = false;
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
  kept_->Forget();
}

bool Presenter::ShowAgain() {
  if (!drawn_ || store_->size() != surface_->size()) return false;
  store_->flush(QRect(QPoint(), surface_->size()));
  flushed_ = true;
  return true;
}

Presenter::Frame Presenter::Begin() {
  const QRect area(QPoint(), surface_->size());
  if (store_->size() != area.size()) store_->resize(area.size());
  // The window shows the store's finished frame until this one is put there.
  showing_ = drawn_ && flushed_;
  drawn_ = false;
  painting_ = true;
  store_->beginPaint(area);
  return {store_, area, store_->paintDevice(), kept_};
}

void Presenter::End(const Frame& frame, bool finished, bool in_store) {
  painting_ = false;
  frame.store->endPaint();
  if (!in_store) frame.kept->Forget();
  if (!finished) {
    flushed_ = false;
    return;
  }
  const bool shown = showing_ && in_store && in_store_;
  flushed_ = true;
  drawn_ = true;
  in_store_ = in_store;
  if (!shown || frame.kept->history.Empty()) {
    frame.store->flush(frame.area);
    return;
  }
  // The window shows the store's last frame: only the tiles this painting repainted go to
  // it (tiles: a request for each exact box would cost the server more), in logical pixels
  // rounded outwards.
  frame.kept->history.Repainted(repainted_);
  pixel::TileBoxes(repainted_, frame.kept->Width(), frame.kept->Height(), tiles_, scratch_, boxes_);
  const qreal ratio = surface_->devicePixelRatio();
  QRegion region;
  for (const pixel::Box& b : boxes_) {
    const int left = static_cast<int>(std::floor(b.left / ratio)), top = static_cast<int>(std::floor(b.top / ratio));
    const int right = static_cast<int>(std::ceil(b.right / ratio)), bottom = static_cast<int>(std::ceil(b.bottom / ratio));
    region += QRect(left, top, right - left, bottom - top);
  }
  if (!region.isEmpty()) frame.store->flush(region);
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
