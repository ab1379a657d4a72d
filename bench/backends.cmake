# The backends' frame clear beside the loop it replaced; measure a Release build.
zf_add_bench(frame_clear_bench frame_clear_bench.cpp)
target_link_libraries(frame_clear_bench PRIVATE zf_backend_common)
