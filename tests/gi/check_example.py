#!/usr/bin/python3
"""Runs a Python example (examples/gtk3_view.py or gtk4_view.py) on an X server and checks it
as a user would see it: the view shows the analyser's bars, each property reads back what was
set, a band count picked from the view's menu (a real right click and a real click on the
item, through xdotool) arrives through notify::bands, and a capture with no sound server to
reach fails with a message. Exits 0 when all holds.
Usage: check_example.py EXAMPLE.py   (DISPLAY and GI_TYPELIB_PATH set)"""
import importlib.util
import os
import subprocess
import sys
import time

path = sys.argv[1]
gtk = "4.0" if "gtk4" in os.path.basename(path) else "3.0"
sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
spec = importlib.util.spec_from_file_location("example", path)
example = importlib.util.module_from_spec(spec)
spec.loader.exec_module(example)

import gi  # noqa: E402

gi.require_version("GdkX11", gtk)
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401

if gtk == "4.0":
    gi.require_version("Graphene", "1.0")
    from gi.repository import Graphene  # noqa: E402

failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def pump(done, seconds=10):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if done():
            return True
        time.sleep(0.01)
    return done()


def pump_for(seconds):
    pump(lambda: False, seconds)


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


# Where a point of a widget is: its toplevel X window and the point within it.
def place(widget, x, y):
    if gtk == "4.0":
        native = widget.get_native()
        ok, point = widget.compute_point(native, Graphene.Point().init(x, y))
        nx, ny = native.get_surface_transform()
        return native.get_surface().get_xid(), nx + point.x, ny + point.y
    toplevel = widget.get_toplevel()
    wx, wy = widget.translate_coordinates(toplevel, x, y)
    return toplevel.get_window().get_xid(), wx, wy


def click(widget, x, y, button):
    xid, px, py = place(widget, x, y)
    xdotool("mousemove", "--window", xid, int(px), int(py), "click", button)


def shown_pixels(widget):
    """The screen's pixels over the widget, as rows of (r, g, b)."""
    xid, x0, y0 = place(widget, 0, 0)
    width = widget.get_width() if gtk == "4.0" else widget.get_allocated_width()
    height = widget.get_height() if gtk == "4.0" else widget.get_allocated_height()
    ppm = subprocess.run(["import", "-window", str(xid), "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    header = ppm.split(b"\n", 3)
    columns = int(header[1].split()[0])
    data = header[3]
    return [[tuple(data[3 * ((int(y0) + y) * columns + int(x0) + x):][:3]) for x in range(width)] for y in range(height)]


def open_menu_items(view):
    """The items of the view's menu while it shows, in order."""
    if gtk == "4.0":
        popovers = [c for c in iter_children(view) if isinstance(c, Gtk.Popover) and c.get_visible()]
        return [b for b in walk(popovers[0]) if b.__gtype__.name == "GtkModelButton" and b.get_visible()] if popovers else []
    menus = [m for m in Gtk.Menu.get_for_attach_widget(view) if m.get_visible()]
    return menus[0].get_children() if menus and menus[0].get_mapped() else []


def iter_children(widget):
    child = widget.get_first_child()
    while child:
        yield child
        child = child.get_next_sibling()


def walk(widget):
    for child in iter_children(widget):
        yield child
        yield from walk(child)


window, view = example.make_window()
if gtk == "4.0":
    window.present()
else:
    window.show_all()
check(pump(lambda: view.get_mapped() and view.get_allocated_width() > 0), "the window shows")
pump_for(0.5)

# The analyser's bars: the view shows more than its background.
back = view.props.back_color
back = (round(back.red * 255), round(back.green * 255), round(back.blue * 255))
pixels = [p for row in shown_pixels(view) for p in row]
drawn = sum(p != back for p in pixels)
check(drawn > len(pixels) // 100, f"the view shows bars ({drawn} of {len(pixels)} pixels are not the background)")

# What the example set, then each property set and read back.
check(view.props.bands == 64 and view.props.view == example.Zf.VisualizationType.SPECTRUM, "the example's settings")
check(view.get_analyser() is not None and view.get_analyser().pushed() > 0, "the signal reaches the analyser")
color = Gdk.RGBA()
color.parse("#336699")
for name, value in (("view", example.Zf.VisualizationType.SCOPE), ("view", example.Zf.VisualizationType.SPECTRUM),
                    ("bands", 32), ("fore-color", color), ("back-color", color),
                    ("scale", example.Analysis.FrequencyScale.LINEAR)):
    view.set_property(name, value)
    got = view.get_property(name)
    if isinstance(value, Gdk.RGBA):
        check(got.equal(value), f"{name} reads back {value.to_string()}")
    else:
        check(got == value, f"{name} reads back {value.value_nick if hasattr(value, 'value_nick') else value}")
view.props.bands = 64

# A band count picked from the menu, with the mouse.
seen = []
view.connect("notify::bands", lambda v, _: seen.append(v.props.bands))
click(view, 30, 30, 3)
check(pump(lambda: len(open_menu_items(view)) == 7), "a right click opens the band menu")
pump_for(0.2)
items = open_menu_items(view)
if len(items) == 7:
    item = items[0]
    width = item.get_width() if gtk == "4.0" else item.get_allocated_width()
    height = item.get_height() if gtk == "4.0" else item.get_allocated_height()
    click(item, width // 2, height // 2, 1)
    check(pump(lambda: seen == [8]), f"the pick of 8 bands arrives through notify::bands (saw {seen})")
check(view.props.bands == 8, "the view has 8 bands")

# --capture, against a sound server that is not there: a state and a message, told on the
# main loop through notify::capture-state.
os.environ["PULSE_SERVER"] = "unix:/nonexistent/zembra-no-server"
capture_window, capturing = example.make_window(capture=True)
states = []
capturing.connect("notify::capture-state", lambda v, _: states.append(v.props.capture_state.value_nick))
State = example.Zf.ViewCaptureState
check(capturing.props.capture_state == State.CONNECTING and capturing.get_analyser() is not None,
      "a capture starts, into an analyser the view made")
check(pump(lambda: states == ["failed"]), f"with no server it fails (saw {states})")
error = capturing.props.capture_error or ""
check(error.startswith("no sound server (") and error == capturing.get_capture_error(), f"and says why: {error}")
capturing.detach_capture()
check(capturing.props.capture_state == State.NONE and capturing.props.capture_error is None, "detached, it is none")

sys.exit(1 if failures else 0)
