# Tests of the Qt 6 backend. Each program starts its own Xvfb and has no GTK in it.
if(NOT TARGET ZembraFunctions-qt6)
  return()
endif()
# The X server and child-process helpers of the GTK tests use neither GTK nor Qt.
add_library(zf_qt_test_support STATIC gtk_subprocess.cpp gtk_xvfb.cpp qt6/qt_test_env.cpp)
target_link_libraries(zf_qt_test_support PUBLIC ZembraFunctions-qt6 GTest::gtest)
target_include_directories(zf_qt_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(zf_qt_test_support PRIVATE ZF_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output")

set(zf_qt_tests qt_backend_test qt_depth16_test qt_hidpi_test qt_window_test qt_lifetime_test)
foreach(test IN LISTS zf_qt_tests)
  zf_add_gtest(${test} qt6/${test}.cpp LABELS window)
  target_link_libraries(${test} PRIVATE zf_qt_test_support)
endforeach()
# The window test runs the example too, as a user would.
if(TARGET zf-example-qt6)
  target_compile_definitions(qt_window_test PRIVATE ZF_QT_EXAMPLE="$<TARGET_FILE:zf-example-qt6>")
  add_dependencies(qt_window_test zf-example-qt6)
endif()
