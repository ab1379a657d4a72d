# Benchmarks of the analysis library: its cost per frame at several rates and of its parts
# (Google Benchmark), and against GStreamer's spectrum element over a minute of music (run
# with: cmake --build BUILD --target bench_analysis_vs_gstreamer; needs sox and
# gstreamer1.0-tools with gstreamer1.0-plugins-good).
if(NOT TARGET ZembraFunctions-analysis)
  return()
endif()

zf_add_bench(analysis_bench analysis_bench.cpp)
target_link_libraries(analysis_bench PRIVATE ZembraFunctions-analysis zf_analysis_parts)

pkg_check_modules(BENCH_SNDFILE QUIET IMPORTED_TARGET sndfile)
if(NOT BENCH_SNDFILE_FOUND)
  return()
endif()
# A minute of a file through the analyser as a host at 10 frames/s would, or only decoded.
add_executable(analysis_file_cpu analysis_file_cpu.cpp)
target_link_libraries(analysis_file_cpu PRIVATE ZembraFunctions-analysis PkgConfig::BENCH_SNDFILE)
add_custom_target(bench_analysis_vs_gstreamer
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/analysis_vs_gstreamer.sh $<TARGET_FILE:analysis_file_cpu> 3
  DEPENDS analysis_file_cpu
  USES_TERMINAL)
