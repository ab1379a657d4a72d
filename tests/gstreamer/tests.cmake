# Tests of the GStreamer plugin: the element through GstHarness, in processes that load the
# plugin from this build and keep their registry in a folder of their own.
if(NOT TARGET gstzembrafunctions)
  return()
endif()
pkg_check_modules(GST_CHECK REQUIRED IMPORTED_TARGET gstreamer-check-1.0)
pkg_get_variable(zf_gst_system_plugin_dir gstreamer-1.0 pluginsdir)

add_library(zf_gst_test_support STATIC gstreamer/gst_test_env.cpp)
target_link_libraries(zf_gst_test_support PUBLIC PkgConfig::GST_CHECK PkgConfig::GST_AUDIO PkgConfig::GST_VIDEO
  GTest::gtest)
target_include_directories(zf_gst_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/gstreamer)
target_compile_definitions(zf_gst_test_support PRIVATE
  ZF_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output"
  ZF_GST_PLUGIN_DIR="$<TARGET_FILE_DIR:gstzembrafunctions>"
  ZF_GST_SYSTEM_PLUGIN_DIR="${zf_gst_system_plugin_dir}")

# zf_add_gst_test(name source... [LABELS ...]): a GoogleTest binary with the GStreamer test
# support and the analysis library, run once the plugin is built.
function(zf_add_gst_test name)
  zf_add_gtest(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zf_gst_test_support ZembraFunctions::Analysis)
  add_dependencies(${name} gstzembrafunctions)
endfunction()

zf_add_gst_test(gst_visualizer_test gstreamer/visualizer_test.cpp)
zf_add_gst_test(gst_playbin_test gstreamer/playbin_test.cpp)

# GStreamer's own tools are not built with the sanitizers, so they cannot load a sanitized plugin.
if(NOT ZF_SANITIZE)
  add_test(NAME gst_launch_test COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gstreamer/launch_test.sh
    $<TARGET_FILE_DIR:gstzembrafunctions>)
  set_tests_properties(gst_launch_test PROPERTIES LABELS no-sanitizer)
endif()

# The leak tracer follows GStreamer's objects and buffers, not each block of memory: tens of
# thousands of those would make its report slow to build.
zf_add_gst_test(gst_leaks_test gstreamer/leaks_test.cpp LABELS leaks
  ENVIRONMENT "GST_TRACERS=leaks(GstBuffer,GstBufferPool,GstCaps,GstEvent,GstElement,GstPad,GstQuery)")
# Replaces the global allocator, so it gets a binary of its own.
zf_add_gst_test(gst_allocation_test gstreamer/allocation_test.cpp)
# GLib's slice allocator and Cairo order their memory's reuse between threads with code
# built without ThreadSanitizer: the slices come from malloc here, Cairo's reports are left
# out. One test, with two variables in its environment, so it is added as one.
add_executable(gst_concurrency_test gstreamer/concurrency_test.cpp)
target_link_libraries(gst_concurrency_test PRIVATE zf_gst_test_support GTest::gtest GTest::gtest_main)
add_dependencies(gst_concurrency_test gstzembrafunctions)
add_test(NAME gst_concurrency_test COMMAND gst_concurrency_test)
set_tests_properties(gst_concurrency_test PROPERTIES LABELS concurrency ENVIRONMENT
  "G_SLICE=always-malloc;TSAN_OPTIONS=halt_on_error=1:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/data/gstreamer.tsan.supp")
