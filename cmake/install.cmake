# Install rules of the core library: its public headers under include/ZembraFunctions/ as
# they are in the source tree, the library with its SONAME link, a CMake package and a pkg-config file, all in GNUInstallDirs places. The window
# backends and the analysis install themselves as components (cmake/libraries.cmake,
# zf_add_backend; cmake/component_library.cmake).
include(CMakePackageConfigHelpers)

set(zf_include_destination "${CMAKE_INSTALL_INCLUDEDIR}/ZembraFunctions")

# The core's public headers are include/ZembraFunctions/ but for the folders and files that
# other libraries of the package install with their own components.
install(DIRECTORY "${ZF_INCLUDE_DIR}/ZembraFunctions/" DESTINATION "${zf_include_destination}"
  COMPONENT Development
  REGEX "/host/(gtk3|gtk4|qt6|gobject)(/|$)|/host/gtk\\.h$|/ZembraFunctions/analysis(/|$)" EXCLUDE)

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
