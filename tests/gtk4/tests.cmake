# Tests of the GTK 4 backend, each process on a private Xvfb. GTK 3 and GTK 4 cannot share a
# process: nothing here links the GTK3 backend or its test support.
if(NOT TARGET ZembraFunctions-gtk4)
  return()
endif()
pkg_check_modules(ZF_TEST_X11 REQUIRED IMPORTED_TARGET x11)

# The X server and child process helpers know no toolkit, so they are built again here.
add_library(zf_gtk4_test_support STATIC
  gtk_subprocess.cpp gtk_xvfb.cpp gtk4/gtk4_test_env.cpp gtk4/view_from_builder.c)
target_include_directories(zf_gtk4_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/gtk4)
target_link_libraries(zf_gtk4_test_support PUBLIC ZembraFunctions-gtk4 GTest::gtest PkgConfig::ZF_TEST_X11)
target_compile_definitions(zf_gtk4_test_support PRIVATE ZF_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output")

# One process each, on its own Xvfb: the scaled screen and the GL renderer are chosen when
# GTK starts.
foreach(test gtk4_backend_test gtk4_hidpi_test gtk4_visualization_test gtk4_lifetime_test gtk4_x11_frames_test)
  zf_add_gtest(${test} gtk4/${test}.cpp LABELS window)
  target_link_libraries(${test} PRIVATE zf_gtk4_test_support)
endforeach()
# Mesa's GL threads leak from a module it has unloaded, and LeakSanitizer's tracer crashes on
# them at exit: under the sanitizers this one runs without leak checking, whatever the
# environment asks for.
if(ZF_SANITIZE)
  set(zf_gl_environment "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
endif()
zf_add_gtest(gtk4_gl_test gtk4/gtk4_gl_test.cpp LABELS window ENVIRONMENT ${zf_gl_environment})
target_link_libraries(gtk4_gl_test PRIVATE zf_gtk4_test_support)

# The frames and their damage need no display; they are private to the backend, so their
# sources are built in.
zf_add_gtest(gtk4_frame_pool_test gtk4/frame_pool_test.cpp ${PROJECT_SOURCE_DIR}/backends/gtk4/frame.cpp)
foreach(test gtk4_frame_pool_test)
  target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/backends)
  target_link_libraries(${test} PRIVATE zf_backend_common)
  target_link_libraries(${test} PRIVATE PkgConfig::GTK4)
endforeach()
