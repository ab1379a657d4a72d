# Tests of the exported wildcard matcher.
zf_add_gtest(wildmatch_test wildmatch_test.cpp LABELS wildcard)
target_link_libraries(wildmatch_test PRIVATE ${CMAKE_DL_LIBS})

# The header must compile as strict C99, without any C++ flags.
add_executable(wildmatch_c_test wildmatch_c_test.c)
set_target_properties(wildmatch_c_test PROPERTIES
  LINKER_LANGUAGE C
  C_STANDARD 99
  C_STANDARD_REQUIRED ON
  C_EXTENSIONS OFF)
target_compile_options(wildmatch_c_test PRIVATE -pedantic-errors)
target_link_libraries(wildmatch_c_test PRIVATE ZembraFunctions)
add_test(NAME wildmatch_c_test COMMAND wildmatch_c_test)
set_tests_properties(wildmatch_c_test PROPERTIES LABELS wildcard)

# Calls from several threads at once, also run on its own under ThreadSanitizer.
add_test(NAME wildmatch_concurrency COMMAND wildmatch_test --gtest_filter=WildMatchTest.ConcurrentCallsAgree)
set_tests_properties(wildmatch_concurrency PROPERTIES LABELS "wildcard;concurrency")
