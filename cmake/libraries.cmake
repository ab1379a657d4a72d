# What every shared library of the project has: no undefined symbols left for the loader to
# find, and only the ZembraFunctions API (and WildMatch) exported.
function(zf_shared_library_options target)
  target_link_options(${target} PRIVATE -Wl,--no-undefined
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/ZembraFunctions.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/ZembraFunctions.map)
endfunction()

# zf_find_backend(VAR MODULE...): whether a backend set to ON, OFF or AUTO in VAR is built,
# after looking for its pkg-config modules (imported as PkgConfig::<prefix>, given as
# PREFIX=module). Sets ZF_HAVE_<VAR> in the caller.
function(zf_find_backend var)
  set(wanted "${${var}}")
  set(found ON)
  if(wanted)
    foreach(entry IN LISTS ARGN)
      string(REPLACE "=" ";" entry "${entry}")
      list(GET entry 0 prefix)
      list(GET entry 1 module)
      if(wanted STREQUAL "AUTO")
        pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
      else()
        pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
      endif()
      if(NOT ${prefix}_FOUND)
        set(found OFF)
      endif()
    endforeach()
  else()
    set(found OFF)
  endif()
  set(ZF_HAVE_${var} ${found} PARENT_SCOPE)
endfunction()

# zf_install_component(TARGET COMPONENT HEADERS paths... [DEPENDENCY_CODE code]): installs a
# library of the package as CMake component COMPONENT: its public headers (folders and files
# under include/ZembraFunctions/; a missing one fails the configure), the library, its
# exported targets and the component's config file, which runs DEPENDENCY_CODE first.
function(zf_install_component target component)
  cmake_parse_arguments(ARG "" "DEPENDENCY_CODE" "HEADERS" ${ARGN})
  foreach(header IN LISTS ARG_HEADERS)
    set(path "${ZF_INCLUDE_DIR}/ZembraFunctions/${header}")
    get_filename_component(folder "${header}" DIRECTORY)
    if(IS_DIRECTORY "${path}")
      install(DIRECTORY "${path}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/ZembraFunctions/${folder}"
        COMPONENT ${component})
    elseif(EXISTS "${path}")
      install(FILES "${path}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/ZembraFunctions/${folder}"
        COMPONENT ${component})
    else()
      message(FATAL_ERROR "${target}: no public header ${path}")
    endif()
  endforeach()
  install(TARGETS ${target} EXPORT ZembraFunctions${component}Targets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT ${component}
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT ${component})
  install(EXPORT ZembraFunctions${component}Targets NAMESPACE ZembraFunctions::
    FILE ZembraFunctions${component}Targets.cmake
    DESTINATION "${ZF_INSTALL_CMAKEDIR}" COMPONENT ${component})
  set(ZF_COMPONENT ${component})
  set(ZF_COMPONENT_DEPENDENCIES "${ARG_DEPENDENCY_CODE}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/ZembraFunctionsComponent.cmake.in"
    "${PROJECT_BINARY_DIR}/ZembraFunctions${component}Config.cmake" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/ZembraFunctions${component}Config.cmake"
    DESTINATION "${ZF_INSTALL_CMAKEDIR}" COMPONENT ${component})
endfunction()

# zf_add_backend(TARGET COMPONENT HEADERS paths... SOURCES... [PC_REQUIRES modules]
#                [DEPENDENCY_CODE code] [LINK libs...]): a window backend as a library of its
# own, lib<TARGET>.so with the core's version, CMake component COMPONENT
# (ZembraFunctions::<COMPONENT>) and pkg-config file <TARGET>.pc, built with the backends'
# common room. HEADERS are its public header folders and files under include/ZembraFunctions/.
# DEPENDENCY_CODE is what the installed package runs to find the toolkit first.
function(zf_add_backend target component)
  cmake_parse_arguments(ARG "" "PC_REQUIRES;DEPENDENCY_CODE" "HEADERS;SOURCES;LINK" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  add_library(ZembraFunctions::${component} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME ${component})
  target_link_libraries(${target} PUBLIC ZembraFunctions ${ARG_LINK} PRIVATE zf_backend_common)
  zf_shared_library_options(${target})
  zf_install_rpath(${target} "${CMAKE_INSTALL_LIBDIR}")
  if(NOT ZF_INSTALL)
    return()
  endif()
  zf_install_component(${target} ${component} HEADERS ${ARG_HEADERS}
    DEPENDENCY_CODE "${ARG_DEPENDENCY_CODE}")
  set(zf_pc_name ${target})
  set(zf_pc_description "ZembraFunctions window backend: ${component}")
  set(zf_pc_requires "ZembraFunctions = ${PROJECT_VERSION} ${ARG_PC_REQUIRES}")
  set(zf_pc_libs "-l${target}")
  zf_write_pc_file(${target} ${component})
endfunction()

set(ZF_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/ZembraFunctions"
  CACHE STRING "Where the CMake package files are installed")
set(ZF_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  CACHE STRING "Where the pkg-config files are installed")

# The .pc file finds the prefix from its own location, so an installed tree can be moved
# (or installed with --prefix) without rewriting it; absolute directories are kept as given.
function(zf_pc_dir var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# zf_write_pc_file(NAME COMPONENT): writes and installs NAME.pc from the caller's
# zf_pc_description, zf_pc_requires, zf_pc_requires_private, zf_pc_libs and zf_pc_libs_private.
function(zf_write_pc_file name component)
  if(IS_ABSOLUTE "${ZF_INSTALL_PKGCONFIGDIR}")
    set(zf_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH up "/zf/${ZF_INSTALL_PKGCONFIGDIR}" "/zf")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(zf_pc_prefix "\${pcfiledir}/${up}")
  endif()
  zf_pc_dir(zf_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
  zf_pc_dir(zf_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
  set(zf_pc_name ${name})
  configure_file("${PROJECT_SOURCE_DIR}/cmake/ZembraFunctions.pc.in" "${PROJECT_BINARY_DIR}/${name}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${name}.pc" DESTINATION "${ZF_INSTALL_PKGCONFIGDIR}" COMPONENT ${component})
endfunction()

# zf_install_rpath(TARGET DESTINATION): the installed TARGET, put in DESTINATION (relative to
# the prefix), finds the package's libraries through a run path relative to itself, so an
# installed tree runs from any prefix with nothing in LD_LIBRARY_PATH.
function(zf_install_rpath target destination)
  file(RELATIVE_PATH to_lib "/zf/${destination}" "/zf/${CMAKE_INSTALL_LIBDIR}")
  if(to_lib STREQUAL "")
    set(to_lib ".")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
endfunction()
