// The GTK3 Driver: the widget in a toplevel window, real input through the X server.
#include "gtk3_driver.h"

// Last: Xlib's macros would clash with names above.
#include <gdk/gdkx.h>

#include <tuple>

namespace ZembraFunctions::testing {

// Shows a control's GTK3 widget in a real toplevel window, works it with input sent through the X
// server, and reads the outcome from widget state and screenshots. Show fills handle_, window_ and
// the size subscription; Close takes them apart again and may run twice. Menu queries build on one
// another: MenuIsOpen records the open menu in menu_, Items lists it once it is laid out, and the
// rest start from Items. MenuOffset measures from the point the last right Click stored.
Gtk3Driver::~Gtk3Driver() { Close(); }

// With beside above 0 the widget shares a box with a label: width 100 and beside 50 give a 150
// wide window. ShowInWindow then waits for the box, so the widget's own size needs the second wait
// below.
void Gtk3Driver::Show(host::UserControl& control, int width, int height, int beside) {
  handle_ = std::make_unique<host::gtk3::ControlWidget>(control);
  size_changed_ = handle_->SizeChanged.Subscribe([this](host::UserControl& c) { RaiseSizeChanged(c); });
  GtkWidget* widget = handle_->Widget();
  GtkWidget* child = widget;
  if (beside > 0) {
    child = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(widget, width, height);
    GtkWidget* other = gtk_label_new("beside");
    gtk_widget_set_size_request(other, beside, height);
    gtk_box_pack_start(GTK_BOX(child), widget, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(child), other, FALSE, FALSE, 0);
  }
  window_ = ShowInWindow(child, width + beside, height);
  // ShowInWindow took a reference and listed the window last. Off the list, ~GtkTest will not
  // destroy and unref it; Close drops that reference instead.
  windows_.pop_back();  // this driver owns it
  window_destroyed_ = false;
  EXPECT_TRUE(PumpUntil([&] {
    return gtk_widget_get_mapped(widget) && gtk_widget_get_allocated_width(widget) == width &&
           gtk_widget_get_allocated_height(widget) == height;
  })) << "the widget did not come up at " << width << "x" << height;
}

// The weak pointer goes first, so GLib cannot write to menu_ later, and the subscription goes
// before the handle it came from. The window's reference is dropped last, because DestroyWindow
// still uses the pointer.
void Gtk3Driver::Close() {
  if (menu_) g_object_remove_weak_pointer(G_OBJECT(menu_), reinterpret_cast<gpointer*>(&menu_));
  menu_ = nullptr;
  size_changed_.Reset();
  handle_.reset();
  DestroyWindow();
  if (window_) g_object_unref(window_);
  window_ = nullptr;
  // The condition never holds, so the loop runs for the full 20 ms and GTK can finish the
  // teardown.
  PumpUntil([] { return false; }, std::chrono::milliseconds(20));
}

// The driver's reference keeps window_ valid after the destroy, so the flag, not the pointer,
// tells whether it is done. It is set first, so a handler that gets back here during the destroy
// returns at once.
void Gtk3Driver::DestroyWindow() {
  if (!window_ || window_destroyed_) return;
  window_destroyed_ = true;
  gtk_widget_destroy(window_);
}

// Only asks for the size; it takes effect as the loop runs later.
void Gtk3Driver::Resize(int width, int height) {
  if (window_ && !window_destroyed_) gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void Gtk3Driver::Redraw() {
  if (GtkWidget* widget = View()) gtk_widget_queue_draw(widget);
}

void Gtk3Driver::Destroy(backends::Ending ending) {
  switch (ending) {
    case backends::Ending::DestroyWidget:
      if (GtkWidget* widget = View()) gtk_widget_destroy(widget);
      break;
    case backends::Ending::DestroyHandle:
      handle_.reset();
      break;
    case backends::Ending::DestroyWindow:
      // Goes through DestroyWindow so that the flag is set and Close does not destroy the window
      // again.
      DestroyWindow();
      break;
    default:
      break;
  }
}

namespace {

// A window not yet realized has no GdkWindow and counts as not iconified.
bool Iconified(GtkWidget* window) {
  GdkWindow* w = gtk_widget_get_window(window);
  return w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_ICONIFIED);
}

std::string Xid(GtkWidget* window) { return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window))); }

}  // namespace

void Gtk3Driver::Hide(backends::Hiding hiding) {
  GtkWidget* widget = View();
  if (!widget || !window_ || window_destroyed_) return;
  if (hiding == backends::Hiding::Hidden) {
    gtk_widget_hide(window_);
    ASSERT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(widget); }));
  } else {
    // What a window manager does to minimise a window: unmap it, widgets left mapped.
    Xdotool({"windowunmap", Xid(window_)});
    // The unmapping came from outside GTK, so the widget still counts as mapped; GDK's window
    // state shows the change once the loop has handled the X event.
    ASSERT_TRUE(PumpUntil([&] { return Iconified(window_); }));
  }
}

// Takes the same hiding as the Hide it undoes, and does not wait for the window to come back.
void Gtk3Driver::Reveal(backends::Hiding hiding) {
  if (!window_ || window_destroyed_) return;
  if (hiding == backends::Hiding::Hidden)
    gtk_widget_show(window_);
  else
    Xdotool({"windowmap", Xid(window_)});
}

void Gtk3Driver::Click(int x, int y, host::MouseButtons button) {
  GtkWidget* widget = View();
  if (!widget || !gtk_widget_get_mapped(widget)) return;
  // Kept in device pixels for MenuOffset. At scale 2, a widget at logical (100, 50) clicked at
  // (10, 10) gives (220, 120).
  if (button == host::MouseButtons::Right) right_click_ = OnScreen(widget, x, y);
  GtkTest::Click(widget, x, y, backends::XButtonNumber(button));
}

void Gtk3Driver::Drag(int x0, int y0, int x1, int y1) {
  GtkWidget* widget = View();
  if (!widget || !gtk_widget_get_mapped(widget)) return;
  const auto [ax, ay] = OnScreen(widget, x0, y0);
  const auto [bx, by] = OnScreen(widget, x1, y1);
  Xdotool({"mousemove", std::to_string(ax), std::to_string(ay), "mousedown", "1", "mousemove", std::to_string(bx),
           std::to_string(by), "mouseup", "1"});
}

// The last menu seen stays in menu_, so it can still be asked about after the handle is gone. The
// weak pointer turns it null when the menu dies.
bool Gtk3Driver::MenuIsOpen() {
  if (GtkWidget* open = handle_ ? handle_->OpenMenu() : nullptr; open && open != menu_) {
    if (menu_) g_object_remove_weak_pointer(G_OBJECT(menu_), reinterpret_cast<gpointer*>(&menu_));
    menu_ = open;
    g_object_add_weak_pointer(G_OBJECT(menu_), reinterpret_cast<gpointer*>(&menu_));
  }
  return menu_ && gtk_widget_get_mapped(menu_);
}

// Empty means closed or not laid out yet, so a caller may have to pump and ask again. GTK3 gives a
// widget a width of 1 until it is allocated.
std::vector<GtkWidget*> Gtk3Driver::Items() {
  std::vector<GtkWidget*> items;
  if (!MenuIsOpen()) return items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
  for (GList* c = children; c; c = c->next) items.push_back(GTK_WIDGET(c->data));
  g_list_free(children);
  // Not laid out yet.
  if (!items.empty() && gtk_widget_get_allocated_width(items.back()) <= 1) items.clear();
  return items;
}

std::vector<backends::ShownItem> Gtk3Driver::MenuItems() {
  std::vector<backends::ShownItem> shown;
  for (GtkWidget* item : Items()) {
    const bool check = GTK_IS_CHECK_MENU_ITEM(item);
    shown.push_back({gtk_menu_item_get_label(GTK_MENU_ITEM(item)),
                     check && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)), check});
  }
  return shown;
}

std::optional<std::pair<int, int>> Gtk3Driver::MenuOffset() {
  const std::vector<GtkWidget*> items = Items();
  if (items.empty()) return std::nullopt;
  const auto [x, y] = OnScreen(items.front(), 0, 0);
  const int scale = gtk_widget_get_scale_factor(items.front());
  // Back to logical pixels: at scale 2, a click at (220, 120) and a first item at (224, 130) give
  // (2, 5).
  return std::make_pair((x - right_click_.first) / scale, (y - right_click_.second) / scale);
}

// An item counts as marked if even one pixel between its left edge and its label is dark in all
// three channels: (180, 180, 180) counts, (250, 250, 250) does not. No items give an empty list,
// an item without a child gives nullopt.
std::optional<std::vector<bool>> Gtk3Driver::MarksShown(Screenshot& shot) {
  const std::vector<GtkWidget*> items = Items();
  gdk_display_sync(gdk_display_get_default());
  shot = TestServer().Capture();
  std::vector<bool> marks;
  for (GtkWidget* item : items) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (!label) return std::nullopt;
    const auto [x0, y0] = OnScreen(item, 0, 0);
    const auto [text_x, text_y] = OnScreen(label, 0, 0);
    // The allocation is in logical pixels and y0 in device pixels, hence the factor: an item 30
    // high covers 60 rows at scale 2.
    const int y1 = y0 + gtk_widget_get_allocated_height(item) * gtk_widget_get_scale_factor(item);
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

// Does not wait: if the menu is not laid out or has too few items, nothing is clicked.
void Gtk3Driver::PickMenuItem(std::size_t index) {
  const std::vector<GtkWidget*> items = Items();
  if (index >= items.size()) return;
  GtkWidget* item = items[index];
  GtkTest::Click(item, gtk_widget_get_allocated_width(item) / 2, gtk_widget_get_allocated_height(item) / 2, 1);
}

// A screenshot once GTK has drawn what was due (a pump that only takes screenshots would
// starve GTK's redraws) and the server has done all GTK asked of it.
Screenshot Gtk3Driver::Screen() {
  PumpUntil([] { return false; }, std::chrono::milliseconds(20));
  gdk_display_sync(gdk_display_get_default());
  return TestServer().Capture();
}

// The widget's place is read now, so it must not have moved since the shot was taken.
Rgb Gtk3Driver::PixelOf(const Screenshot& shot, GtkWidget* widget, int x, int y) {
  const auto [sx, sy] = OnScreen(widget, x, y);
  return shot.At(sx, sy);
}

namespace {

// The menu attached to the view while it shows.
GtkWidget* OpenMenuOf(GtkWidget* view) {
  GtkWidget* open = nullptr;
  // GTK owns this list, so it is not freed here, unlike the one from gtk_container_get_children.
  GList* menus = gtk_menu_get_for_attach_widget(view);
  for (GList* m = menus; m; m = m->next)
    if (gtk_widget_get_visible(GTK_WIDGET(m->data))) open = GTK_WIDGET(m->data);
  return open;
}

std::vector<GtkWidget*> ItemsOf(GtkWidget* menu) {
  std::vector<GtkWidget*> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* c = children; c; c = c->next) items.push_back(GTK_WIDGET(c->data));
  g_list_free(children);
  return items;
}

}  // namespace

// The view must reach beyond (20, 20) for the right click to hit it. False means that the menu did
// not come up with enough items, or did not close after the pick.
bool Gtk3Driver::PickFromMenuOf(GtkWidget* view, std::size_t index) {
  GtkTest::Click(view, 20, 20, 3);
  if (!PumpUntil([&] {
        GtkWidget* menu = OpenMenuOf(view);
        if (!menu || !gtk_widget_get_mapped(menu)) return false;
        // Laid out.
        const std::vector<GtkWidget*> items = ItemsOf(menu);
        return items.size() > index && gtk_widget_get_allocated_width(items.back()) > 1;
      }))
    return false;
  GtkWidget* item = ItemsOf(OpenMenuOf(view))[index];
  // A handler of the pick may destroy the view, and its menu with it.
  GtkWidget* watched = view;
  // GLib now holds the address of a local variable, so it must be withdrawn before returning if
  // the view is still alive.
  g_object_add_weak_pointer(G_OBJECT(watched), reinterpret_cast<gpointer*>(&watched));
  GtkTest::Click(item, gtk_widget_get_allocated_width(item) / 2, gtk_widget_get_allocated_height(item) / 2, 1);
  const bool closed = PumpUntil([&] { return !watched || OpenMenuOf(watched) == nullptr; });
  if (watched) g_object_remove_weak_pointer(G_OBJECT(watched), reinterpret_cast<gpointer*>(&watched));
  return closed;
}

backends::Shown Gtk3Driver::Look() {
  backends::Shown shown;
  shown.shot = Screen();
  // Looked up after Screen, whose pumping may change the widget. If it is not mapped, scale and
  // origin keep their initial values.
  if (GtkWidget* widget = View(); widget && gtk_widget_get_mapped(widget)) {
    shown.scale = gtk_widget_get_scale_factor(widget);
    std::tie(shown.x0, shown.y0) = OnScreen(widget, 0, 0);
  }
  return shown;
}

}  // namespace ZembraFunctions::testing
