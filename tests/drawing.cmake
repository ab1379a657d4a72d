# Pixels that CairoGraphics paints, against the drawing conventions and plain Cairo.
zf_add_gtest(cairo_graphics_test cairo_graphics_test.cpp)
# Frames kept from paint to paint and repainted where they change, against full repaints.
zf_add_gtest(retained_graphics_test retained_graphics_test.cpp)
# The pixel mask and clear behind it, against a plain grid; built in, as the library's are hidden.
zf_add_gtest(pixel_mask_test pixel_mask_test.cpp ${PROJECT_SOURCE_DIR}/host/pixels/mask.cpp
             ${PROJECT_SOURCE_DIR}/host/pixels/pixel_fill.cpp)

# The tiles a painting touches, which the window backends clear and compare by; built in,
# as the backends build it.
zf_add_gtest(damage_test damage_test.cpp)
target_link_libraries(damage_test PRIVATE zf_backend_common)
