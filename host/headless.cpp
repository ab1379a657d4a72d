#include "headless.h"

#include <algorithm>
#include <stdexcept>

#include "cairo_graphics.h"

namespace ZembraFunctions::host::headless {

MessageLoop::MessageLoop() = default;
MessageLoop::~MessageLoop() = default;

void MessageLoop::CheckNotPainting(const char* what) const {
  if (painting_) throw std::logic_error(std::string(what) + " cannot be called from inside a paint");
}

void MessageLoop::AdvanceClock(std::int64_t milliseconds) {
  CheckNotPainting("AdvanceClock");
  if (milliseconds < 0) throw std::invalid_argument("the clock only moves forward");
  const std::int64_t end = now_ + milliseconds;
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const ScheduledTimer& a, const ScheduledTimer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == timers_.end() || next->due > end) break;
    now_ = next->due;
    Timer& timer = *next->timer;
    next->due += timer.Interval();
    Backend::Tick(timer);  // may start, stop or destroy timers: `next` is not used past here
  }
  now_ = end;
}

void MessageLoop::Invalidate(UserControl& control) {
  if (std::find(invalidated_.begin(), invalidated_.end(), &control) == invalidated_.end())
    invalidated_.push_back(&control);
}

bool MessageLoop::IsInvalidated(const UserControl& control) const {
  return std::find(invalidated_.begin(), invalidated_.end(), &control) != invalidated_.end();
}

int MessageLoop::RunPendingRepaints() {
  CheckNotPainting("RunPendingRepaints");
  int painted = 0;
  while (!invalidated_.empty()) {
    UserControl* control = invalidated_.front();
    invalidated_.erase(invalidated_.begin());
    Render(*control);
    ++painted;
  }
  return painted;
}

const Image& MessageLoop::Render(UserControl& control) {
  CheckNotPainting("Render");
  if (control.IsDisposed()) throw std::logic_error("a disposed control cannot be painted");
  std::erase(invalidated_, &control);
  Frames& frames = frames_[&control];
  const int w = control.Width(), h = control.Height();
  if (!frames.back || frames.back->Width() != w || frames.back->Height() != h) {
    frames.back = std::make_unique<Image>(w, h);
    frames.front = std::make_unique<Image>(w, h);
  }
  frames.back->Clear(control.BackColor());
  {
    CairoGraphics graphics(*frames.back);
    Paint(control, graphics);
  }
  // Presenting swaps the buffers: the finished frame is shown whole, never half-painted.
  std::swap(frames.front, frames.back);
  return *frames.front;
}

void MessageLoop::Paint(UserControl& control, Graphics& graphics) {
  CheckNotPainting("Paint");
  PaintEventArgs e(graphics, Rectangle{0, 0, control.Width(), control.Height()});
  struct Painting {
    int& depth;
    explicit Painting(int& d) : depth(d) { ++depth; }
    ~Painting() { --depth; }
  } painting(painting_);
  Backend::Paint(control, e);
}

const Image* MessageLoop::Presented(const UserControl& control) const {
  auto it = frames_.find(&control);
  return it == frames_.end() ? nullptr : it->second.front.get();
}

void MessageLoop::Click(UserControl& control, MouseButtons button, int x, int y) {
  CheckNotPainting("Click");
  MouseEventArgs e{button, 1, x, y, 0};
  Backend::MouseClick(control, e);
  if (button == MouseButtons::Right && !control.IsDisposed() && control.ContextMenu()) {
    ContextMenu& menu = *control.ContextMenu();
    Backend::Popup(menu);
    open_menu_ = &menu;
    menu_owner_ = &control;
  }
}

void MessageLoop::PickMenuItem(std::size_t index) {
  if (!open_menu_) throw std::logic_error("no menu is open");
  auto items = open_menu_->MenuItems();
  if (index >= items.size()) throw std::out_of_range("the open menu has no item " + std::to_string(index));
  MenuItem& item = *items[index];
  CloseMenu();
  Backend::Click(item);
}

void MessageLoop::CloseMenu() {
  open_menu_ = nullptr;
  menu_owner_ = nullptr;
}

void MessageLoop::Forget(UserControl& control) {
  std::erase(invalidated_, &control);
  frames_.erase(&control);
  if (menu_owner_ == &control) CloseMenu();
}

void MessageLoop::StartTimer(Timer& timer) {
  StopTimer(timer);
  timers_.push_back(ScheduledTimer{&timer, now_ + timer.Interval(), next_order_++});
}

void MessageLoop::StopTimer(Timer& timer) {
  std::erase_if(timers_, [&](const ScheduledTimer& t) { return t.timer == &timer; });
}

}  // namespace ZembraFunctions::host::headless
