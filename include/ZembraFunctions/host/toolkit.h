// The toolkit layer the control is built on: a control base class, events, timers,
// context menus, and drawing with brushes and pens. Backends: host/headless.h (no display)
// here; host/gtk3/gtk.h, host/qt6/qt.h and host/gtk4/gtk.h in libraries of their own.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include "brush.h"
#include "cairo_graphics.h"
#include "color.h"
#include "context_menu.h"
#include "event.h"
#include "event_args.h"
#include "geometry.h"
#include "graphics.h"
#include "image.h"
#include "message_loop.h"
#include "paint_history.h"
#include "pen.h"
#include "recording_graphics.h"
#include "timer.h"
#include "user_control.h"

#include <ZembraFunctions/pop_macros.h>
