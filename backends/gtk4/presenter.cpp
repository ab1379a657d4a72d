// Putting frames into the X window through MIT-SHM, and putting them back after GTK draws.
#include "detail/presenter.h"

#include "common/damage.h"

#if defined(GDK_WINDOWING_X11) && defined(ZF_GTK4_X11_SHM)
#include <gdk/x11/gdkx.h>
// After Xlib, which GDK brings in.
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#endif

namespace ZembraFunctions::host::gtk4::detail {

#if defined(GDK_WINDOWING_X11) && defined(ZF_GTK4_X11_SHM)

// A segment the server has attached, and the XImage over it.
class SharedPixels {
 public:
  // Attached() tells whether it worked.
  SharedPixels(GdkDisplay* display, Visual* visual, int depth, int width, int height);
  ~SharedPixels();
  SharedPixels(const SharedPixels&) = delete;
  SharedPixels& operator=(const SharedPixels&) = delete;

  bool Attached() const { return attached_; }
  XImage* Image() const { return image_; }
  unsigned char* Data() const { return reinterpret_cast<unsigned char*>(info_.shmaddr); }

 private:
  GdkDisplay* display_;
  XShmSegmentInfo info_{};  // the image points here
  XImage* image_ = nullptr;
  bool mapped_ = false, attached_ = false;
};

SharedPixels::SharedPixels(GdkDisplay* display, Visual* visual, int depth, int width, int height)
    : display_(static_cast<GdkDisplay*>(g_object_ref(display))) {
  Display* x = gdk_x11_display_get_xdisplay(display);
  image_ = XShmCreateImage(x, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &info_, static_cast<unsigned>(width),
                           static_cast<unsigned>(height));
  // Cairo's ARGB32 rows: 32 bits a pixel, whole words a row.
  if (!image_ || image_->bits_per_pixel != 32 || image_->bytes_per_line % 4 != 0 || image_->bytes_per_line < 4 * width)
    return;
  info_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
  if (info_.shmid < 0) return;
  info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
  mapped_ = info_.shmaddr != reinterpret_cast<char*>(-1);
  if (mapped_) {
    info_.readOnly = True;
    // A server on another machine refuses the segment.
    gdk_x11_display_error_trap_push(display);
    XShmAttach(x, &info_);
    XSync(x, False);
    attached_ = gdk_x11_display_error_trap_pop(display) == 0;
  }
  // Marked for removal now, it goes with its last user.
  shmctl(info_.shmid, IPC_RMID, nullptr);
}

SharedPixels::~SharedPixels() {
  // Every put was waited for, so the server reads the segment no more.
  if (attached_ && !gdk_display_is_closed(display_)) XShmDetach(gdk_x11_display_get_xdisplay(display_), &info_);
  if (mapped_) shmdt(info_.shmaddr);
  if (image_) {
    image_->data = nullptr;
    XDestroyImage(image_);
  }
  g_object_unref(display_);
}

namespace {

class ShmPresenter final : public X11Presenter {
 public:
  ShmPresenter(GtkWidget* view, GdkSurface* surface, Visual* visual, int depth)
      : view_(view),
        surface_(static_cast<GdkSurface*>(g_object_ref(surface))),
        display_(gdk_surface_get_display(surface)),
        visual_(visual),
        depth_(depth),
        render_signal_(g_signal_lookup("render", GDK_TYPE_SURFACE)) {
    Display* x = gdk_x11_display_get_xdisplay(display_);
    gc_ = XCreateGC(x, gdk_x11_surface_get_xid(surface_), 0, nullptr);
    // The render signal's own handler (GTK's) stops its emission: only a hook sees it.
    render_hook_ = g_signal_add_emission_hook(render_signal_, 0, OnRender, this, nullptr);
    clock_ = static_cast<GdkFrameClock*>(g_object_ref(gtk_widget_get_frame_clock(view)));
    after_paint_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(OnAfterPaint), this);
  }

  ~ShmPresenter() override {
    g_signal_handler_disconnect(clock_, after_paint_);
    g_object_unref(clock_);
    g_signal_remove_emission_hook(render_signal_, render_hook_);
    XFreeGC(gdk_x11_display_get_xdisplay(display_), gc_);
    g_object_unref(surface_);
  }

  bool Sharing() const override { return sharing_; }

  SharedMemory Share(int width, int height) override {
    if (!sharing_) return {};
    auto pixels = std::make_shared<SharedPixels>(display_, visual_, depth_, width, height);
    sharing_ = pixels->Attached();
    if (!sharing_) return {};
    unsigned char* data = pixels->Data();
    const int stride = pixels->Image()->bytes_per_line;
    return {std::move(pixels), data, stride};
  }

  bool Put(const std::shared_ptr<Frame>& frame, int scale) override {
    const GdkRectangle place = place_, visible = visible_;
    if (!frame->Shared() || scale != gdk_surface_get_scale_factor(surface_) || !Place()) return false;
    // What is on screen is the frame put last, unless GTK has drawn there since.
    const bool same = shown_ && !painted_over_ && shown_->Width() == frame->Width() && shown_->Height() == frame->Height() &&
                      gdk_rectangle_equal(&place, &place_) && gdk_rectangle_equal(&visible, &visible_);
    std::shared_ptr<Frame> before = std::exchange(shown_, frame);
    PutShown(same ? before.get() : nullptr);
    return true;
  }

  void Forget() override {
    if (!std::exchange(shown_, nullptr)) return;
    // GTK's nodes for the view may not have changed: an expose makes it draw there.
    const int scale = gdk_surface_get_scale_factor(surface_);
    if (visible_.width > 0 && visible_.height > 0)
      XClearArea(gdk_x11_display_get_xdisplay(display_), gdk_x11_surface_get_xid(surface_), visible_.x * scale,
                 visible_.y * scale, static_cast<unsigned>(visible_.width * scale),
                 static_cast<unsigned>(visible_.height * scale), True);
  }

 private:
  // Where the view is in its surface, in logical pixels, and the part of it no ancestor
  // clips; false if something may draw over it, or it is transformed or translucent.
  bool Place() {
    GtkNative* native = gtk_widget_get_native(view_);
    if (!native || gtk_native_get_surface(native) != surface_) return false;
    graphene_matrix_t m;
    if (!gtk_widget_compute_transform(view_, GTK_WIDGET(native), &m) || !graphene_matrix_is_2d(&m)) return false;
    if (graphene_matrix_get_value(&m, 0, 0) != 1 || graphene_matrix_get_value(&m, 1, 1) != 1 ||
        graphene_matrix_get_value(&m, 0, 1) != 0 || graphene_matrix_get_value(&m, 1, 0) != 0)
      return false;
    double nx = 0, ny = 0;
    gtk_native_get_surface_transform(native, &nx, &ny);
    const double x = graphene_matrix_get_value(&m, 3, 0) + nx, y = graphene_matrix_get_value(&m, 3, 1) + ny;
    if (x != std::floor(x) || y != std::floor(y)) return false;
    const int width = gtk_widget_get_width(view_), height = gtk_widget_get_height(view_);
    place_ = {static_cast<int>(x), static_cast<int>(y), width, height};
    visible_ = place_;
    // The surface, and every ancestor that clips its children, bound what shows.
    Clip({0, 0, gdk_surface_get_width(surface_), gdk_surface_get_height(surface_)});
    for (GtkWidget* a = gtk_widget_get_parent(view_); a && a != GTK_WIDGET(native); a = gtk_widget_get_parent(a)) {
      if (GTK_IS_OVERLAY(a) || GTK_IS_FIXED(a) || gtk_widget_get_opacity(a) < 1) return false;
      if (gtk_widget_get_overflow(a) != GTK_OVERFLOW_HIDDEN) continue;
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(a, GTK_WIDGET(native), &bounds)) return false;
      Clip({static_cast<int>(std::ceil(bounds.origin.x + nx)), static_cast<int>(std::ceil(bounds.origin.y + ny)),
            static_cast<int>(std::floor(bounds.size.width)), static_cast<int>(std::floor(bounds.size.height))});
    }
    return gtk_widget_get_opacity(view_) == 1;
  }

  void Clip(const GdkRectangle& bound) {
    if (!gdk_rectangle_intersect(&visible_, &bound, &visible_)) visible_ = {place_.x, place_.y, 0, 0};
  }

  // Puts the frame on show, or only the tiles of it that differ from the one before.
  void PutShown(const Frame* before = nullptr) {
    const int scale = gdk_surface_get_scale_factor(surface_);
    const int x0 = (visible_.x - place_.x) * scale, y0 = (visible_.y - place_.y) * scale;
    const int x1 = std::min(x0 + visible_.width * scale, shown_->Width());
    const int y1 = std::min(y0 + visible_.height * scale, shown_->Height());
    if (x1 <= x0 || y1 <= y0) return;
    cairo_surface_flush(shown_->Surface());
    Display* x = gdk_x11_display_get_xdisplay(display_);
    const Window window = gdk_x11_surface_get_xid(surface_);
    XImage* image = shown_->Shared()->Image();
    auto put = [&](int left, int top, int right, int bottom) {
      XShmPutImage(x, window, gc_, image, left, top, visible_.x * scale + (left - x0), visible_.y * scale + (top - y0),
                   static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), False);
    };
    if (!before || before->history.Empty() || shown_->history.Empty()) {
      put(x0, y0, x1, y1);
    } else {
      // Most of a frame is as it was: the server copies only the runs of tiles where the two
      // paintings differ (tiles: a request for each exact box would cost the server more).
      PaintHistory::Differences(before->history, shown_->history, differences_);
      pixel::TileBoxes(differences_, shown_->Width(), shown_->Height(), tiles_, scratch_, boxes_);
      for (const pixel::Box& b : boxes_) {
        const int left = std::max(b.left, x0), top = std::max(b.top, y0);
        const int right = std::min(b.right, x1), bottom = std::min(b.bottom, y1);
        if (left < right && top < bottom) put(left, top, right, bottom);
      }
    }
    // Once the server has copied the frame, its memory may be painted again.
    XSync(x, False);
  }

  static gboolean OnRender(GSignalInvocationHint*, guint n, const GValue* params, gpointer data) {
    auto* self = static_cast<ShmPresenter*>(data);
    if (n < 2 || g_value_get_object(&params[0]) != self->surface_ || !self->shown_) return TRUE;
    // The region is what the X server asked for; what GTK's renderer finds changed in its
    // widgets comes on top and is not told, so any other drawing may cover the view.
    const auto* region = static_cast<const cairo_region_t*>(g_value_get_boxed(&params[1]));
    const cairo_rectangle_int_t shown{self->visible_.x, self->visible_.y, self->visible_.width, self->visible_.height};
    if (!region || cairo_region_is_empty(region) || cairo_region_contains_rectangle(region, &shown) != CAIRO_REGION_OVERLAP_OUT)
      self->painted_over_ = true;
    return TRUE;
  }

  static void OnAfterPaint(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<ShmPresenter*>(data);
    if (!std::exchange(self->painted_over_, false) || !self->shown_) return;
    // GTK has drawn its background over the frame: put it back, where the view is now.
    if (self->Place())
      self->PutShown();
    else
      self->shown_.reset();
  }

  GtkWidget* view_;
  GdkSurface* surface_;
  GdkDisplay* display_;
  Visual* visual_;
  int depth_;
  GC gc_;
  guint render_signal_;
  gulong render_hook_ = 0;
  GdkFrameClock* clock_;
  gulong after_paint_ = 0;
  bool sharing_ = true;
  bool painted_over_ = false;
  std::shared_ptr<Frame> shown_;  // the frame last put, in shared memory
  std::vector<Rectangle> differences_;  // where the frame differs from the one before, in device pixels
  pixel::Damage tiles_;                 // the tiles they reach
  std::vector<char> scratch_;
  std::vector<pixel::Box> boxes_;
  GdkRectangle place_{}, visible_{};
};

}  // namespace

std::unique_ptr<X11Presenter> X11Presenter::For(GtkWidget* view) {
  GdkDisplay* display = gtk_widget_get_display(view);
  GtkNative* native = gtk_widget_get_native(view);
  if (!GDK_IS_X11_DISPLAY(display) || !native || !gtk_widget_get_frame_clock(view)) return nullptr;
  GskRenderer* renderer = gtk_native_get_renderer(native);
  GdkSurface* surface = gtk_native_get_surface(native);
  if (!renderer || !GSK_IS_CAIRO_RENDERER(renderer) || !surface) return nullptr;
  Display* x = gdk_x11_display_get_xdisplay(display);
  XWindowAttributes window;
  if (!XShmQueryExtension(x) || !XGetWindowAttributes(x, gdk_x11_surface_get_xid(surface), &window)) return nullptr;
  const Visual* v = window.visual;
  const int order = G_BYTE_ORDER == G_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
  if (v->c_class != TrueColor || v->red_mask != 0xff0000 || v->green_mask != 0xff00 || v->blue_mask != 0xff ||
      (window.depth != 24 && window.depth != 32) || ImageByteOrder(x) != order)
    return nullptr;
  return std::make_unique<ShmPresenter>(view, surface, window.visual, window.depth);
}

#else

class SharedPixels {};
std::unique_ptr<X11Presenter> X11Presenter::For(GtkWidget*) { return nullptr; }

#endif

}  // namespace ZembraFunctions::host::gtk4::detail
