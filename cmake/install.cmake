# Install rules of the core library: its public headers under include/ZembraFunctions/ in
# their source layout with the generated export.h and version.h, the library with its SONAME
# link, a CMake package and a pkg-config file, all in GNUInstallDirs places. The window
# backends install themselves as components (cmake/libraries.cmake, zf_add_backend).
include(CMakePackageConfigHelpers)

set(zf_include_destination "${CMAKE_INSTALL_INCLUDEDIR}/ZembraFunctions")

# Every header under the three subsystem folders is public except these, files named
# *_internal.h and anything in a detail folder; the backends' and the drawing fast paths'
# folders are not part of the core's headers.
set(zf_internal_headers
  host/resource_id.h
  visualization/painter_math.h
  visualization/spectrum_math.h
  wildcard/segment_search.h)
file(GLOB_RECURSE zf_public_headers RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/host/*.h"
  "${PROJECT_SOURCE_DIR}/visualization/*.h"
  "${PROJECT_SOURCE_DIR}/wildcard/*.h")
list(REMOVE_ITEM zf_public_headers ${zf_internal_headers})
list(FILTER zf_public_headers EXCLUDE REGEX "(^|/)detail/|_internal\\.h$|^host/(pixels|gtk3|gtk4|qt6)/|^host/gtk\\.h$")
foreach(header IN LISTS zf_public_headers)
  get_filename_component(dir "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${header}"
    DESTINATION "${zf_include_destination}/${dir}" COMPONENT Development)
endforeach()
install(FILES "${ZF_INCLUDE_DIR}/ZembraFunctions/export.h" "${ZF_INCLUDE_DIR}/ZembraFunctions/version.h"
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

set(zf_pc_description "Spectrum and oscilloscope display control for audio players, and a wildcard matcher")
set(zf_pc_requires "cairo")
set(zf_pc_requires_private "pixman-1")
set(zf_pc_libs "-lZembraFunctions")
set(zf_pc_libs_private "-pthread")
zf_write_pc_file(ZembraFunctions Development)
