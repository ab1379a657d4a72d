# Pixels that CairoGraphics paints, against the drawing conventions and plain Cairo.
zf_add_gtest(cairo_graphics_test cairo_graphics_test.cpp)
# Frames kept from paint to paint and repainted where they change, against full repaints.
zf_add_gtest(retained_graphics_test retained_graphics_test.cpp)
# The pixel mask and clear behind it, against a plain grid; built in, as the library's are hidden.
zf_add_gtest(pixel_mask_test pixel_mask_test.cpp ${PROJECT_SOURCE_DIR}/host/pixels/mask.cpp
             ${PROJECT_SOURCE_DIR}/host/pixels/pixel_fill.cpp)
