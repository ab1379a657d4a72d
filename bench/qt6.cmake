# The Qt 6 backend live in a window: CPU of the program and the X server
# (run with: cmake --build BUILD --target bench_qt6_live).
if(NOT TARGET ZembraFunctions-qt6)
  return()
endif()

add_executable(zf-qt6-live qt6_live_driver.cpp)
target_link_libraries(zf-qt6-live PRIVATE ZembraFunctions-qt6)

add_custom_target(bench_qt6_live
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/backend_live_cpu.sh qt6 $<TARGET_FILE:zf-qt6-live> 30
  DEPENDS zf-qt6-live
  USES_TERMINAL)
