# Tests of the analysis library: its transform and bin map against double-precision
# references, the analyser's exactness, formats, frames and connections, and its C face.
if(NOT TARGET ZembraFunctions-analysis)
  return()
endif()

# The double-precision references transform with FFTW's double-precision library.
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)

# zf_add_analysis_test(name source... [LABELS ...]): a test of the analysis library; the
# library's private headers are reached as "analysis/file.h".
function(zf_add_analysis_test name)
  zf_add_gtest(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ZembraFunctions-analysis PkgConfig::FFTW3)
endfunction()

# The parts the library keeps hidden: the padded transform, the bin map, the ring.
zf_add_analysis_test(analysis_parts_test analysis/padded_fft_test.cpp analysis/bin_map_test.cpp
  analysis/sample_ring_test.cpp)
target_link_libraries(analysis_parts_test PRIVATE zf_analysis_parts)
zf_add_analysis_test(analysis_exactness_test analysis/exactness_test.cpp)
zf_add_analysis_test(analysis_analyser_test analysis/analyser_test.cpp)
zf_add_analysis_test(analysis_connection_test analysis/connection_test.cpp)
# Replaces the global allocator, so it gets a binary of its own.
zf_add_analysis_test(analysis_allocation_test analysis/allocation_test.cpp)

# The pushing thread against the frames read, also run on its own under ThreadSanitizer.
add_test(NAME analysis_concurrency COMMAND analysis_parts_test --gtest_filter=SampleRingTest.*Concurrent*)
set_tests_properties(analysis_concurrency PROPERTIES LABELS concurrency)
add_test(NAME analysis_connection_concurrency COMMAND analysis_connection_test --gtest_filter=*AnotherThread*)
set_tests_properties(analysis_connection_concurrency PROPERTIES LABELS concurrency)

# The C header must compile as strict C99, without any C++ flags.
add_executable(analysis_c_test analysis/c_interface_test.c)
set_target_properties(analysis_c_test PROPERTIES
  LINKER_LANGUAGE C
  C_STANDARD 99
  C_STANDARD_REQUIRED ON
  C_EXTENSIONS OFF)
target_compile_options(analysis_c_test PRIVATE -pedantic-errors)
target_link_libraries(analysis_c_test PRIVATE ZembraFunctions-analysis m)
add_test(NAME analysis_c_test COMMAND analysis_c_test)

# The playback clock: its readers on other threads too.
zf_add_analysis_test(playback_clock_test analysis/playback_clock_test.cpp LABELS concurrency)

# Capture against a private sound server; its child processes come from the tests' own
# helper (backends/support, which knows no toolkit); its tones are written with libsndfile.
pkg_check_modules(ZF_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
zf_add_analysis_test(capture_test analysis/capture_test.cpp LABELS concurrency)
target_link_libraries(capture_test PRIVATE zf_test_support PkgConfig::ZF_TEST_SNDFILE)

# The capture's C header as strict C99, against no sound server.
add_executable(capture_c_test analysis/capture_c_test.c)
set_target_properties(capture_c_test PROPERTIES
  LINKER_LANGUAGE C
  C_STANDARD 99
  C_STANDARD_REQUIRED ON
  C_EXTENSIONS OFF)
target_compile_definitions(capture_c_test PRIVATE _POSIX_C_SOURCE=200809L)
target_compile_options(capture_c_test PRIVATE -pedantic-errors)
target_link_libraries(capture_c_test PRIVATE ZembraFunctions-analysis)
add_test(NAME capture_c_test COMMAND capture_c_test)

# The analyser's GLib face needs no display.
if(TARGET PkgConfig::ZF_GOBJECT)
  zf_add_gtest(analyser_gobject_test analysis/analyser_gobject_test.cpp analysis/analyser_from_c.c)
  target_link_libraries(analyser_gobject_test PRIVATE ZembraFunctions-analysis PkgConfig::ZF_GOBJECT)
endif()
