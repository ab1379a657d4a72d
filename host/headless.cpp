#include <ZembraFunctions/host/headless.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include <ZembraFunctions/host/cairo_graphics.h>

namespace ZembraFunctions::host::headless {
namespace {

constexpr std::int64_t kEndOfTime = std::numeric_limits<std::int64_t>::max();

// Counts a handler the loop runs for as long as it runs, also when it throws.
class Running {
 public:
  explicit Running(int& depth) : depth_(depth) { ++depth_; }
  ~Running() { --depth_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  int& depth_;
};

}  // namespace

MessageLoop::MessageLoop() = default;
MessageLoop::~MessageLoop() = default;

void MessageLoop::CheckNotPainting(const char* what) const {
  if (painting_) throw std::logic_error(std::string(what) + " cannot be called from inside a paint");
}

void MessageLoop::AdvanceClock(std::int64_t milliseconds) {
  CheckNotPainting("AdvanceClock");
  if (handling_) throw std::logic_error("AdvanceClock cannot be called from inside a handler the loop runs");
  if (milliseconds < 0) throw std::invalid_argument("the clock only moves forward");
  if (milliseconds > kEndOfTime - now_) throw std::overflow_error("the clock cannot move past INT64_MAX ms");
  const std::int64_t end = now_ + milliseconds;
  while (!schedule_.empty() && schedule_.begin()->first.at <= end) {
    Schedule::node_type node = schedule_.extract(schedule_.begin());
    Timer& timer = *node.mapped();
    now_ = node.key().at;
    // Rescheduled first, moving its node: the handler may stop, restart or destroy it, and
    // the loop does not touch it afterwards.
    if (now_ <= kEndOfTime - timer.Interval()) {
      node.key().at = now_ + timer.Interval();
      scheduled_[&timer] = schedule_.insert(std::move(node)).position;
    } else {
      scheduled_.erase(&timer);  // still enabled, but its next Tick would fall past the end of time
    }
    const Running running(handling_);
    Backend::Tick(timer);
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
  // A paint may dispose or destroy any control: the loop forgets those, so the list holds
  // only live ones each time round. Those invalidated by this pass's paints come after the
  // ones due and wait for the next pass, so a control that invalidates itself as it paints
  // (an animation) cannot keep the pass going.
  for (std::size_t due = invalidated_.size(); due > 0 && !invalidated_.empty(); --due) {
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
  const int w = control.Width(), h = control.Height();
  Frames& slot = frames_[&control];
  if (!slot.back || slot.back->Width() != w || slot.back->Height() != h) {
    slot.back = std::make_unique<Image>(w, h);
    slot.front = std::make_unique<Image>(w, h);
    slot.back_history.Forget();
    slot.front_history.Forget();
  }
  // The back buffer is the loop's own during the paint: a handler that disposes or destroys
  // the control makes the loop forget its frames, `slot` included. What the graphics has
  // painted when a handler throws is in the buffer and its history alike.
  std::unique_ptr<Image> back = std::move(slot.back);
  PaintHistory history = std::move(slot.back_history);
  const ControlWatch watch(control);
  try {
    CairoGraphics graphics(*back, control.BackColor(), history);
    Paint(control, graphics);
  } catch (...) {
    if (watch) {
      Frames& frames = frames_[&control];
      frames.back = std::move(back);
      frames.back_history = std::move(history);
    }
    throw;
  }
  if (!watch) return empty_;
  Frames& frames = frames_[&control];
  // Presenting swaps the buffers: the finished frame is shown whole, never half-painted.
  frames.back = std::move(frames.front);
  frames.back_history = std::move(frames.front_history);
  frames.front = std::move(back);
  frames.front_history = std::move(history);
  return *frames.front;
}

void MessageLoop::Paint(UserControl& control, Graphics& graphics) {
  CheckNotPainting("Paint");
  PaintEventArgs e(graphics, Rectangle{0, 0, control.Width(), control.Height()});
  const Running painting(painting_);
  const Running running(handling_);
  Backend::Paint(control, e);
}

const Image* MessageLoop::Presented(const UserControl& control) const {
  auto it = frames_.find(&control);
  return it == frames_.end() ? nullptr : it->second.front.get();
}

void MessageLoop::Click(UserControl& control, MouseButtons button, int x, int y) {
  CheckNotPainting("Click");
  if (control.IsDisposed()) return;
  const Running running(handling_);
  const ControlWatch watch(control);
  Backend::MouseClick(control, MouseEventArgs{button, 1, x, y, 0});
  if (button != MouseButtons::Right || !watch || !control.ContextMenu()) return;
  ContextMenu& menu = *control.ContextMenu();
  Backend::Popup(menu);
  // The handler may have ended the control, and the menu with it, or given it another menu.
  if (!watch || control.ContextMenu() != &menu) return;
  open_menu_ = &menu;
  menu_owner_ = &control;
}

ContextMenu* MessageLoop::OpenMenu() const {
  // The owner is forgotten, and the menu closed, when it goes; it may still change menus.
  return open_menu_ && menu_owner_->ContextMenu() == open_menu_ ? open_menu_ : nullptr;
}

void MessageLoop::PickMenuItem(std::size_t index) {
  ContextMenu* menu = OpenMenu();
  if (!menu) throw std::logic_error("no menu is open");
  auto items = menu->MenuItems();
  if (index >= items.size()) throw std::out_of_range("the open menu has no item " + std::to_string(index));
  MenuItem& item = *items[index];
  CloseMenu();
  const Running running(handling_);
  Backend::Click(item);  // may end the item, its menu and their control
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
  const std::int64_t interval = timer.Interval();
  if (now_ > kEndOfTime - interval) return;  // its first Tick would fall past the end of time
  scheduled_[&timer] = schedule_.emplace(Due{now_ + interval, next_order_++}, &timer).first;
}

void MessageLoop::StopTimer(Timer& timer) {
  auto it = scheduled_.find(&timer);
  if (it == scheduled_.end()) return;
  schedule_.erase(it->second);
  scheduled_.erase(it);
}

}  // namespace ZembraFunctions::host::headless
