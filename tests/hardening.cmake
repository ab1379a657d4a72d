# Hardening: a program that takes controls through their whole life (run by memcheck in
# scripts/ci/valgrind.sh, and here under whatever sanitizer the build has), and the soak.
add_executable(lifecycle_test lifecycle_main.cpp)
target_link_libraries(lifecycle_test PRIVATE ZembraFunctions)
add_test(NAME lifecycle_test COMMAND lifecycle_test)
set_tests_properties(lifecycle_test PROPERTIES LABELS lifecycle)

# The full 100,000 frames. Sanitized builds (unoptimised, instrumented) run a fifth of them
# to stay well under a minute, and their allocator keeps freed memory in its own caches,
# so their bound on growth is looser; LeakSanitizer looks for leaks there at exit.
add_executable(soak_test soak_test.cpp)
target_link_libraries(soak_test PRIVATE ZembraFunctions)
if(ZF_SANITIZE)
  set(zf_soak_args --frames 20000 --max-growth-kib 16384)
else()
  set(zf_soak_args --frames 100000 --max-growth-kib 4096)
endif()
add_test(NAME soak_test COMMAND soak_test ${zf_soak_args})
set_tests_properties(soak_test PROPERTIES LABELS soak TIMEOUT 120)
