// The GTK 4 Driver: the view in a toplevel window, real input through the X server.
#include "gtk4_driver.h"

// Last: Xlib's macros would clash with names above.
#include <gdk/x11/gdkx.h>

#include <tuple>

namespace ZembraFunctions::testing {
namespace {

// Shows a control's GTK 4 view in a window, sends it real input with xdotool and reads the result
// from widgets and screen captures. window_ and menu_ own nothing: Watch registers them as weak
// pointers, GLib nulls them when the object goes, and Forget withdraws them, so a null check tells
// whether there is still something to act on. Show sets up the handle, the subscription and the
// window, and Close undoes them. The menu methods go through Items, which goes through MenuIsOpen.
std::string Xid(GtkWidget* window) {
  return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
}

// GLib keeps the address of weak itself, so that variable must stay in place until Forget or the
// object's end. A variable already watching something needs Forget first.
void Watch(GtkWidget*& weak, GtkWidget* widget) {
  weak = widget;
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&weak));
}

}  // namespace

Gtk4Driver::~Gtk4Driver() { Close(); }

// Harmless on null, which is also what the pointer holds once its object has died.
void Gtk4Driver::Forget(GtkWidget*& weak) {
  if (weak) g_object_remove_weak_pointer(G_OBJECT(weak), reinterpret_cast<gpointer*>(&weak));
  weak = nullptr;
}

// With beside above 0 the view is only part of the window's child: width 90 and beside 30 make a
// box 120 wide. That is why the view's own size is waited for at the end.
void Gtk4Driver::Show(host::UserControl& control, int width, int height, int beside) {
  handle_ = std::make_unique<host::gtk4::ControlWidget>(control);
  size_changed_ = handle_->SizeChanged.Subscribe([this](host::UserControl& c) { RaiseSizeChanged(c); });
  GtkWidget* view = handle_->Widget();
  GtkWidget* child = view;
  if (beside > 0) {
    child = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(view, width, height);
    GtkWidget* other = gtk_label_new("beside");
    gtk_widget_set_size_request(other, beside, height);
    gtk_box_append(GTK_BOX(child), view);
    gtk_box_append(GTK_BOX(child), other);
  }
  Watch(window_, ShowInWindow(child, width + beside, height));
  EXPECT_TRUE(PumpUntil([&] {
    return gtk_widget_get_mapped(view) && gtk_widget_get_width(view) == width && gtk_widget_get_height(view) == height;
  })) << "the view did not come up at " << width << "x" << height;
}

void Gtk4Driver::Close() {
  Forget(menu_);
  size_changed_.Reset();
  handle_.reset();
  // Forget nulls window_, so the pointer is copied first for the destroy. If the window has
  // already gone, window_ is null and this is skipped.
  if (GtkWidget* window = window_) {
    Forget(window_);
    gtk_window_destroy(GTK_WINDOW(window));
  }
  PumpFor(std::chrono::milliseconds(20));
}

// The new size comes from outside, as from a window manager, so GTK learns of it only when the
// loop next runs.
void Gtk4Driver::Resize(int width, int height) {
  if (window_) Xdotool({"windowsize", Xid(window_), std::to_string(width), std::to_string(height)});
}

void Gtk4Driver::Redraw() {
  if (GtkWidget* view = View()) {
    gtk_widget_queue_draw(view);
    if (GtkWidget* parent = gtk_widget_get_parent(view)) gtk_widget_queue_draw(parent);
  }
}

void Gtk4Driver::Destroy(backends::Ending ending) {
  switch (ending) {
    case backends::Ending::DestroyWidget:
      // Its parent holds the view's only reference.
      if (GtkWidget* view = View()) {
        // GTK 4 has no gtk_widget_destroy, so the view ends by being taken out of its parent: the
        // window when shown alone, the box when shown beside a label.
        GtkWidget* parent = gtk_widget_get_parent(view);
        if (GTK_IS_WINDOW(parent))
          gtk_window_set_child(GTK_WINDOW(parent), nullptr);
        else if (GTK_IS_BOX(parent))
          gtk_box_remove(GTK_BOX(parent), view);
      }
      break;
    case backends::Ending::DestroyHandle:
      handle_.reset();
      break;
    case backends::Ending::DestroyWindow:
      // window_ is left alone here; its weak pointer clears it when the window goes.
      if (window_) gtk_window_destroy(GTK_WINDOW(window_));
      break;
    default:
      break;
  }
}

void Gtk4Driver::Hide(backends::Hiding hiding) {
  GtkWidget* view = View();
  if (!view || !window_) return;
  if (hiding == backends::Hiding::Hidden)
    gtk_widget_set_visible(window_, FALSE);
  else
    // What a window manager does to minimise a window: unmap it, widgets left mapped.
    Xdotool({"windowunmap", Xid(window_)});
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  // Any one of the three signs is enough, since hiding through GTK and unmapping through the X
  // server need not show in the same one.
  ASSERT_TRUE(PumpUntil([&] {
    return !gtk_widget_get_mapped(view) || !gdk_surface_get_mapped(surface) ||
           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
  }));
}

void Gtk4Driver::Reveal(backends::Hiding hiding) {
  if (!window_) return;
  if (hiding == backends::Hiding::Hidden)
    gtk_widget_set_visible(window_, TRUE);
  else
    Xdotool({"windowmap", Xid(window_)});
}

void Gtk4Driver::Click(int x, int y, host::MouseButtons button) {
  GtkWidget* view = View();
  if (!view || !gtk_widget_get_mapped(view)) return;
  // Stored before the click is sent, in device pixels, as the point MenuOffset measures from.
  if (button == host::MouseButtons::Right) right_click_ = OnScreen(view, x, y);
  // Qualified because this class's own Click hides the fixture's, which takes a widget and an X
  // button number.
  Gtk4Test::Click(view, x, y, backends::XButtonNumber(button));
}

// Press, move and release go in a single xdotool run, with one jump from start to end and no
// points between.
void Gtk4Driver::Drag(int x0, int y0, int x1, int y1) {
  GtkWidget* view = View();
  if (!view || !gtk_widget_get_mapped(view)) return;
  const auto [ax, ay] = OnScreen(view, x0, y0);
  const auto [bx, by] = OnScreen(view, x1, y1);
  Xdotool({"mousemove", std::to_string(ax), std::to_string(ay), "mousedown", "1", "mousemove", std::to_string(bx),
           std::to_string(by), "mouseup", "1"});
}

bool Gtk4Driver::MenuIsOpen() {
  if (GtkWidget* open = handle_ ? handle_->OpenMenu() : nullptr; open && open != menu_) {
    EXPECT_TRUE(GTK_IS_POPOVER_MENU(open)) << "the menu is a " << G_OBJECT_TYPE_NAME(open);
    // The old menu must be withdrawn before menu_ is reused, or its end would null the pointer to
    // the new one.
    Forget(menu_);
    Watch(menu_, open);
  }
  return menu_ && gtk_widget_get_visible(menu_) && gtk_widget_get_mapped(menu_);
}

// The last item stands for the whole menu: until its button is mapped and has a width, the list is
// empty, as it is for a closed menu.
std::vector<PopoverItem> Gtk4Driver::Items() {
  if (!MenuIsOpen()) return {};
  std::vector<PopoverItem> items = PopoverItems(menu_);
  if (items.empty() || !gtk_widget_get_mapped(items.back().button) || gtk_widget_get_width(items.back().button) <= 0)
    return {};
  return items;
}

std::vector<backends::ShownItem> Gtk4Driver::MenuItems() {
  std::vector<backends::ShownItem> shown;
  for (const PopoverItem& item : Items()) shown.push_back({item.text, item.checked, item.checkable});
  return shown;
}

// Measured to the first item's button, so the popover's frame is part of the offset. At scale 1, a
// click at (300, 200) and a button at (310, 208) give (10, 8).
std::optional<std::pair<int, int>> Gtk4Driver::MenuOffset() {
  const std::vector<PopoverItem> items = Items();
  if (items.empty()) return std::nullopt;
  const auto [x, y] = OnScreen(items.front().button, 0, 0);
  const int scale = gtk_widget_get_scale_factor(items.front().button);
  return std::make_pair((x - right_click_.first) / scale, (y - right_click_.second) / scale);
}

std::optional<std::vector<bool>> Gtk4Driver::MarksShown(Screenshot& shot) {
  const std::vector<PopoverItem> items = Items();
  shot = Capture();
  std::vector<bool> marks;
  for (const PopoverItem& item : items) {
    GtkWidget* label = nullptr;
    // Takes the first label among the button's direct children; its left edge ends the strip
    // searched for a mark.
    for (GtkWidget* w = gtk_widget_get_first_child(item.button); w && !label; w = gtk_widget_get_next_sibling(w))
      if (GTK_IS_LABEL(w)) label = w;
    if (!label) return std::nullopt;
    const auto [x0, y0] = OnScreen(item.button, 0, 0);
    const auto [text_x, text_y] = OnScreen(label, 0, 0);
    // OnScreen has already scaled the bottom edge, so the rows can be compared with the capture
    // directly.
    const auto [x1, y1] = OnScreen(item.button, 0, gtk_widget_get_height(item.button));
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < text_x; ++x) {
        const Rgb c = shot.At(x, y);
        ink += c.r < 200 && c.g < 200 && c.b < 200;
      }
    marks.push_back(ink > 0);
  }
  return marks;
}

void Gtk4Driver::PickMenuItem(std::size_t index) {
  std::vector<PopoverItem> items;
  // The result of the wait is ignored: items holds the last attempt, and its size decides below
  // whether there is something to click.
  PumpUntil([&] {
    items = Items();
    return items.size() > index;
  });
  if (items.size() <= index) return;
  GtkWidget* item = items[index].button;
  // Halves are kept, so a button 25 wide is clicked at 12.5.
  Gtk4Test::Click(item, gtk_widget_get_width(item) / 2.0, gtk_widget_get_height(item) / 2.0, 1);
}

Rgb Gtk4Driver::PixelOf(const Screenshot& shot, GtkWidget* widget, int x, int y) {
  const auto [sx, sy] = OnScreen(widget, x, y);
  return shot.At(sx, sy);
}

namespace {

// The view's popover menu while it shows.
GtkWidget* OpenMenuOf(GtkWidget* view) {
  // In GTK 4 a popover is a child widget of what it belongs to, so the view's direct children are
  // searched.
  for (GtkWidget* child = gtk_widget_get_first_child(view); child; child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return child;
  return nullptr;
}

}  // namespace

bool Gtk4Driver::PickFromMenuOf(GtkWidget* view, std::size_t index) {
  Gtk4Test::Click(view, 20, 20, 3);
  std::vector<PopoverItem> items;
  if (!PumpUntil([&] {
        items = PopoverItems(OpenMenuOf(view));
        return items.size() > index && gtk_widget_get_mapped(items.back().button);
      }))
    return false;
  // Until the popover is where GTK put it.
  PumpFor(std::chrono::milliseconds(100));
  // Fetched again because the loop ran in between and the earlier button pointers may no longer
  // hold; the menu may even have closed.
  items = PopoverItems(OpenMenuOf(view));
  if (items.size() <= index) return false;
  GtkWidget* item = items[index].button;
  // A handler of the pick may destroy the view, and its menu with it.
  GtkWidget* watched = nullptr;
  Watch(watched, view);
  Gtk4Test::Click(item, gtk_widget_get_width(item) / 2.0, gtk_widget_get_height(item) / 2.0, 1);
  // A view destroyed by the pick counts as a closed menu, and watched is then null, so it is not
  // searched.
  const bool closed = PumpUntil([&] { return !watched || OpenMenuOf(watched) == nullptr; });
  Forget(watched);
  return closed;
}

// An unmapped or missing view still gives a capture, with scale and origin left as Shown starts
// them.
backends::Shown Gtk4Driver::Look() {
  backends::Shown shown;
  shown.shot = Capture();
  if (GtkWidget* view = View(); view && gtk_widget_get_mapped(view)) {
    shown.scale = gtk_widget_get_scale_factor(view);
    std::tie(shown.x0, shown.y0) = OnScreen(view, 0, 0);
  }
  return shown;
}

}  // namespace ZembraFunctions::testing
