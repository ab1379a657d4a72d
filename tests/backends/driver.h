// What the backends' tables need of a backend: a Driver brings about, as a user and a host
// would, what the table's cases check. A backend proves itself by implementing one Driver
// on top of its test fixture and instantiating the tables with it:
//   class MyDriver : public MyFixture, public backends::Driver { ... };
//   ZF_CONFORMANCE_TABLE(MyDriver);             // conformance.h
//   ZF_LIFETIME_TABLE(MyDriver, endings...);    // lifetime.h
// Whatever a backend does not have (no windows headless, no Run) it says so, and the cases
// that need it are skipped, saying why.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <ZembraFunctions/host/event.h>
#include <ZembraFunctions/host/event_args.h>
#include <ZembraFunctions/host/user_control.h>

#include "backends/support/xvfb.h"

namespace ZembraFunctions::testing::backends {

// What the shown control's handlers may end from inside a raise (lifetime.h).
enum class Ending {
  Dispose,         // control.Dispose()
  DestroyControl,  // the control's destructor
  DestroyWidget,   // the toolkit's widget goes (gtk_widget_destroy, taken out of its window, delete of a QWidget)
  DestroyHandle,   // the backend's object that owns the widget is destroyed
  DestroyWindow,   // the window holding the widget is destroyed
};

// Ways a window stops being seen.
enum class Hiding {
  Hidden,     // the program hides the window
  Minimised,  // the window manager minimises it
};

// The control's area as the screen shows it, in device pixels from its top left corner.
struct Shown {
  Screenshot shot;
  int x0 = 0, y0 = 0;  // where the control's top left is in the shot
  int scale = 1;       // device pixels per logical pixel

  // What lies outside the shot reads as no colour at all.
  Rgb At(int x, int y) const {
    x += x0, y += y0;
    return x >= 0 && y >= 0 && x < shot.width && y < shot.height ? shot.At(x, y) : Rgb{-1, -1, -1};
  }
  // At a logical point, the device pixel at its top left.
  Rgb AtLogical(int x, int y) const { return At(x * scale, y * scale); }
};

// An item of the open menu as the toolkit shows it.
struct ShownItem {
  std::string text;
  bool checked = false;
  bool checkable = false;
};

// X's number for a button, as xdotool clicks it.
inline int XButtonNumber(host::MouseButtons button) {
  switch (button) {
    case host::MouseButtons::Middle: return 2;
    case host::MouseButtons::Right: return 3;
    case host::MouseButtons::XButton1: return 8;
    case host::MouseButtons::XButton2: return 9;
    default: return 1;
  }
}

// Calls after the widget (or headless, the control) has gone reach nothing and return.
class Driver {
 public:
  using Done = std::function<bool()>;
  virtual ~Driver() = default;

  // The backend's name, for what a failing case leaves behind ("gtk3").
  virtual std::string Name() const = 0;

  // --- What the backend has.
  // A widget in a window of the toolkit's, with its size, screen and window manager.
  virtual bool HasWindows() const = 0;
  // Run and Quit.
  virtual bool HasRun() const = 0;
  virtual bool Has(Ending ending) const = 0;
  virtual bool Has(Hiding hiding) const = 0;
  // Whether the toolkit drawing the widget again on its own paints the control again too,
  // rather than showing the frame it has.
  virtual bool RedrawPaints() const = 0;

  // --- The loop.
  // Lets the loop run timers, repaints and input for the given time, or until done holds;
  // true if it held. What a handler threw comes out of here, as out of the loop's Iterate.
  // With no loop, the toolkit's own loop runs.
  virtual bool Serve(std::chrono::milliseconds time, const Done& done) = 0;
  // The backend's Run and Quit.
  virtual void Run() = 0;
  virtual void Quit() = 0;
  // Destroys the backend's loop, or makes a new one.
  virtual void DropLoop() = 0;
  virtual void MakeLoop() = 0;

  // --- Showing a control.
  // Shows the control the way a host would: in its widget, alone in a window of the given
  // logical size, or with `beside` more pixels to its right for another widget. Returns
  // once the window is up at that size.
  virtual void Show(host::UserControl& control, int width, int height, int beside = 0) = 0;
  // Drops whatever Show made, as much of it as a case has left.
  virtual void Close() = 0;
  // The widget Show made, as an identity, or null once it has gone (with its window, say).
  virtual const void* Widget() const = 0;
  bool WidgetGone() const { return !Widget(); }
  // What the widget shows once its control has gone, where the backend knows it exactly.
  virtual std::optional<Rgb> BlankColour() = 0;
  // Makes a widget for the control and drops it again, without showing it: throws what the
  // widget's constructor throws.
  virtual void TryWidget(host::UserControl& control) = 0;
  // Resizes the window to the given logical size; returns at once.
  virtual void Resize(int width, int height) = 0;
  // The toolkit draws the widget again on its own, as after an expose.
  virtual void Redraw() = 0;
  // Carries out DestroyWidget, DestroyHandle or DestroyWindow; may be called from a handler.
  virtual void Destroy(Ending ending) = 0;
  // Stops the window being seen, or brings it back; Hide returns once the toolkit knows.
  virtual void Hide(Hiding hiding) = 0;
  virtual void Reveal(Hiding hiding) = 0;

  // --- Input, as a user gives it, at logical points of the widget; they return at once.
  virtual void Click(int x, int y, host::MouseButtons button) = 0;
  // A left press at one point, moved to another (which may be outside the widget) and
  // released there.
  virtual void Drag(int x0, int y0, int x1, int y1) = 0;

  // --- The menu a right click opened.
  // Whether the toolkit shows it now.
  virtual bool MenuIsOpen() = 0;
  // Its items, once the toolkit has laid them out.
  virtual std::vector<ShownItem> MenuItems() = 0;
  // Where it opened, relative to the click that opened it, in logical pixels: the place the
  // backend puts at the pointer (the menu's corner, or its first item inside a frame).
  virtual std::optional<std::pair<int, int>> MenuOffset() = 0;
  // How far right of and below the click that place may be.
  virtual int MenuReach() const = 0;
  // Which of its items show a check mark on the screen, read off a screenshot (left in
  // `shot`); nothing where the backend cannot tell.
  virtual std::optional<std::vector<bool>> MarksShown(Screenshot& shot) = 0;
  // Picks an item, as a user would.
  virtual void PickMenuItem(std::size_t index) = 0;

  // --- The screen.
  // What the screen shows of the control now.
  virtual Shown Look() = 0;

  // Looks, with the loop served in between, until what is shown passes the check; the last
  // look is saved under the name if none did. The look is left in `shown`, if given.
  bool Shows(const std::string& name, const std::function<bool(const Shown&)>& check, Shown* shown = nullptr);

  // Called with the control when the widget Show made raises SizeChanged; the Driver
  // subscribes it as it makes the widget. A case sets it before Show, and clears it.
  std::function<void(host::UserControl&)> on_size_changed;

 protected:
  // For the Driver's own SizeChanged handler. A copy is called: the handler may clear it.
  void RaiseSizeChanged(host::UserControl& control) const {
    if (const auto handler = on_size_changed) handler(control);
  }
};

}  // namespace ZembraFunctions::testing::backends
