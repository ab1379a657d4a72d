# The headless loop's timers at scale; measure a Release build.
zf_add_bench(headless_timer_bench headless_timer_bench.cpp)
