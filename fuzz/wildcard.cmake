# The fuzzer compiles the matcher's sources itself rather than linking the
# library, so that they carry coverage instrumentation.
add_executable(wildmatch_fuzz
  wildmatch_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/wildcard/wildmatch.cpp
  ${PROJECT_SOURCE_DIR}/wildcard/segment_search.cpp)
target_include_directories(wildmatch_fuzz PRIVATE ${PROJECT_SOURCE_DIR} ${ZF_INCLUDE_DIR})
target_compile_options(wildmatch_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
target_link_options(wildmatch_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
