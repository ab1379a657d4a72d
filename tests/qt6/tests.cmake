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

# The faces: VisualizationWidget, its Qt Designer plugin, and the Qt Quick item.
find_package(Qt6 QUIET COMPONENTS Test UiTools UiPlugin Quick)
if(TARGET Qt6::Test)
  zf_add_gtest(qt_face_test qt6/qt_face_test.cpp LABELS window)
  target_link_libraries(qt_face_test PRIVATE zf_qt_test_support Qt6::Test)
  if(TARGET zembrafunctions-designer AND TARGET Qt6::UiTools)
    # The .ui file through uic too, as a program built with it has it.
    qt_wrap_ui(zf_qt_ui_code qt6/data/visualization.ui)
    zf_add_gtest(qt_designer_test qt6/qt_designer_test.cpp ${zf_qt_ui_code} LABELS window)
    target_include_directories(qt_designer_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(qt_designer_test PRIVATE zf_qt_test_support Qt6::UiTools Qt6::UiPlugin)
    target_compile_definitions(qt_designer_test PRIVATE ZF_QT_PLUGIN_DIR="${PROJECT_BINARY_DIR}/qt6/plugins"
      ZF_QT_UI_FILE="${CMAKE_CURRENT_SOURCE_DIR}/qt6/data/visualization.ui")
    add_dependencies(qt_designer_test zembrafunctions-designer)
  endif()
  if(TARGET zembrafunctionsplugin)
    zf_add_gtest(qt_quick_test qt6/qt_quick_test.cpp LABELS window)
    target_link_libraries(qt_quick_test PRIVATE zf_qt_test_support ZembraFunctions-qt6-quick Qt6::Test Qt6::Quick)
    target_compile_definitions(qt_quick_test PRIVATE ZF_QT_QML_DIR="${PROJECT_BINARY_DIR}/qt6/qml"
      ZF_QT_QML_FILE="${CMAKE_CURRENT_SOURCE_DIR}/qt6/data/visualization.qml")
    add_dependencies(qt_quick_test zembrafunctionsplugin)
  endif()
endif()
