# Install rules: the public headers in their source layout, zf_export.h, the library with
# its SONAME link, a CMake package and a pkg-config file, all in GNUInstallDirs places.
include(CMakePackageConfigHelpers)

set(ZF_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/ZembraFunctions"
  CACHE STRING "Where the CMake package files are installed")
set(ZF_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  CACHE STRING "Where the pkg-config file is installed")
# Matches the INSTALL_INTERFACE include directory of the target.
set(zf_include_destination "${CMAKE_INSTALL_INCLUDEDIR}/ZembraFunctions")

# Every header under the three subsystem folders is public except these, files named
# *_internal.h and anything in a detail folder.
set(zf_internal_headers
  host/brush_pixels.h
  host/pixel_fill.h
  host/resource_id.h
  host/span_batch.h
  visualization/painter_math.h
  visualization/spectrum_math.h
  wildcard/segment_search.h)
if(NOT ZF_BUILD_GTK)
  list(APPEND zf_internal_headers host/gtk.h)
endif()
file(GLOB_RECURSE zf_public_headers RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/host/*.h"
  "${PROJECT_SOURCE_DIR}/visualization/*.h"
  "${PROJECT_SOURCE_DIR}/wildcard/*.h")
list(REMOVE_ITEM zf_public_headers ${zf_internal_headers})
list(FILTER zf_public_headers EXCLUDE REGEX "(^|/)detail/|_internal\\.h$")
foreach(header IN LISTS zf_public_headers)
  get_filename_component(dir "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${header}"
    DESTINATION "${zf_include_destination}/${dir}" COMPONENT Development)
endforeach()
install(FILES "${PROJECT_BINARY_DIR}/include/zf_export.h"
  DESTINATION "${zf_include_destination}" COMPONENT Development)

install(TARGETS ZembraFunctions EXPORT ZembraFunctionsTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
install(EXPORT ZembraFunctionsTargets
  NAMESPACE ZembraFunctions::
  FILE ZembraFunctionsTargets.cmake
  DESTINATION "${ZF_INSTALL_CMAKEDIR}"
  COMPONENT Development)

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/ZembraFunctionsConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/ZembraFunctionsConfig.cmake"
  INSTALL_DESTINATION "${ZF_INSTALL_CMAKEDIR}")
# The SOVERSION is the major version, so any release of the same major version will do.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/ZembraFunctionsConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/ZembraFunctionsConfig.cmake"
  "${PROJECT_BINARY_DIR}/ZembraFunctionsConfigVersion.cmake"
  DESTINATION "${ZF_INSTALL_CMAKEDIR}" COMPONENT Development)

# The .pc file finds the prefix from its own location, so an installed tree can be moved
# (or installed with --prefix) without rewriting it; absolute directories are kept as given.
function(zf_pc_dir var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${ZF_INSTALL_PKGCONFIGDIR}")
  set(zf_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH zf_pc_up "/zf/${ZF_INSTALL_PKGCONFIGDIR}" "/zf")
  string(REGEX REPLACE "/$" "" zf_pc_up "${zf_pc_up}")
  set(zf_pc_prefix "\${pcfiledir}/${zf_pc_up}")
endif()
zf_pc_dir(zf_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
zf_pc_dir(zf_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
set(zf_pc_requires "cairo")
if(ZF_BUILD_GTK)
  string(APPEND zf_pc_requires " gtk+-3.0")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/ZembraFunctions.pc.in"
  "${PROJECT_BINARY_DIR}/ZembraFunctions.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/ZembraFunctions.pc"
  DESTINATION "${ZF_INSTALL_PKGCONFIGDIR}" COMPONENT Development)
