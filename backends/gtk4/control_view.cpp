// ZfControlView: painting into frames from the main loop and showing them through GTK or
// straight through the X server, clicks through a GtkGestureClick, the control's menu as a
// GtkPopoverMenu, and the view's own control when no C++ program gave it one.
#include <ZembraFunctions/host/gtk4/control_view.h>

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/event_args.h>
#include "common/buttons.h"
#include "detail/binding.h"

struct _ZfControlView {
  GtkWidget parent_instance;
  ZembraFunctions::host::gtk4::detail::ViewState state;  // built in init, destroyed in finalize
};

G_DEFINE_TYPE(ZfControlView, zf_control_view, GTK_TYPE_WIDGET)

namespace ZembraFunctions::host::gtk4::detail {
namespace {

// The prefix of the menu's actions, inserted on the view for its popover alone.
constexpr const char* kActions = "zembra-menu";
constexpr const char* kItemIndexKey = "zembra-item-index";

template <typename T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

// Whether the view still shows the control, read after a raise once the control is known
// to live. Whoever raises holds a reference on the view.
class StillShown {
 public:
  StillShown(ZfControlView* view, const UserControl& control) : view_(view), control_(&control) {}
  explicit operator bool() const {
    const Binding* b = StateOf(view_).binding;
    return b && b->control == control_;
  }

 private:
  ZfControlView* view_;
  const UserControl* control_;
};

void Paint(ZfControlView* view) {
  ViewState& s = StateOf(view);
  UserControl& control = *s.binding->control;
  const gobject::Hold hold(view);
  if (std::exchange(s.binding->size_changed, false)) {
    Binding* b = s.binding;
    if (!Binding::RaiseFor(control, [&] { b->RaiseSizeChanged(control); }, StillShown(view, control)) || !Drawable(view))
      return;
  }
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
  const int width = control.Width(), height = control.Height();
  if (width == 0 || height == 0) {
    ShowNothing(view);
    return;
  }
  const Color back = control.BackColor();
  // Straight to the X server when it can take the frame as it is.
  X11Presenter* direct = s.presenter && s.presenter->Sharing() && back.A == 255 ? s.presenter.get() : nullptr;
  const std::shared_ptr<Frame> frame = s.frames.Take(width * scale, height * scale, direct);
  bool painted = false;
  {
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(frame->Surface()), cairo_destroy);
    // Logical pixels in, device pixels out; at a scale of 1 the drawing takes the fast paths.
    if (scale != 1) cairo_scale(cr.get(), scale, scale);
    painted = Binding::RaiseFor(
        control,
        [&] {
          // A frame from the pool holds its last painting, on this background or another:
          // only where this one differs is it cleared and repainted.
          CairoGraphics graphics(cr.get(), width, height, back, frame->history);
          PaintEventArgs e(graphics, Rectangle{0, 0, width, height});
          Backend::Paint(control, e);
          graphics.Flush();
        },
        StillShown(view, control));
  }
  // A failed paint shows nothing new, as with the headless loop.
  if (!painted) return;
  if (s.texture) g_object_unref(std::exchange(s.texture, nullptr));
  s.frame = frame;
  s.frame_scale = scale;
  s.back = back;
  // The handler may have unmapped the view, which ends the presenter.
  if (direct && s.presenter && s.presenter->Put(frame, scale)) {
    // Once, so that GTK drops what it showed before and leaves the view to the X server.
    if (!std::exchange(s.presented, true)) gtk_widget_queue_draw(GTK_WIDGET(view));
  } else {
    if (s.presenter) s.presenter->Forget();
    s.presented = false;
    gtk_widget_queue_draw(GTK_WIDGET(view));
  }
}

gboolean PaintSoon(gpointer data) {
  auto* b = static_cast<Binding*>(data);
  b->paint_source = 0;
  // A frame too large for memory throws; it must not unwind through GLib.
  if (b->control && b->view && Drawable(b->view)) Binding::Guarded([&] { Paint(b->view); });
  return G_SOURCE_REMOVE;
}

// Menu texts are plain; the model would read an underscore as a mnemonic mark.
std::string MenuLabel(const std::string& text) {
  std::string label;
  for (char c : text) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

gboolean RaisePickedClick(gpointer data) {
  auto* view = static_cast<ZfControlView*>(data);
  ViewState& s = StateOf(view);
  s.item_source = 0;
  const Binding* b = s.binding;
  // The menu the control has now must still be the one shown, or the index means nothing.
  if (!b || !b->control || b->control->IsDisposed() || !b->menu_source || b->control->ContextMenu() != b->menu_source)
    return G_SOURCE_REMOVE;
  const auto items = b->control->ContextMenu()->MenuItems();
  if (s.picked >= items.size()) return G_SOURCE_REMOVE;
  const gobject::Hold hold(view);
  Binding::Guarded([&] { Backend::Click(*items[s.picked]); });
  // A band count picked reaches every view.
  gobject::ViewCore::SyncBands();
  return G_SOURCE_REMOVE;
}

void OnItemActivate(GSimpleAction* action, GVariant*, gpointer data) {
  auto* view = static_cast<ZfControlView*>(data);
  ViewState& s = StateOf(view);
  if (!s.binding || !s.binding->control) return;
  s.picked = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(action), kItemIndexKey));
  if (s.popover) gtk_popover_popdown(GTK_POPOVER(s.popover));
  // Raised from the main loop, where a handler may destroy the view, its window or the
  // popover without pulling them from under GTK's own click handling.
  if (!s.item_source) s.item_source = g_idle_add_full(G_PRIORITY_DEFAULT, RaisePickedClick, view, nullptr);
}

void PopUp(ZfControlView* view, ContextMenu& source, double x, double y) {
  ViewState& s = StateOf(view);
  UserControl& control = *s.binding->control;
  if (!Binding::RaiseFor(control, [&] { Backend::Popup(source); }, StillShown(view, control)) ||
      control.ContextMenu() != &source)
    return;
  // The handler may have taken the view off the screen.
  if (!gtk_widget_get_mapped(GTK_WIDGET(view))) return;
  CloseMenu(view);

  // One boolean action per item carries its check mark; what Popup left is what shows.
  const Owned<GMenu> model(g_menu_new());
  const Owned<GSimpleActionGroup> actions(g_simple_action_group_new());
  const auto items = source.MenuItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string name = "item-" + std::to_string(i);
    const Owned<GSimpleAction> action(
        g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(items[i]->Checked())));
    g_object_set_data(G_OBJECT(action.get()), kItemIndexKey, GSIZE_TO_POINTER(i));
    // Connected, the handler replaces the default toggle: the control sets its marks itself.
    g_signal_connect_object(action.get(), "activate", G_CALLBACK(OnItemActivate), view, GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(actions.get()), G_ACTION(action.get()));
    g_menu_append(model.get(), MenuLabel(items[i]->Text()).c_str(), (std::string(kActions) + "." + name).c_str());
  }
  gtk_widget_insert_action_group(GTK_WIDGET(view), kActions, G_ACTION_GROUP(actions.get()));

  // One popover for the view's life: GTK lets go of a shown popover only some time after
  // it is hidden, and one unparented before that is never freed.
  if (!s.popover) {
    s.popover = gtk_popover_menu_new_from_model(nullptr);
    gtk_widget_set_parent(s.popover, GTK_WIDGET(view));
    gtk_popover_set_has_arrow(GTK_POPOVER(s.popover), FALSE);
    gtk_popover_set_position(GTK_POPOVER(s.popover), GTK_POS_BOTTOM);
    gtk_widget_set_halign(s.popover, GTK_ALIGN_START);
  }
  gtk_popover_menu_set_menu_model(GTK_POPOVER_MENU(s.popover), G_MENU_MODEL(model.get()));
  const GdkRectangle at{static_cast<int>(x), static_cast<int>(y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(s.popover), &at);
  s.binding->menu_source = &source;
  gtk_popover_popup(GTK_POPOVER(s.popover));
}

void OnReleased(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
  auto* view = static_cast<ZfControlView*>(data);
  ViewState& s = StateOf(view);
  if (!s.binding || !s.binding->control || s.binding->control->IsDisposed()) return;
  // A click ends inside the view; a drag out of it is no click.
  GtkWidget* widget = GTK_WIDGET(view);
  if (x < 0 || y < 0 || x >= gtk_widget_get_width(widget) || y >= gtk_widget_get_height(widget)) return;
  const MouseButtons button = backend::ButtonOfNumber(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)));
  UserControl& control = *s.binding->control;
  const gobject::Hold hold(view);
  if (!Binding::RaiseFor(
          control, [&] { Backend::MouseClick(control, MouseEventArgs{button, 1, static_cast<int>(x), static_cast<int>(y), 0}); },
          StillShown(view, control)))
    return;
  if (button == MouseButtons::Right && control.ContextMenu()) PopUp(view, *control.ContextMenu(), x, y);
}

void OnRepaintNeeded(GObject*, GParamSpec*, gpointer data) {
  if (Binding* b = StateOf(static_cast<ZfControlView*>(data)).binding) b->SchedulePaint();
}

// The Cairo renderer draws a Cairo node's recording straight onto its target; it would
// download a texture first, which GTK 4.8 does through floats, pixel by pixel. Any other
// renderer uploads a texture as it is.
bool DrawsWithCairo(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
  return !renderer || GSK_IS_CAIRO_RENDERER(renderer);
}

void Snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* view = ZF_CONTROL_VIEW(widget);
  ViewState& s = StateOf(view);
  // Nothing, or the X server has the frame.
  if (!s.frame || s.presented) return;
  const auto width = static_cast<float>(gtk_widget_get_width(widget));
  const auto height = static_cast<float>(gtk_widget_get_height(widget));
  const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
  const Frame& image = *s.frame;
  const auto scale = static_cast<float>(s.frame_scale);
  const float frame_width = static_cast<float>(image.Width()) / scale, frame_height = static_cast<float>(image.Height()) / scale;
  // Until the control is painted at a new size, the last frame shows on its background.
  if (frame_width < width || frame_height < height) {
    const GdkRGBA back{s.back.R / 255.0f, s.back.G / 255.0f, s.back.B / 255.0f, s.back.A / 255.0f};
    gtk_snapshot_append_color(snapshot, &back, &bounds);
  }
  const bool clip = frame_width > width || frame_height > height;
  if (clip) gtk_snapshot_push_clip(snapshot, &bounds);
  const graphene_rect_t frame = GRAPHENE_RECT_INIT(0, 0, frame_width, frame_height);
  if (DrawsWithCairo(widget)) {
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &frame);
    if (s.frame_scale != 1) cairo_scale(cr, 1 / scale, 1 / scale);
    // A surface of its own over the frame's pixels: painting the frame's own would make
    // Cairo copy them all once the frame is painted again.
    cairo_surface_flush(image.Surface());
    cairo_surface_t* pixels =
        cairo_image_surface_create_for_data(image.Data(), CAIRO_FORMAT_ARGB32, image.Width(), image.Height(), image.Stride());
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_paint(cr);
    FramePool::Lend(s.frame, cairo_get_target(cr), pixels);
    cairo_surface_destroy(pixels);
    cairo_destroy(cr);
  } else {
    if (!s.texture) s.texture = FramePool::Lend(s.frame);
    gtk_snapshot_append_texture(snapshot, s.texture, &frame);
  }
  if (clip) gtk_snapshot_pop(snapshot);
}

void SizeAllocate(GtkWidget* widget, int width, int height, int) {
  ViewState& s = StateOf(ZF_CONTROL_VIEW(widget));
  if (s.popover) gtk_popover_present(GTK_POPOVER(s.popover));
  Binding* b = s.binding;
  if (!b || !b->control) return;
  UserControl& control = *b->control;
  if (control.Width() != width || control.Height() != height) {
    control.Width(width);
    control.Height(height);
    b->size_changed = true;
  } else if (s.frame) {
    return;  // GTK draws the frame it has
  }
  // A new view of a control that has its size already has nothing to show yet either.
  b->SchedulePaint();
}

void Map(GtkWidget* widget) {
  GTK_WIDGET_CLASS(zf_control_view_parent_class)->map(widget);
  ViewState& s = StateOf(ZF_CONTROL_VIEW(widget));
  // A minimised window keeps its widgets mapped; its surface tells.
  if (GtkNative* native = gtk_widget_get_native(widget)) {
    s.surface = static_cast<GdkSurface*>(g_object_ref(gtk_native_get_surface(native)));
    s.surface_handlers[0] = g_signal_connect(s.surface, "notify::mapped", G_CALLBACK(OnRepaintNeeded), widget);
    if (GDK_IS_TOPLEVEL(s.surface))
      s.surface_handlers[1] = g_signal_connect(s.surface, "notify::state", G_CALLBACK(OnRepaintNeeded), widget);
  }
  s.presenter = X11Presenter::For(widget);
  if (s.binding)
    s.binding->SchedulePaint();
  else
    s.core.ShowOwnControl(gobject::ShowOwnControl<MessageLoop, ControlWidget>);
}

void Unmap(GtkWidget* widget) {
  ViewState& s = StateOf(ZF_CONTROL_VIEW(widget));
  // A view hidden in a window that stays must not leave its last frame there.
  if (s.presenter) s.presenter->Forget();
  s.presenter.reset();
  s.presented = false;
  if (s.surface) {
    for (gulong& handler : s.surface_handlers)
      if (handler) g_signal_handler_disconnect(s.surface, std::exchange(handler, 0));
    g_object_unref(std::exchange(s.surface, nullptr));
  }
  if (s.binding && s.binding->paint_source) g_source_remove(std::exchange(s.binding->paint_source, 0));
  GTK_WIDGET_CLASS(zf_control_view_parent_class)->unmap(widget);
}

void Dispose(GObject* object) {
  auto* view = ZF_CONTROL_VIEW(object);
  ViewState& s = StateOf(view);
  if (Binding* b = std::exchange(s.binding, nullptr)) {
    b->view = nullptr;
    b->DetachControl();
  }
  s.core.Dispose();
  CloseMenu(view);
  // The view holds the popover's only reference (it is hidden by now, with its window).
  if (s.popover) gtk_widget_unparent(std::exchange(s.popover, nullptr));
  gtk_widget_insert_action_group(GTK_WIDGET(view), kActions, nullptr);
  s.presenter.reset();
  if (s.texture) g_object_unref(std::exchange(s.texture, nullptr));
  s.frame.reset();
  s.frames.Clear();
  G_OBJECT_CLASS(zf_control_view_parent_class)->dispose(object);
}

void Finalize(GObject* object) {
  StateOf(ZF_CONTROL_VIEW(object)).~ViewState();
  G_OBJECT_CLASS(zf_control_view_parent_class)->finalize(object);
}

}  // namespace

ViewState& StateOf(ZfControlView* view) { return view->state; }

bool Drawable(ZfControlView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  const ViewState& s = StateOf(view);
  if (!gtk_widget_get_mapped(widget) || gtk_widget_get_width(widget) <= 0 || gtk_widget_get_height(widget) <= 0 ||
      !s.surface || !gdk_surface_get_mapped(s.surface))
    return false;
  // GDK reads a window unmapped by the window manager as minimised, and keeps it mapped.
  return !GDK_IS_TOPLEVEL(s.surface) || !(gdk_toplevel_get_state(GDK_TOPLEVEL(s.surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void ShowNothing(ZfControlView* view) {
  ViewState& s = StateOf(view);
  if (!s.frame) return;
  if (s.presenter) s.presenter->Forget();
  s.presented = false;
  if (s.texture) g_object_unref(std::exchange(s.texture, nullptr));
  s.frame.reset();
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

void CloseMenu(ZfControlView* view) {
  ViewState& s = StateOf(view);
  if (s.item_source) g_source_remove(std::exchange(s.item_source, 0));
  if (s.binding) s.binding->menu_source = nullptr;
  if (s.popover && gtk_widget_get_visible(s.popover)) gtk_popover_popdown(GTK_POPOVER(s.popover));
}

void Binding::SchedulePaint() {
  if (paint_source || !control || !view || !Drawable(view)) return;
  // After GTK's layout and drawing (GDK_PRIORITY_REDRAW) when both are due: the view is
  // then where GTK has just put it, and repaints never hold GTK's own frames back.
  paint_source = g_idle_add_full(GDK_PRIORITY_REDRAW + 10, PaintSoon, this, nullptr);
}

void Binding::RaiseSizeChanged(UserControl& c) { owner->RaiseSizeChanged(c); }

}  // namespace ZembraFunctions::host::gtk4::detail

namespace ZembraFunctions::host::gobject {
ViewCore& CoreOf(gpointer view) { return gtk4::detail::StateOf(ZF_CONTROL_VIEW(view)).core; }
}  // namespace ZembraFunctions::host::gobject

using Rgba = ZembraFunctions::host::gobject::RgbaChannels<GdkRGBA>;

static void zf_control_view_class_init(ZfControlViewClass* klass) {
  namespace d = ZembraFunctions::host::gtk4::detail;
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = d::Dispose;
  object_class->finalize = d::Finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->snapshot = d::Snapshot;
  widget_class->size_allocate = d::SizeAllocate;
  widget_class->map = d::Map;
  widget_class->unmap = d::Unmap;
  gtk_widget_class_set_css_name(widget_class, "zf-control-view");
  static const ZembraFunctions::host::gobject::ColorType colors{GDK_TYPE_RGBA, Rgba::Read, Rgba::Write};
  ZembraFunctions::host::gobject::InstallViewClass(object_class, colors);
}

static void zf_control_view_init(ZfControlView* self) {
  namespace d = ZembraFunctions::host::gtk4::detail;
  new (&self->state) d::ViewState(G_OBJECT(self));
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);  // every button
  g_signal_connect(click, "released", G_CALLBACK(d::OnReleased), self);
  gtk_widget_add_controller(GTK_WIDGET(self), GTK_EVENT_CONTROLLER(click));
  g_signal_connect(self, "notify::scale-factor", G_CALLBACK(d::OnRepaintNeeded), self);
}

/**
 * zf_control_view_new:
 *
 * Returns: a new view
 */
GtkWidget* zf_control_view_new(void) { return GTK_WIDGET(g_object_new(ZF_TYPE_CONTROL_VIEW, nullptr)); }

/**
 * zf_control_view_get_fore_color:
 * @view: the view
 * @color: (out caller-allocates): the foreground
 */
void zf_control_view_get_fore_color(ZfControlView* view, GdkRGBA* color) { Rgba::Get(view, true, color); }

/**
 * zf_control_view_set_fore_color:
 * @view: the view
 * @color: the foreground, each channel from 0 to 1
 */
void zf_control_view_set_fore_color(ZfControlView* view, const GdkRGBA* color) { Rgba::Set(view, true, color); }

/**
 * zf_control_view_get_back_color:
 * @view: the view
 * @color: (out caller-allocates): the background
 */
void zf_control_view_get_back_color(ZfControlView* view, GdkRGBA* color) { Rgba::Get(view, false, color); }

/**
 * zf_control_view_set_back_color:
 * @view: the view
 * @color: the background, each channel from 0 to 1
 */
void zf_control_view_set_back_color(ZfControlView* view, const GdkRGBA* color) { Rgba::Set(view, false, color); }
