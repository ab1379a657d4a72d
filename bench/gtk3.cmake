# The GTK3 backend live in a window: CPU of the program and the X server
# (run with: cmake --build BUILD --target bench_gtk3_live).
if(NOT TARGET ZembraFunctions-gtk3)
  return()
endif()

add_executable(zf-gtk3-live gtk3_live_driver.cpp)
target_link_libraries(zf-gtk3-live PRIVATE ZembraFunctions-gtk3)

add_custom_target(bench_gtk3_live
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/backend_live_cpu.sh gtk3 $<TARGET_FILE:zf-gtk3-live> 30
  DEPENDS zf-gtk3-live
  USES_TERMINAL)
