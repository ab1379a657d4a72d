// How the Qt backend's frames reach the screen: a native window of the widget's own (a
// QWindow in a window container) with a QBackingStore, whose pixels a frame is painted into.
#pragma once

#include <QBackingStore>
#include <QColor>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

#include <ZembraFunctions/host/paint_history.h>
#include <ZembraFunctions/host/qt6/qt.h>

#include "common/damage.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ZembraFunctions::host::qt {

// The native window that shows the frames, filling the widget. Its mouse events are the
// widget's.
class ControlWidget::Surface final : public QWindow {
 public:
  explicit Surface(ControlWidget& owner) : owner_(&owner) { setSurfaceType(QSurface::RasterSurface); }
  void Orphan() { owner_ = nullptr; }

 protected:
  void exposeEvent(QExposeEvent*) override {
    if (owner_) owner_->Exposed();
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (owner_) owner_->mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (owner_) owner_->mouseReleaseEvent(event);
  }

 private:
  ControlWidget* owner_;
};

namespace detail {

// The surface's backing store keeps the last finished frame, which an expose shows again.
// Lives with its widget; a frame being painted holds the store, so a handler destroying the
// widget leaves the pixels alive.
class Presenter {
 public:
  // Puts the surface in a window container, a child of the widget.
  Presenter(std::unique_ptr<QWindow> surface, QWidget& widget);

  QWidget* Container() const { return container_; }
  bool Exposed() const { return surface_->isExposed(); }
  qreal DevicePixelRatio() const { return surface_->devicePixelRatio(); }
  // Whether the store holds a finished frame of the surface's size.
  bool Drawn() const { return drawn_; }
  // Whether a frame is being painted.
  bool Painting() const { return painting_; }

  // Fills the surface with the colour and shows it; the frame the store held is gone. Does
  // nothing while a frame is painted, or while the surface is not exposed.
  void Blank(QColor colour);
  // Shows again the finished frame the store holds; false, showing nothing, without one of
  // the surface's size.
  bool ShowAgain();

  // The store's pixels as Cairo paints them, kept from frame to frame while the store keeps
  // them, with the history of the painting they hold, so that a frame painted there repaints
  // only what changed and only that is flushed to the window.
  class Kept {
   public:
    Kept() = default;
    ~Kept();
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    // A surface over the image's pixels (ARGB32 or RGB32): the one made before while they are
    // the same pixels, or else a new one and the history forgotten. Null if Cairo cannot.
    cairo_surface_t* Over(QImage& image);
    // Something else painted the pixels.
    void Forget() { history.Forget(); }
    // The pixels' size, in device pixels.
    int Width() const { return width_; }
    int Height() const { return height_; }
    PaintHistory history;

   private:
    cairo_surface_t* surface_ = nullptr;  // our reference
    const uchar* bits_ = nullptr;
    qint64 serial_ = 0;
    int width_ = 0, height_ = 0, stride_ = 0;
    qreal ratio_ = 0;
  };

  // A frame being painted into the store's paint device, at the surface's size; holding what
  // it is painted with, so that a handler destroying the widget leaves both alive.
  struct Frame {
    std::shared_ptr<QBackingStore> store;
    QRect area;
    QPaintDevice* device;
    std::shared_ptr<Kept> kept;
  };
  Frame Begin();
  // Ends the frame, and shows it if it was finished; in_store: it was painted in the store's
  // own pixels through frame.kept, not apart and then copied there. What its painting
  // repainted goes to the window, or all of it when the window's pixels are not known.
  void End(const Frame& frame, bool finished, bool in_store);

  // Paints the finished frame the store holds over area with painter (for QWidget::grab()
  // and render()): read from the store where it was painted in place, or else from apart,
  // the image it was painted in; the colour without one.
  void PaintLast(QPainter& painter, QRect area, const QImage& apart, QColor colour);

 private:
  QWindow* surface_;    // owned by the container
  QWidget* container_;  // a child of the widget
  std::shared_ptr<QBackingStore> store_;
  std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
  bool drawn_ = false;
  bool in_store_ = true;
  bool painting_ = false;
  bool flushed_ = false;  // the store's finished frame went to the window
  bool showing_ = false;  // the window showed the store's finished frame as this frame began
  std::vector<Rectangle> repainted_;
  pixel::Damage tiles_;  // the tiles repainted_ reaches
  std::vector<char> scratch_;
  std::vector<pixel::Box> boxes_;
};

}  // namespace detail
}  // namespace ZembraFunctions::host::qt
