# Frames of the control beside the cost of clearing the image; measure a Release build.
zf_add_bench(visualization_bench visualization_bench.cpp)
