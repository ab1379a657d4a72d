# The API reference: Doxygen over the public headers, warnings (an undocumented public member
# among them) treated as errors. cmake --build BUILD --target docs; the pages land in
# BUILD/docs/html.
find_program(ZF_DOXYGEN doxygen)
if(NOT ZF_DOXYGEN)
  message(STATUS "doxygen not found: no 'docs' target")
  return()
endif()
set(ZF_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
set(ZF_DOCS_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(ZF_DOCS_INPUT "${ZF_INCLUDE_DIR}/ZembraFunctions ${PROJECT_SOURCE_DIR}/docs ${PROJECT_SOURCE_DIR}/README.md")
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
add_custom_target(docs
  COMMAND ${ZF_DOXYGEN} ${PROJECT_BINARY_DIR}/Doxyfile
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "API reference into ${ZF_DOCS_OUTPUT}/html"
  VERBATIM)
