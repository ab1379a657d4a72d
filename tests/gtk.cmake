# Tests of the GTK backend, each process on a private Xvfb.
if(NOT TARGET ZembraFunctions-gtk3)
  return()
endif()
add_library(zf_gtk_test_support STATIC gtk_subprocess.cpp gtk_xvfb.cpp gtk_test_env.cpp)
target_link_libraries(zf_gtk_test_support PUBLIC ZembraFunctions-gtk3 GTest::gtest)
target_include_directories(zf_gtk_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(zf_gtk_test_support PRIVATE ZF_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output")

zf_add_gtest(gtk_backend_test gtk_backend_test.cpp LABELS window)
target_link_libraries(gtk_backend_test PRIVATE zf_gtk_test_support)
zf_add_gtest(gtk_hidpi_test gtk_hidpi_test.cpp LABELS window)
target_link_libraries(gtk_hidpi_test PRIVATE zf_gtk_test_support)
# Handlers ending their control, widget or window from inside GTK's callbacks; a window
# destroyed inside a paint costs GDK a region it never frees.
add_executable(gtk_lifetime_test gtk_lifetime_test.cpp)
target_link_libraries(gtk_lifetime_test PRIVATE zf_gtk_test_support ZembraFunctions GTest::gtest GTest::gtest_main)
gtest_discover_tests(gtk_lifetime_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS window
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/data/gtk_lifetime.lsan.supp")
