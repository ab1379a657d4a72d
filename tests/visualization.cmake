zf_add_gtest(event_test event_test.cpp)
zf_add_gtest(event_concurrency_test event_concurrency_test.cpp LABELS concurrency)
# Tunes AddressSanitizer's allocator for its resident-set readings, so it gets a binary of its own.
zf_add_gtest(event_memory_test event_memory_test.cpp)
zf_add_gtest(visualization_core_test visualization_core_test.cpp)
zf_add_gtest(painters_test painters_test.cpp)
zf_add_gtest(spectrum_test spectrum_test.cpp)
zf_add_gtest(band_menu_test band_menu_test.cpp)
# Replaces the global allocator, so it gets a binary of its own.
zf_add_gtest(allocation_test allocation_test.cpp)
