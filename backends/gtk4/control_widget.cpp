// The handle that shows a control in a view, and the binding between the two.
#include <stdexcept>

#include "detail/binding.h"
#include <ZembraFunctions/host/gtk4/gtk4.h>

namespace ZembraFunctions::host::gtk4 {
namespace detail {

Binding::Binding(MessageLoop& l, ControlWidget& o, UserControl& c, ZfControlView* v)
    : loop(&l), owner(&o), control(&c), view(v) {
  loop->d_->bindings.Add(*control, *this);
  StateOf(view).binding = this;
  StateOf(view).core.Shows(control);
  SchedulePaint();
}

Binding::~Binding() {
  DetachControl();
  if (!view) return;
  StateOf(view).binding = nullptr;
  // A view no parent ever took has no owner but us.
  if (g_object_is_floating(view)) g_object_unref(g_object_ref_sink(view));
  view = nullptr;
}

void Binding::DetachControl() {
  if (paint_source) g_source_remove(std::exchange(paint_source, 0));
  if (!control) return;
  if (loop) loop->d_->bindings.Remove(*control);
  control = nullptr;
  if (view) {
    CloseMenu(view);
    ShowNothing(view);
    StateOf(view).core.Shows(nullptr);
  }
}

}  // namespace detail

ControlWidget::ControlWidget(UserControl& control, ZfControlView* view) {
  MessageLoop& loop = backend::LoopToShow<MessageLoop>(control, "GTK 4");
  if (loop.d_->bindings.Has(control)) throw std::logic_error("the control already has a widget");
  if (!view) view = ZF_CONTROL_VIEW(zf_control_view_new());
  // A control of the program's own replaces the one the view made for itself, for good.
  if (!detail::StateOf(view).core.IsOwn(control)) detail::StateOf(view).core.Claim();
  if (detail::StateOf(view).binding) throw std::logic_error("the view already shows a control");
  binding_ = std::make_unique<detail::Binding>(loop, *this, control, view);
}

ControlWidget::~ControlWidget() = default;

GtkWidget* ControlWidget::Widget() const { return binding_->view ? GTK_WIDGET(binding_->view) : nullptr; }

GtkWidget* ControlWidget::OpenMenu() const {
  if (!binding_->view || !binding_->control) return nullptr;
  GtkWidget* popover = detail::StateOf(binding_->view).popover;
  return popover && gtk_widget_get_visible(popover) ? popover : nullptr;
}

}  // namespace ZembraFunctions::host::gtk4
