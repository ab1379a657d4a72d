/*
 * Passes repaint requests to the current message loop, if any, until Dispose or the destructor
 * marks the control dead and has the loop forget it.
 */
#include <ZembraFunctions/host/user_control.h>

#include <algorithm>

#include <ZembraFunctions/host/message_loop.h>

namespace ZembraFunctions::host {

UserControl::UserControl() = default;

ControlWatch::ControlWatch(const UserControl& control) : alive_(control.alive_) {}

UserControl::~UserControl() {
  disposed_ = true;
  *alive_ = false;
  if (MessageLoop* loop = MessageLoop::Current()) loop->Forget(*this);
}

// Negative sizes become 0: -5 stores 0.
void UserControl::Width(int width) { width_ = std::max(width, 0); }
void UserControl::Height(int height) { height_ = std::max(height, 0); }

void UserControl::Invalidate() {
  if (disposed_) return;
  if (MessageLoop* loop = MessageLoop::Current()) loop->Invalidate(*this);
}

void UserControl::Dispose() {
  if (disposed_) return;
  // Set first, so a Dispose or Invalidate made from inside Dispose(true) returns at once.
  disposed_ = true;
  *alive_ = false;
  Dispose(true);
}

void UserControl::Dispose(bool /*disposing*/) {
  if (MessageLoop* loop = MessageLoop::Current()) loop->Forget(*this);
}

void UserControl::SetStyle(ControlStyles, bool) {}

}  // namespace ZembraFunctions::host
