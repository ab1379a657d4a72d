// The GTK3 backend: GLib timers, the widget binding with its draw, click and menu handlers.
#include <ZembraFunctions/host/gtk3/gtk3.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/context_menu.h>
#include <ZembraFunctions/host/event_args.h>
#include "common/damage.h"
#include "common/gdk_buttons.h"
#include "common/gobject/view_core.h"

namespace ZembraFunctions::host::gtk3 {
namespace {

constexpr const char* kItemIndexKey = "zembra-item-index";
constexpr const char* kBindingKey = "zembra-binding";

// Our reference on a GObject for the length of a callback: a handler may destroy the widget
// (or the window holding it) that GTK is emitting on, and the emission must still end on a
// live object.
class Hold {
 public:
  explicit Hold(gpointer object) : object_(g_object_ref(object)) {}
  ~Hold() { g_object_unref(object_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  gpointer object_;
};

// Hold for a draw or an allocation, after whose handlers GTK still uses the widget (with a
// window of its own, the widget is the one GTK delivers the expose to): if a handler
// unrealized it (destroyed it, say), the reference is dropped only once the main loop is
// next idle.
class DrawHold {
 public:
  explicit DrawHold(GtkWidget* widget) : widget_(widget) { g_object_ref(widget_); }
  ~DrawHold() {
    if (gtk_widget_get_realized(widget_)) {
      g_object_unref(widget_);
      return;
    }
    g_idle_add(
        [](gpointer widget) -> gboolean {
          g_object_unref(widget);
          return G_SOURCE_REMOVE;
        },
        widget_);
  }
  DrawHold(const DrawHold&) = delete;
  DrawHold& operator=(const DrawHold&) = delete;

 private:
  GtkWidget* widget_;
};

struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// A string store fills pixels without reading them first, faster than Cairo's fill on a
// large window.
void Fill(void* words, std::size_t count, std::uint32_t word) {
#if defined(__x86_64__)
  asm volatile("rep stosl" : "+D"(words), "+c"(count) : "a"(word) : "memory");
#else
  std::fill_n(static_cast<std::uint32_t*>(words), count, word);
#endif
}

std::uint32_t OpaqueWord(Color back) {
  return 0xff000000u | std::uint32_t{back.R} << 16 | std::uint32_t{back.G} << 8 | back.B;
}

// Clears a frame the server may still be reading from (cairo_surface_flush waits for it).
void ClearFrame(cairo_surface_t* frame, Color back) {
  cairo_surface_flush(frame);
  unsigned char* data = cairo_image_surface_get_data(frame);
  if (back.A == 255 && data) {
    Fill(data,
         static_cast<std::size_t>(cairo_image_surface_get_stride(frame) / 4) *
             static_cast<std::size_t>(cairo_image_surface_get_height(frame)),
         OpaqueWord(back));
    cairo_surface_mark_dirty(frame);
    return;
  }
  const std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(frame));
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr.get(), back.R / 255.0, back.G / 255.0, back.B / 255.0, back.A / 255.0);
  cairo_paint(cr.get());
}

}  // namespace

// Ties one control to one widget. Every pointer is cleared when its object goes, and every
// GTK callback checks them, so neither side ever reaches the other after that. A handler
// may end the control, the widget, the window or this binding itself (its ControlWidget):
// every raise goes through Raise, which says whether anything is left to touch.
struct MessageLoop::Binding {
  MessageLoop* loop;
  ControlWidget* owner;
  UserControl* control;
  GtkWidget* widget;                     // a ZfControlView, until it is destroyed
  bool made_widget;                      // we made it, so we destroy it when we go
  bool holds_widget;                     // we hold a reference on it (not on a view's own control's)
  GtkWidget* menu = nullptr;             // the last menu popped up, our reference
  const ContextMenu* menu_source = nullptr;
  std::vector<gulong> handlers;          // the widget's signals that reach the control
  gulong destroy_handler = 0;
  unsigned pressed = 0;                  // buttons pressed inside and not yet released
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // false once the binding is destroyed
  // What the control is painted into, kept from paint to paint: an ARGB32 image at device
  // resolution, in memory the X server shares where it can, so the drawing fast paths apply
  // and a finished frame reaches the server in few requests; with the tiles its painting
  // touched, outside which it holds the background. Two where frames go to the window
  // directly, painted in turns: the X server may still be reading the one put last, and
  // Cairo would wait for it before the next painting (a round trip each frame).
  struct PaintFrame {
    cairo_surface_t* surface;  // our reference
    pixel::Damage damage;      // what its last painting touched; none yet: not comparable
    explicit PaintFrame(cairo_surface_t* s) : surface(s) {}
    ~PaintFrame() { cairo_surface_destroy(surface); }
    PaintFrame(const PaintFrame&) = delete;
    PaintFrame& operator=(const PaintFrame&) = delete;
  };
  // The frame painted next; the other one, once there is one, is what the window shows
  // (together with `lost`).
  std::shared_ptr<PaintFrame> frames[2];
  int next = 0;
  int frame_width = 0, frame_height = 0, frame_scale = 0;  // in logical pixels
  // On X11, with the widget's own X window drawn without GTK's double buffer, a frame goes
  // to the window as the tiles that this painting or the one before touched (elsewhere both
  // are the background), together with what the window lost meanwhile: whatever was
  // invalidated other than by our own repaints (exposes, GTK's own redraws), which GDK
  // reports to the window's invalidate handler. Comparing pixels as well would send less
  // but cost the player more than it saves the server.
  bool direct = false;
  bool own_invalidation = false;          // inside our own queue_draw
  cairo_region_t* lost = nullptr;         // logical pixels; ours while direct
  // Kept from paint to paint, so steady repaints allocate nothing here.
  pixel::Damage changed;                       // what this painting or the one on screen touched
  std::vector<char> scratch;                   // for the damage's boxes
  std::vector<pixel::Box> boxes;
  std::vector<cairo_rectangle_int_t> rectangles;

  // A view that shows its own control holds the binding, which must then not hold it.
  Binding(MessageLoop& l, ControlWidget& o, UserControl& c, ZfControlView* view)
      : loop(&l),
        owner(&o),
        control(&c),
        widget(view ? GTK_WIDGET(view) : zf_control_view_new()),
        made_widget(!view),
        holds_widget(!view || !gobject::CoreOf(view).IsOwn(c)) {
    if (holds_widget) g_object_ref_sink(widget);
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    handlers = {
        g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), this),
        g_signal_connect(widget, "size-allocate", G_CALLBACK(OnSizeAllocate), this),
        g_signal_connect(widget, "button-press-event", G_CALLBACK(OnButtonPress), this),
        g_signal_connect(widget, "button-release-event", G_CALLBACK(OnButtonRelease), this),
        g_signal_connect(widget, "realize", G_CALLBACK(OnRealize), this),
        g_signal_connect(widget, "unrealize", G_CALLBACK(OnUnrealize), this),
    };
    destroy_handler = g_signal_connect(widget, "destroy", G_CALLBACK(OnDestroy), this);
    loop->bindings_[control] = this;
    gobject::CoreOf(widget).Shows(control);
    // A view given after it was realized and allocated: what those would have done.
    if (gtk_widget_get_realized(widget)) OnRealize(widget, this);
    gtk_widget_queue_resize(widget);
  }

  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  ~Binding() {
    *alive = false;
    DetachControl();
    if (GtkWidget* w = widget) {
      ReleaseWidget();
      if (made_widget) gtk_widget_destroy(w);
      if (holds_widget) g_object_unref(w);
    }
  }

  // The control goes, or the widget does: the control is no longer painted nor told anything.
  void DetachControl() {
    CloseMenu();
    StopDrawingDirectly();
    DropFrame();
    if (!control) return;
    if (loop) loop->bindings_.erase(control);
    control = nullptr;
    if (widget) {
      for (gulong id : handlers) g_signal_handler_disconnect(widget, id);
      gtk_widget_queue_draw(widget);
      gobject::CoreOf(widget).Shows(nullptr);
    }
    handlers.clear();
  }

  // Drops our hold on the widget without destroying it; the caller unrefs the returned pointer.
  void ReleaseWidget() {
    if (destroy_handler) g_signal_handler_disconnect(widget, destroy_handler);
    destroy_handler = 0;
    widget = nullptr;
  }

  void DropFrame() {
    for (auto& f : frames) f.reset();
    next = 0;
    frame_width = frame_height = frame_scale = 0;
  }

  // The frame for the widget's size and scale now, made anew when either changed; null if
  // none can be made (the control is then painted straight onto GTK's context).
  std::shared_ptr<PaintFrame> Frame(GtkWidget* w) {
    const int width = std::max(gtk_widget_get_allocated_width(w), 1);
    const int height = std::max(gtk_widget_get_allocated_height(w), 1);
    const int scale = gtk_widget_get_scale_factor(w);
    if (width != frame_width || height != frame_height || scale != frame_scale) DropFrame();
    if (frames[next]) return frames[next];
    GdkWindow* window = gtk_widget_get_window(w);
    if (!window) return nullptr;
    // The size is in device pixels; the scale becomes the surface's device scale.
    cairo_surface_t* made =
        gdk_window_create_similar_image_surface(window, CAIRO_FORMAT_ARGB32, width * scale, height * scale, scale);
    if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(made);
      return nullptr;
    }
    frames[next] = std::make_shared<PaintFrame>(made);
    frame_width = width;
    frame_height = height;
    frame_scale = scale;
    return frames[next];
  }

  // Brings a frame back to the background: only the tiles its last painting touched when
  // it was cleared to this colour before, otherwise all of it.
  void Clear(PaintFrame& f, Color back) {
    const int width = cairo_image_surface_get_width(f.surface), height = cairo_image_surface_get_height(f.surface);
    unsigned char* data = cairo_image_surface_get_data(f.surface);
    const bool same = f.damage.Width() == width && f.damage.Height() == height && f.damage.Back() == back;
    if (!same || back.A != 255 || !data) {
      ClearFrame(f.surface, back);
    } else {
      cairo_surface_flush(f.surface);
      const int stride = cairo_image_surface_get_stride(f.surface);
      const std::uint32_t word = OpaqueWord(back);
      pixel::TouchedBoxes(f.damage, scratch, boxes);
      for (const pixel::Box& box : boxes)
        for (int y = box.top; y < box.bottom; ++y)
          Fill(data + static_cast<std::ptrdiff_t>(y) * stride + 4 * box.left,
               static_cast<std::size_t>(box.right - box.left), word);
      cairo_surface_mark_dirty(f.surface);
    }
    f.damage.Reset(width, height, back);
  }

  // Clips GTK's context to what must reach the window: the tiles this painting or the one
  // before touched, and whatever the window lost. False when nothing must. All of the
  // frame goes when the window does not hold the painting before.
  bool ClipToChanges(cairo_t* cr, const PaintFrame& now) {
    const PaintFrame* shown = frames[1 - next].get();
    if (!direct || !shown || shown == &now || !now.damage.Comparable(shown->damage)) return true;
    const int scale = std::max(frame_scale, 1);
    changed = shown->damage;
    changed.Add(now.damage);
    pixel::TouchedBoxes(changed, scratch, boxes);
    rectangles.clear();
    for (const pixel::Box& box : boxes) {
      // Device pixels to logical ones, rounded outwards.
      rectangles.push_back({box.left / scale, box.top / scale, (box.right + scale - 1) / scale - box.left / scale,
                            (box.bottom + scale - 1) / scale - box.top / scale});
    }
    const std::unique_ptr<cairo_region_t, decltype(&cairo_region_destroy)> region(
        cairo_region_create_rectangles(rectangles.data(), static_cast<int>(rectangles.size())), cairo_region_destroy);
    cairo_region_union(region.get(), lost);
    if (cairo_region_is_empty(region.get())) return false;
    gdk_cairo_region(cr, region.get());
    cairo_clip(cr);
    return true;
  }

  // GDK reports every invalidation of the window here, ours and the others.
  static void OnInvalidate(GdkWindow* window, cairo_region_t* region) {
    auto* b = static_cast<Binding*>(g_object_get_data(G_OBJECT(window), kBindingKey));
    if (b && b->lost && !b->own_invalidation) cairo_region_union(b->lost, region);
  }

  // Our own repaint of the whole widget; what it invalidates is not lost.
  void QueueRepaint() {
    own_invalidation = true;
    gtk_widget_queue_draw(widget);
    own_invalidation = false;
  }

  // Frames go to the window directly from now on, or (undo) no more.
  void DrawDirectly(GdkWindow* window) {
    g_object_set_data(G_OBJECT(window), kBindingKey, this);
    gdk_window_set_invalidate_handler(window, OnInvalidate);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(widget, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    lost = cairo_region_create();
    direct = true;
  }
  void StopDrawingDirectly() {
    if (!direct) return;
    direct = false;
    if (GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr) {
      gdk_window_set_invalidate_handler(window, nullptr);
      g_object_set_data(G_OBJECT(window), kBindingKey, nullptr);
    }
    if (widget) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_widget_set_double_buffered(widget, TRUE);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    cairo_region_destroy(std::exchange(lost, nullptr));
    DropFrame();
  }

  void CloseMenu() {
    if (!menu) return;
    GtkWidget* m = menu;
    menu = nullptr;
    menu_source = nullptr;
    gtk_widget_destroy(m);
    g_object_unref(m);
  }

  // Raises an event of the bound control, handing what its handlers throw to the loop.
  // True if no handler threw and the binding and its control are still there; after false,
  // not even `this` may be touched.
  template <typename F>
  bool Raise(F&& raise) {
    const std::shared_ptr<bool> bound = alive;
    const ControlWatch watch(*control);
    try {
      raise();
    } catch (...) {
      FailCurrent(std::current_exception());
      return false;
    }
    return *bound && watch && control;
  }

  // The loop is looked up afresh: the handler that threw may have ended whatever held it.
  static void FailCurrent(std::exception_ptr error) {
    if (auto* loop = dynamic_cast<MessageLoop*>(host::MessageLoop::Current())) loop->Fail(std::move(error));
  }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (!b->control || b->control->IsDisposed()) return FALSE;
    // The widget's own X window is painted when it is exposed; the toplevel's paint, which
    // passes through the widget too, would only paint it twice.
    if (!gtk_cairo_should_draw_window(cr, gtk_widget_get_window(widget))) return FALSE;
    const DrawHold hold(widget);
    UserControl& control = *b->control;
    const Color back = control.BackColor();
    const int width = control.Width(), height = control.Height();
    // Our own reference: a handler may end the binding, and the frame with it.
    const std::shared_ptr<PaintFrame> frame = b->Frame(widget);
    if (!frame) {
      cairo_save(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgba(cr, back.R / 255.0, back.G / 255.0, back.B / 255.0, back.A / 255.0);
      cairo_paint(cr);
      cairo_restore(cr);
      // The context is in logical pixels with the screen's scale as device scale, so the
      // control draws at device resolution without knowing it.
      CairoGraphics graphics(cr, width, height);
      PaintEventArgs e(graphics, Rectangle{0, 0, width, height});
      b->Raise([&] { Backend::Paint(control, e); });  // the last use of b and control
      return TRUE;
    }
    b->Clear(*frame, back);
    // A handler may end the control, or the binding too; while the binding lives, it keeps
    // what is on screen in step.
    const std::shared_ptr<bool> binding = b->alive;
    {
      // The frame has the screen's scale as device scale, so the control draws in logical
      // pixels at device resolution without knowing it.
      const std::unique_ptr<cairo_t, ContextDeleter> frame_cr(cairo_create(frame->surface));
      CairoGraphics graphics(frame_cr.get(), width, height);
      graphics.Cleared();  // Clear left the whole frame the background
      pixel::DamageGraphics tracked(graphics, frame->damage, std::max(b->frame_scale, 1));
      PaintEventArgs e(tracked, Rectangle{0, 0, width, height});
      b->Raise([&] { Backend::Paint(control, e); });  // the last use of control
    }
    // What was painted is shown even if a handler ended the control, as drawing straight
    // onto the context would have shown it; a widget that lost its window shows nothing.
    if (!gtk_widget_get_realized(widget)) return TRUE;
    cairo_save(cr);
    if (!*binding || b->ClipToChanges(cr, *frame)) {
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(cr, frame->surface, 0, 0);
      cairo_paint(cr);
    }
    cairo_restore(cr);
    if (*binding && b->direct && b->frames[b->next] == frame) {
      b->next = 1 - b->next;
      cairo_region_subtract(b->lost, b->lost);
    }
    return TRUE;
  }

  // On X11 the widget gets an X window of its own, so a frame goes straight into it and
  // the toplevel does not repaint its background under the widget each time.
  // X11 is told by the display's type name, which keeps Xlib's macros out of this file.
  static void OnRealize(GtkWidget* widget, gpointer data) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window && std::string_view(G_OBJECT_TYPE_NAME(gdk_window_get_display(window))) == "GdkX11Display" &&
        gdk_window_ensure_native(window))
      static_cast<Binding*>(data)->DrawDirectly(window);
  }

  // A frame in shared memory belongs to the display connection of the window it was made for.
  static void OnUnrealize(GtkWidget*, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    b->StopDrawingDirectly();
    b->DropFrame();
  }

  static void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (!b->control) return;
    UserControl& control = *b->control;
    if (control.Width() == allocation->width && control.Height() == allocation->height) return;
    const DrawHold hold(widget);
    control.Width(allocation->width);
    control.Height(allocation->height);
    b->Raise([&] { b->owner->RaiseSizeChanged(control); });  // the last use of b and control
  }

  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    // A double click also sends GDK_2BUTTON_PRESS after its second press; that one is no new click.
    if (event->type == GDK_BUTTON_PRESS && event->button < 32) b->pressed |= 1u << event->button;
    return TRUE;
  }

  static gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    if (!b->control || event->button >= 32 || !(b->pressed & (1u << event->button))) return TRUE;
    b->pressed &= ~(1u << event->button);
    const Hold hold(widget);
    // A click ends inside the widget; a drag out of it is no click.
    const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
    if (x < 0 || y < 0 || x >= gtk_widget_get_allocated_width(widget) || y >= gtk_widget_get_allocated_height(widget))
      return TRUE;
    const MouseButtons button = GdkButton(event->button);
    UserControl& control = *b->control;
    if (!b->Raise([&] { Backend::MouseClick(control, MouseEventArgs{button, 1, x, y, 0}); })) return TRUE;
    if (button == MouseButtons::Right && control.ContextMenu())
      b->PopUp(*control.ContextMenu(), reinterpret_cast<GdkEvent*>(event));
    return TRUE;
  }

  void PopUp(ContextMenu& source, GdkEvent* trigger) {
    // Popup may end the control, and the menu with it, or give the control another menu.
    if (!Raise([&] { Backend::Popup(source); }) || control->ContextMenu() != &source) return;
    CloseMenu();
    menu = g_object_ref_sink(gtk_menu_new());
    menu_source = &source;
    const auto items = source.MenuItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
      GtkWidget* item = gtk_check_menu_item_new_with_label(items[i]->Text().c_str());
      // Setting the mark emits "activate", so it comes before the handler.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), items[i]->Checked());
      g_object_set_data(G_OBJECT(item), kItemIndexKey, GSIZE_TO_POINTER(i));
      g_signal_connect(item, "activate", G_CALLBACK(OnItemActivate), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_menu_attach_to_widget(GTK_MENU(menu), widget, nullptr);
    gtk_widget_show_all(menu);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  }

  static void OnItemActivate(GtkMenuItem* item, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    // The menu the control has now must still be the one shown, or the index means nothing.
    if (!b->control || b->control->IsDisposed() || b->control->ContextMenu() != b->menu_source) return;
    const Hold hold(item);
    const auto items = b->control->ContextMenu()->MenuItems();
    const std::size_t index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), kItemIndexKey));
    // Click may end the item, the menu, the control, the widget and this binding: the last use of b.
    if (index < items.size()) b->Raise([&] { Backend::Click(*items[index]); });
    // A band count picked reaches every view.
    gobject::ViewCore::SyncBands();
  }

  static void OnDestroy(GtkWidget* widget, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    b->DetachControl();
    b->ReleaseWidget();
    if (b->holds_widget) g_object_unref(widget);
  }
};

MessageLoop::MessageLoop() {
  if (!gdk_display_get_default()) throw std::runtime_error("GTK is not initialised or has no display");
}

MessageLoop::~MessageLoop() {
  while (!bindings_.empty()) {
    Binding* b = bindings_.begin()->second;
    b->DetachControl();
    b->loop = nullptr;
  }
  for (const auto& [timer, source] : timers_) g_source_remove(source);
}

void MessageLoop::Run() {
  ++running_;
  gtk_main();
  --running_;
  RethrowPending();
}

void MessageLoop::Quit() {
  if (running_) gtk_main_quit();
}

bool MessageLoop::Iterate(bool may_block) {
  const bool dispatched = g_main_context_iteration(nullptr, may_block);
  RethrowPending();
  return dispatched;
}

void MessageLoop::Fail(std::exception_ptr error) {
  if (!pending_) pending_ = std::move(error);
  Quit();
}

void MessageLoop::RethrowPending() {
  if (std::exception_ptr error = std::exchange(pending_, nullptr)) std::rethrow_exception(error);
}

void MessageLoop::Invalidate(UserControl& control) {
  auto it = bindings_.find(&control);
  if (it == bindings_.end() || !it->second->widget) return;
  // Queueing nothing for an unmapped widget keeps a hidden view from costing anything;
  // GTK draws it anyway once it is mapped again.
  if (gtk_widget_get_mapped(it->second->widget)) it->second->QueueRepaint();
}

void MessageLoop::Forget(UserControl& control) {
  auto it = bindings_.find(&control);
  if (it != bindings_.end()) it->second->DetachControl();
}

void MessageLoop::StartTimer(Timer& timer) {
  StopTimer(timer);
  auto tick = [](gpointer data) -> gboolean {
    try {
      Backend::Tick(*static_cast<Timer*>(data));
    } catch (...) {
      Binding::FailCurrent(std::current_exception());
    }
    // The timer is not touched again: a handler that stopped, restarted or destroyed it (or
    // its owner) has removed this source already, and GLib then drops it whatever we return.
    return G_SOURCE_CONTINUE;
  };
  timers_[&timer] = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timer.Interval()), tick, &timer, nullptr);
}

void MessageLoop::StopTimer(Timer& timer) {
  auto it = timers_.find(&timer);
  if (it == timers_.end()) return;
  g_source_remove(it->second);
  timers_.erase(it);
}

ControlWidget::ControlWidget(UserControl& control) : ControlWidget(control, nullptr) {}

ControlWidget::ControlWidget(UserControl& control, ZfControlView* view) {
  auto* loop = dynamic_cast<MessageLoop*>(host::MessageLoop::Current());
  if (!loop) throw std::logic_error("a ControlWidget needs the GTK message loop");
  if (control.IsDisposed()) throw std::logic_error("a disposed control cannot be shown");
  if (loop->bindings_.contains(&control)) throw std::logic_error("the control already has a widget");
  if (view) {
    gobject::ViewCore& core = gobject::CoreOf(view);
    // A control of the program's own replaces the one the view made for itself, for good.
    if (!core.IsOwn(control)) core.Claim();
    if (core.ShowsControl()) throw std::logic_error("the view already shows a control");
  }
  binding_ = std::make_unique<MessageLoop::Binding>(*loop, *this, control, view);
  if (!view) gobject::CoreOf(binding_->widget).Claim();
}

ControlWidget::~ControlWidget() = default;

GtkWidget* ControlWidget::Widget() const { return binding_->widget; }

GtkWidget* ControlWidget::OpenMenu() const {
  GtkWidget* menu = binding_->menu;
  return menu && gtk_widget_get_visible(menu) ? menu : nullptr;
}

}  // namespace ZembraFunctions::host::gtk3
