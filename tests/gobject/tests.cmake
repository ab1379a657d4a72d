# ZfControlView in either GTK: the cases both share (gobject/view_cases.h), with a C program's
# view (gobject/view_from_c.c, compiled as C99), each process on its own Xvfb.
if(TARGET zf_gtk_test_support)
  zf_add_gtest(gtk3_view_test gobject/gtk3_view_test.cpp gobject/view_from_c.c LABELS window)
  target_include_directories(gtk3_view_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gobject)
  target_link_libraries(gtk3_view_test PRIVATE zf_gtk_test_support)
endif()
if(TARGET zf_gtk4_test_support)
  zf_add_gtest(gtk4_view_test gobject/gtk4_view_test.cpp gobject/view_from_c.c LABELS window)
  target_include_directories(gtk4_view_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gobject)
  target_compile_definitions(gtk4_view_test PRIVATE ZF_TEST_GTK4)
  target_link_libraries(gtk4_view_test PRIVATE zf_gtk4_test_support)
endif()
# The analyser's GLib face needs no display.
if(TARGET PkgConfig::ZF_GOBJECT)
  zf_add_gtest(analyser_gobject_test gobject/analyser_gobject_test.cpp gobject/analyser_from_c.c)
  target_link_libraries(analyser_gobject_test PRIVATE ZembraFunctions-analysis PkgConfig::ZF_GOBJECT)
endif()
