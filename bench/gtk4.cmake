# The GTK 4 backend live in a window: CPU of the program and the X server
# (run with: cmake --build BUILD --target bench_gtk4_live).
if(NOT TARGET ZembraFunctions-gtk4)
  return()
endif()

add_executable(zf-gtk4-live gtk4_live_driver.cpp)
target_link_libraries(zf-gtk4-live PRIVATE ZembraFunctions-gtk4)

add_custom_target(bench_gtk4_live
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/backend_live_cpu.sh gtk4 $<TARGET_FILE:zf-gtk4-live> 30
  DEPENDS zf-gtk4-live
  USES_TERMINAL)
