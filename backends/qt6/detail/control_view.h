// A view of a control on the Qt message loop other than ControlWidget (the Qt Quick item):
// the loop tells it when the control wants a frame and when to let the control go. Exported
// for the Qt Quick library of the package only; not installed.
#pragma once

#include <exception>

#include <ZembraFunctions/export.h>
#include <ZembraFunctions/host/user_control.h>

namespace ZembraFunctions::host::qt {
class MessageLoop;
}

namespace ZembraFunctions::host::qt::detail {

// Whatever shows a control on the loop, as the loop's bindings keep it: a ControlWidget's
// state or a ControlView.
class ZF_EXPORT Shown {
 public:
  /// The control asked for a frame.
  virtual void Invalidated() = 0;
  /// The control or the loop is going: let go of the control.
  virtual void Detach() = 0;

 protected:
  ~Shown() = default;
};

class ZF_EXPORT ControlView : public Shown {
 public:
  /// Binds control to this view on the current qt::MessageLoop. Throws std::logic_error
  /// without one, for a disposed control, or one that already has a widget or view.
  explicit ControlView(UserControl& control);
  /// Unbinds.
  virtual ~ControlView();
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  /// The control, or null once it was disposed or destroyed or the loop went.
  UserControl* Control() const { return control_; }
  /// The loop, or null once detached. Take it before raising an event: the handler may
  /// end the view, never the loop.
  MessageLoop* Loop() const { return loop_; }
  /// Hands a handler's exception to that loop, which ends its Run and rethrows it there.
  static void Fail(MessageLoop* loop, std::exception_ptr error);

 protected:
  /// The control asked for a frame.
  void Invalidated() override = 0;
  /// The control or the loop is going; Control() is already null.
  virtual void Detached() = 0;

 private:
  void Detach() final;

  MessageLoop* loop_;
  UserControl* control_;
};

}  // namespace ZembraFunctions::host::qt::detail
