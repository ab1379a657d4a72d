# Benchmarks of desktop capture against cava reading the same monitor of a private sound
# server (run with: cmake --build BUILD --target bench_capture_cpu, or bench_capture_latency;
# both need cava, sox and pulseaudio).
if(NOT TARGET zembra-player)
  return()
endif()
pkg_check_modules(BENCH_PULSE_SIMPLE IMPORTED_TARGET libpulse-simple)
if(NOT BENCH_PULSE_SIMPLE_FOUND)
  return()
endif()

add_executable(capture_latency capture_latency.cpp)
target_link_libraries(capture_latency PRIVATE PkgConfig::BENCH_PULSE_SIMPLE Threads::Threads)

add_custom_target(bench_capture_cpu
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/capture_cpu.sh $<TARGET_FILE:zembra-player> 20 3
  DEPENDS zembra-player
  USES_TERMINAL)
add_custom_target(bench_capture_latency
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/capture_latency.sh $<TARGET_FILE:zembra-player> $<TARGET_FILE:capture_latency> 3
  DEPENDS zembra-player capture_latency
  USES_TERMINAL)
