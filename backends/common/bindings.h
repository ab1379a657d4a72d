// Which widget shows which control, as each backend's loop keeps it: one widget a control,
// found by the loop when the control is invalidated or forgotten, and let go of its control
// when the loop goes.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <ZembraFunctions/host/message_loop.h>

namespace ZembraFunctions::host::backend {

// The current loop as the backend's own, for a ControlWidget (or the view named by who)
// about to show the control; throws std::logic_error when the current loop is another
// backend's or there is none (naming the one needed), and for a disposed control.
template <typename Loop>
Loop& LoopToShow(const UserControl& control, const char* loop_name, const char* who = "a ControlWidget") {
  auto* loop = dynamic_cast<Loop*>(host::MessageLoop::Current());
  if (!loop) throw std::logic_error(std::string(who) + " needs the " + loop_name + " message loop");
  if (control.IsDisposed()) throw std::logic_error("a disposed control cannot be shown");
  return *loop;
}

// The loop for a toolkit's own faces of the control (a GTK view's own control, a Qt widget
// or item that makes its control): the backend's loop the program made, which is not theirs
// to keep alive, or else one they make and share until the last of them lets go. Throws
// std::logic_error (with the message given) when the program's loop is another backend's,
// and what the loop's constructor throws.
template <typename Loop>
std::shared_ptr<Loop> LoopForFaces(const char* other_backend) {
  static std::weak_ptr<Loop> made;
  if (std::shared_ptr<Loop> loop = made.lock()) return loop;
  if (host::MessageLoop* current = host::MessageLoop::Current()) {
    auto* loop = dynamic_cast<Loop*>(current);
    if (!loop) throw std::logic_error(other_backend);
    return std::shared_ptr<Loop>(std::shared_ptr<Loop>(), loop);
  }
  std::shared_ptr<Loop> loop = std::make_shared<Loop>();
  made = loop;
  return loop;
}

template <typename Widget>
class Bindings {
 public:
  // Throws std::logic_error when the control has a widget already.
  void Add(const UserControl& control, Widget& widget) {
    if (!widgets_.try_emplace(&control, &widget).second) throw std::logic_error("the control already has a widget");
  }
  void Remove(const UserControl& control) { widgets_.erase(&control); }
  Widget* Find(const UserControl& control) const {
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
  }
  bool Has(const UserControl& control) const { return widgets_.contains(&control); }
  // Calls detach(widget) until none is left; detach must Remove the widget's control.
  template <typename Detach>
  void DetachAll(Detach&& detach) {
    while (!widgets_.empty()) detach(*widgets_.begin()->second);
  }

 private:
  std::unordered_map<const UserControl*, Widget*> widgets_;
};

}  // namespace ZembraFunctions::host::backend
