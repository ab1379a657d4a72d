# Benchmarks of the demo player: headless render cost by part, and the live window's CPU use
# (run with: cmake --build BUILD --target bench_player_live).
if(NOT TARGET zembra-player)
  return()
endif()

zf_add_bench(player_render_bench player_render_bench.cpp)
target_link_libraries(player_render_bench PRIVATE zembra_player_core)

add_custom_target(bench_player_live
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/player_live_cpu.sh $<TARGET_FILE:zembra-player> 30
  DEPENDS zembra-player
  USES_TERMINAL)
