# The spectrum pipeline fuzzer. It links a static copy of the library's sources built with
# the sanitizers instead of the shared library, so they see inside the pipeline and the
# painters. Only visualization/ carries coverage: that is what guides libFuzzer, and the
# pixel loops under host/ would only slow every run down with comparisons to trace.
get_target_property(zf_fuzz_sources ZembraFunctions SOURCES)
get_target_property(zf_fuzz_includes ZembraFunctions INCLUDE_DIRECTORIES)
get_target_property(zf_fuzz_links ZembraFunctions LINK_LIBRARIES)
add_library(zf_fuzz_library STATIC ${zf_fuzz_sources})
target_include_directories(zf_fuzz_library PUBLIC ${zf_fuzz_includes})
# Static: ZF_EXPORT expands to nothing.
target_compile_definitions(zf_fuzz_library PUBLIC ZF_STATIC_DEFINE)
target_link_libraries(zf_fuzz_library PUBLIC ${zf_fuzz_links})
target_compile_options(zf_fuzz_library PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all)
set(zf_fuzz_covered ${zf_fuzz_sources})
list(FILTER zf_fuzz_covered INCLUDE REGEX "/visualization/[^/]*\\.cpp$")
set_source_files_properties(${zf_fuzz_covered} PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)

add_executable(spectrum_fuzz spectrum_fuzz.cpp)
target_compile_options(spectrum_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
target_link_options(spectrum_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(spectrum_fuzz PRIVATE zf_fuzz_library)
