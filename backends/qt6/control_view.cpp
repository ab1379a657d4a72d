// The loop's binding of a control to a view that is not a ControlWidget.
#include "detail/control_view.h"

#include <stdexcept>

#include <ZembraFunctions/host/qt6/qt.h>

namespace ZembraFunctions::host::qt::detail {

ControlView::ControlView(UserControl& control) {
  auto* loop = dynamic_cast<MessageLoop*>(host::MessageLoop::Current());
  if (!loop) throw std::logic_error("a view of a control needs the Qt message loop");
  if (control.IsDisposed()) throw std::logic_error("a disposed control cannot be shown");
  loop->Bind(control, *this);
  loop_ = loop;
  control_ = &control;
}

ControlView::~ControlView() {
  if (control_ && loop_) loop_->Unbind(*control_);
}

void ControlView::Detach() {
  if (control_ && loop_) loop_->Unbind(*control_);
  control_ = nullptr;
  loop_ = nullptr;
  Detached();
}

void ControlView::Fail(MessageLoop* loop, std::exception_ptr error) {
  if (loop) loop->Fail(std::move(error));
}

}  // namespace ZembraFunctions::host::qt::detail
