# Tests of the analysis library.
if(NOT TARGET ZembraFunctions-analysis)
  return()
endif()

zf_add_gtest(playback_clock_test analysis/playback_clock_test.cpp LABELS concurrency)
target_link_libraries(playback_clock_test PRIVATE ZembraFunctions-analysis)

# Capture against a private sound server; its child processes come from the tests' own
# helper, built here without GTK; its tones are written with libsndfile.
pkg_check_modules(ZF_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
add_library(zf_analysis_test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/gtk_subprocess.cpp)
target_link_libraries(zf_analysis_test_support PUBLIC GTest::gtest)
target_include_directories(zf_analysis_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
zf_add_gtest(capture_test analysis/capture_test.cpp LABELS concurrency)
target_link_libraries(capture_test PRIVATE ZembraFunctions-analysis zf_analysis_test_support PkgConfig::ZF_TEST_SNDFILE)
