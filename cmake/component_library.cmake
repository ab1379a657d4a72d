# zf_add_component_library(TARGET COMPONENT DESCRIPTION text HEADERS paths... SOURCES...
#                          [PC_LIBS_PRIVATE flags] [LINK_PRIVATE libs...]): a library of
# the package that is not a window backend, built and installed as a backend is
# (zf_add_backend): lib<TARGET>.so with the core's version, linked to the core, CMake
# component COMPONENT (ZembraFunctions::<COMPONENT>) and pkg-config file <TARGET>.pc.
# HEADERS are its public header folders and files under include/ZembraFunctions/, which the
# core's install leaves out (cmake/install.cmake). Private dependencies stay out of the
# installed CMake targets; the .pc file names them for static linking only, as flags, so a
# consumer's pkg-config needs no .pc file of theirs.
function(zf_add_component_library target component)
  cmake_parse_arguments(ARG "" "DESCRIPTION;PC_LIBS_PRIVATE" "HEADERS;SOURCES;LINK_PRIVATE" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  add_library(ZembraFunctions::${component} ALIAS ${target})
  # Installed, it finds the core beside itself: a program that links it alone (a C host)
  # needs no symbol of the core and so no path to it.
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME ${component}
    INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${target} PUBLIC ZembraFunctions PRIVATE ${ARG_LINK_PRIVATE})
  zf_shared_library_options(${target})
  if(NOT ZF_INSTALL)
    return()
  endif()
  zf_install_component(${target} ${component} HEADERS ${ARG_HEADERS})
  set(zf_pc_description "${ARG_DESCRIPTION}")
  set(zf_pc_requires "ZembraFunctions = ${PROJECT_VERSION}")
  set(zf_pc_requires_private "")
  set(zf_pc_libs "-l${target}")
  set(zf_pc_libs_private "${ARG_PC_LIBS_PRIVATE}")
  zf_write_pc_file(${target} ${component})
endfunction()
