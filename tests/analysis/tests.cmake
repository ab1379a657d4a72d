# Tests of the analysis library.
if(NOT TARGET ZembraFunctions-analysis)
  return()
endif()

zf_add_gtest(playback_clock_test analysis/playback_clock_test.cpp LABELS concurrency)
target_link_libraries(playback_clock_test PRIVATE ZembraFunctions-analysis)
