# Benchmarks of the demo player: headless render cost by part, the raw frames' pixel
# conversion, the live window's CPU use and the render beside ffmpeg (run with: cmake --build
# BUILD --target bench_player_live, or bench_player_vs_ffmpeg).
if(NOT TARGET zembra-player)
  return()
endif()

zf_add_bench(player_render_bench player_render_bench.cpp)
target_link_libraries(player_render_bench PRIVATE zembra_player_core)
zf_add_bench(rgba_conversion_bench rgba_conversion_bench.cpp)
target_link_libraries(rgba_conversion_bench PRIVATE zembra_player_core)

add_custom_target(bench_player_live
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/player_live_cpu.sh $<TARGET_FILE:zembra-player> 30
  DEPENDS zembra-player
  USES_TERMINAL)

# The off-screen render beside ffmpeg's own visualisers (needs sox and ffmpeg).
add_custom_target(bench_player_vs_ffmpeg
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/player_vs_ffmpeg.sh $<TARGET_FILE:zembra-player> 3
  DEPENDS zembra-player
  USES_TERMINAL)

# Start-up to a visible window and resident memory of the live player (and of any other
# program beside it): bench/player_window_cost.sh.
find_package(X11 REQUIRED)
if(TARGET X11::Xdamage)
  add_executable(zf-window-shown window_shown.cpp)
  target_link_libraries(zf-window-shown PRIVATE X11::X11 X11::Xdamage)
  add_custom_target(bench_player_window
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/player_window_cost.sh $<TARGET_FILE:zf-window-shown> 5 $<TARGET_FILE:zembra-player>
    DEPENDS zembra-player zf-window-shown
    USES_TERMINAL)
endif()
