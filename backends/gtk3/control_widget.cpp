// The GTK3 backend's widget: the binding with its draw, size, click and menu handlers, and
// the handle that owns it.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/event_args.h>

#include "common/buttons.h"
#include "common/gobject/hold.h"
#include "common/gobject/view_core.h"
#include "detail/binding.h"

namespace ZembraFunctions::host::gtk3 {
namespace detail {
namespace {

constexpr const char* kItemIndexKey = "zembra-item-index";

using gobject::Hold;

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

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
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
  const std::shared_ptr<Frame> frame = b->frames.Next(widget);
  if (!frame) {
    // No frame could be made: painted straight onto GTK's context, in logical pixels with
    // the screen's scale as device scale, so the control draws at device resolution
    // without knowing it.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, back.R / 255.0, back.G / 255.0, back.B / 255.0, back.A / 255.0);
    cairo_paint(cr);
    cairo_restore(cr);
    CairoGraphics graphics(cr, width, height);
    PaintEventArgs e(graphics, Rectangle{0, 0, width, height});
    b->Raise([&] { Backend::Paint(control, e); });  // the last use of b and control
    return TRUE;
  }
  // A handler may end the control, or the binding too; while the binding lives, it keeps
  // what is on screen in step.
  const backend::Lifeline::Watch binding(b->life);
  {
    // The frame has the screen's scale as device scale, so the control draws in logical
    // pixels at device resolution without knowing it. The frame keeps its last painting:
    // only where this one differs is it cleared and repainted.
    const std::unique_ptr<cairo_t, ContextDeleter> frame_cr(cairo_create(frame->surface));
    CairoGraphics graphics(frame_cr.get(), width, height, back, frame->history);
    PaintEventArgs e(graphics, Rectangle{0, 0, width, height});
    b->Raise([&] { Backend::Paint(control, e); });  // the last use of control
  }
  // What was painted is shown even if a handler ended the control, as drawing straight
  // onto the context would have shown it; a widget that lost its window shows nothing.
  if (!gtk_widget_get_realized(widget)) return TRUE;
  cairo_save(cr);
  if (!binding || !b->presenter || b->presenter->ClipToChanges(cr, *frame, b->frames.Shown(), b->frames.Scale())) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, frame->surface, 0, 0);
    cairo_paint(cr);
  }
  cairo_restore(cr);
  if (binding && b->presenter && b->frames.IsNext(frame)) {
    b->frames.Turn();
    b->presenter->Shown();
  }
  return TRUE;
}

void OnRealize(GtkWidget* widget, gpointer data) { static_cast<Binding*>(data)->presenter = Presenter::For(widget); }

void OnUnrealize(GtkWidget*, gpointer data) { static_cast<Binding*>(data)->StopPresenting(); }

void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  if (!b->control) return;
  UserControl& control = *b->control;
  if (control.Width() == allocation->width && control.Height() == allocation->height) return;
  const DrawHold hold(widget);
  control.Width(allocation->width);
  control.Height(allocation->height);
  b->Raise([&] { b->RaiseSizeChanged(control); });  // the last use of b and control
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  // A double click also sends GDK_2BUTTON_PRESS after its second press; that one is no new click.
  if (event->type == GDK_BUTTON_PRESS && event->button < 32) b->pressed |= 1u << event->button;
  return TRUE;
}

gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  if (!b->control || event->button >= 32 || !(b->pressed & (1u << event->button))) return TRUE;
  b->pressed &= ~(1u << event->button);
  const Hold hold(widget);
  // A click ends inside the widget; a drag out of it is no click.
  const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
  if (x < 0 || y < 0 || x >= gtk_widget_get_allocated_width(widget) || y >= gtk_widget_get_allocated_height(widget))
    return TRUE;
  const MouseButtons button = backend::ButtonOfNumber(event->button);
  UserControl& control = *b->control;
  if (!b->Raise([&] { Backend::MouseClick(control, MouseEventArgs{button, 1, x, y, 0}); })) return TRUE;
  if (button == MouseButtons::Right && control.ContextMenu())
    b->PopUp(*control.ContextMenu(), reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

void OnItemActivate(GtkMenuItem* item, gpointer data) {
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

void OnDestroy(GtkWidget* widget, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  b->DetachControl();
  b->ReleaseWidget();
  if (b->holds_widget) g_object_unref(widget);
}

}  // namespace

Binding::Binding(MessageLoop& l, ControlWidget& o, UserControl& c, ZfControlView* view)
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
  loop->d_->bindings.Add(*control, *this);
  gobject::CoreOf(widget).Shows(control);
  // A view given after it was realized and allocated: what those would have done.
  if (gtk_widget_get_realized(widget)) OnRealize(widget, this);
  gtk_widget_queue_resize(widget);
}

Binding::~Binding() {
  DetachControl();
  if (GtkWidget* w = widget) {
    ReleaseWidget();
    if (made_widget) gtk_widget_destroy(w);
    if (holds_widget) g_object_unref(w);
  }
}

void Binding::DetachControl() {
  CloseMenu();
  StopPresenting();
  if (!control) return;
  if (loop) loop->d_->bindings.Remove(*control);
  control = nullptr;
  if (widget) {
    for (gulong id : handlers) g_signal_handler_disconnect(widget, id);
    gtk_widget_queue_draw(widget);
    gobject::CoreOf(widget).Shows(nullptr);
  }
  handlers.clear();
}

void Binding::ReleaseWidget() {
  if (destroy_handler) g_signal_handler_disconnect(widget, destroy_handler);
  destroy_handler = 0;
  widget = nullptr;
}

void Binding::StopPresenting() {
  presenter.reset();
  frames.Drop();
}

void Binding::QueueRepaint() {
  // Queueing nothing for an unmapped widget keeps a hidden view from costing anything;
  // GTK draws it anyway once it is mapped again.
  if (!widget || !gtk_widget_get_mapped(widget)) return;
  if (presenter)
    presenter->QueueRepaint();
  else
    gtk_widget_queue_draw(widget);
}

void Binding::CloseMenu() {
  if (!menu) return;
  GtkWidget* m = menu;
  menu = nullptr;
  menu_source = nullptr;
  gtk_widget_destroy(m);
  g_object_unref(m);
}

void Binding::PopUp(ContextMenu& source, GdkEvent* trigger) {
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

}  // namespace detail

ControlWidget::ControlWidget(UserControl& control) : ControlWidget(control, nullptr) {}

ControlWidget::ControlWidget(UserControl& control, ZfControlView* view) {
  MessageLoop& loop = backend::LoopToShow<MessageLoop>(control, "GTK");
  if (loop.d_->bindings.Has(control)) throw std::logic_error("the control already has a widget");
  if (view) {
    gobject::ViewCore& core = gobject::CoreOf(view);
    // A control of the program's own replaces the one the view made for itself, for good.
    if (!core.IsOwn(control)) core.Claim();
    if (core.ShowsControl()) throw std::logic_error("the view already shows a control");
  }
  binding_ = std::make_unique<detail::Binding>(loop, *this, control, view);
  if (!view) gobject::CoreOf(binding_->widget).Claim();
}

ControlWidget::~ControlWidget() = default;

GtkWidget* ControlWidget::Widget() const { return binding_->widget; }

GtkWidget* ControlWidget::OpenMenu() const {
  GtkWidget* menu = binding_->menu;
  return menu && gtk_widget_get_visible(menu) ? menu : nullptr;
}

}  // namespace ZembraFunctions::host::gtk3
