# Speed of the exported wildcard matcher; measure a Release build.
zf_add_bench(wildmatch_bench wildmatch_bench.cpp)
