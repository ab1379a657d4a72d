#!/usr/bin/python3
"""A GTK 3 window from Python (PyGObject): a ZfControlView showing a generated signal through
the analyser, or with --capture what the desktop plays. GI_TYPELIB_PATH names the installed
lib/girepository-1.0 if not a system path. Left click: the next view; right click: the bands."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("ZembraFunctionsGtk3", "1.0")
gi.require_version("ZembraFunctionsAnalysis", "1.0")
from gi.repository import Gdk, GLib, Gtk, ZembraFunctionsAnalysis as Analysis, ZembraFunctionsGtk3 as Zf

from example_signal import RATE, Signal

BLOCK = RATE // 50  # pushed every 20 ms


def rgba(css):
    color = Gdk.RGBA()
    color.parse(css)
    return color


def make_window(capture=False):
    view = Zf.ControlView(view=Zf.VisualizationType.SPECTRUM, bands=64, scale=Analysis.FrequencyScale.LOG,
                          fore_color=rgba("#40c8ff"), back_color=rgba("#101018"))
    if capture:  # the default output's monitor, into an analyser the view makes
        view.attach_capture(None)
    else:
        view.attach_analyser(Analysis.Analyser.new(RATE, 2))
        signal = Signal()
        GLib.timeout_add(1000 * BLOCK // RATE, lambda: view.push_pcm(Analysis.SampleFormat.S16, signal.next(BLOCK)))
    view.connect("notify::bands", lambda v, _: print("bands:", v.props.bands, flush=True))
    window = Gtk.Window(title="ZembraFunctions from Python", default_width=640, default_height=200)
    window.add(view)
    return window, view


if __name__ == "__main__":
    window, _ = make_window(capture="--capture" in sys.argv)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
