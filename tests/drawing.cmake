# Pixels that CairoGraphics paints, against the drawing conventions and plain Cairo.
zf_add_gtest(cairo_graphics_test cairo_graphics_test.cpp)
