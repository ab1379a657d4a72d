// A reference on a GObject for the length of a callback or an emission: a handler may drop
// every other reference (destroy the widget, or the window holding it), and what GTK or
// GObject does after the handler must still find a live object.
#pragma once

#include <glib-object.h>

namespace ZembraFunctions::host::gobject {

class Hold {
 public:
  explicit Hold(gpointer object) : object_(g_object_ref(object)) {}
  ~Hold() { g_object_unref(object_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  gpointer object_;
};

}  // namespace ZembraFunctions::host::gobject
