// The loop's binding of a control to a view that is not a ControlWidget.
#include "detail/control_view.h"

#include "common/bindings.h"
#include "detail/binding.h"

namespace ZembraFunctions::host::qt::detail {

ControlView::ControlView(UserControl& control) {
  MessageLoop& loop = backend::LoopToShow<MessageLoop>(control, "Qt", "a view of a control");
  loop.d_->widgets.Add(control, *this);
  loop_ = &loop;
  control_ = &control;
}

ControlView::~ControlView() {
  if (control_ && loop_) loop_->d_->widgets.Remove(*control_);
}

void ControlView::Detach() {
  if (control_ && loop_) loop_->d_->widgets.Remove(*control_);
  control_ = nullptr;
  loop_ = nullptr;
  Detached();
}

void ControlView::Fail(MessageLoop* loop, std::exception_ptr error) {
  if (loop) loop->d_->Fail(std::move(error));
}

}  // namespace ZembraFunctions::host::qt::detail
