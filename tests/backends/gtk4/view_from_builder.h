// A view made from a GtkBuilder file by C code, as a C program or a UI file would make one.
#pragma once

#include <ZembraFunctions/host/gtk4/control_view.h>

G_BEGIN_DECLS

// Builds a window holding a 90 x 50 ZfControlView and returns the view; the builder holds
// both until *builder is unreffed.
ZfControlView* zf_test_view_from_builder(GtkBuilder** builder, GtkWidget** window);

G_END_DECLS
