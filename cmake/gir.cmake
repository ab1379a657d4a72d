# GObject Introspection data of the libraries with a GLib face: a .gir and a .typelib per
# namespace, made at build time with g-ir-scanner and g-ir-compiler and installed to
# share/gir-1.0 and <libdir>/girepository-1.0. The typelib in the build tree names the
# library by its path there, the installed one by its path under the prefix given to
# cmake --install, so that GI_TYPELIB_PATH alone finds both.
#
# The scanner reads copies of the public headers (in BUILD/gir/include, first on its include
# path): Doxygen's /** comments, which it would take for malformed GTK-Doc, become plain
# comments, and the analyser's C header is given GLib's names for its types (ZfAnalyser for
# zf_analyser, ...), which the typedefs of analysis/gobject.h make the same types for C.
# What the scanner reads about each function is in the comment blocks of its sources.
set(ZF_BUILD_GIR AUTO CACHE STRING "Make GObject Introspection data: ON, OFF or AUTO")
set(ZF_HAVE_GIR OFF)
if(ZF_BUILD_GIR)
  find_program(ZF_GIR_SCANNER g-ir-scanner)
  find_program(ZF_GIR_COMPILER g-ir-compiler)
  if(ZF_GIR_SCANNER AND ZF_GIR_COMPILER)
    set(ZF_HAVE_GIR ON)
  elseif(NOT ZF_BUILD_GIR STREQUAL "AUTO")
    message(FATAL_ERROR "ZF_BUILD_GIR=${ZF_BUILD_GIR} needs g-ir-scanner and g-ir-compiler (gobject-introspection)")
  endif()
endif()
# In the cache too, for scripts that look at a build.
set(ZF_HAVE_GIR ${ZF_HAVE_GIR} CACHE INTERNAL "Whether GObject Introspection data is made")
set(ZF_GIR_DIR "${PROJECT_BINARY_DIR}/gir")
set(ZF_GIR_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/gir-1.0")
set(ZF_TYPELIB_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/girepository-1.0")
# The analyser's C types under GLib's names, for the scanner's copy of analysis.h.
set(ZF_GIR_RENAMES
  zf_analyser=ZfAnalyser zf_frequency_scale=ZfFrequencyScale zf_analysis_status=ZfAnalysisStatus
  zf_position_func=ZfPositionFunc zf_destroy_func=ZfDestroyFunc)

# zf_gir_header(HEADER): the scanner's copy of include/ZembraFunctions/HEADER, made when CMake
# runs (and again whenever the header changes); sets zf_gir_header_copy in the caller.
function(zf_gir_header header)
  set(input "${ZF_INCLUDE_DIR}/ZembraFunctions/${header}")
  set(copy "${ZF_GIR_DIR}/include/ZembraFunctions/${header}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
  file(READ "${input}" text)
  string(REPLACE "/**" "/*" text "${text}")
  foreach(rename IN LISTS ZF_GIR_RENAMES)
    string(REPLACE "=" ";" rename "${rename}")
    list(GET rename 0 from)
    list(GET rename 1 to)
    # Twice: a name right after another shares the character between them with the first match.
    foreach(pass 1 2)
      string(REGEX REPLACE "(^|[^A-Za-z0-9_])${from}([^A-Za-z0-9_]|$)" "\\1${to}\\2" text "${text}")
    endforeach()
  endforeach()
  # Rewritten only when it changes, so the scanner runs again only then.
  file(WRITE "${copy}.new" "${text}")
  configure_file("${copy}.new" "${copy}" COPYONLY)
  set(zf_gir_header_copy "${copy}" PARENT_SCOPE)
endfunction()

# zf_add_gir(TARGET NAMESPACE COMPONENT component HEADERS headers... [READ_HEADERS headers...]
#            SOURCES files... [PACKAGES pkg-config modules...] [INCLUDES Gir-Version...]
#            [GIR_DEPENDS namespaces of this tree...]): NAMESPACE-1.0.gir and .typelib for the
# shared library TARGET. HEADERS (under include/ZembraFunctions/) hold the namespace's
# symbols; READ_HEADERS are only included by them. SOURCES hold the comment blocks.
function(zf_add_gir target namespace)
  if(NOT ZF_HAVE_GIR)
    return()
  endif()
  cmake_parse_arguments(ARG "" "COMPONENT" "HEADERS;READ_HEADERS;SOURCES;PACKAGES;INCLUDES;GIR_DEPENDS" ${ARGN})
  set(version 1.0)
  set(gir "${ZF_GIR_DIR}/${namespace}-${version}.gir")
  set(typelib "${ZF_GIR_DIR}/${namespace}-${version}.typelib")
  set(scanned)
  set(depends)
  foreach(header IN LISTS ARG_HEADERS ARG_READ_HEADERS)
    zf_gir_header(${header})
    list(APPEND depends "${zf_gir_header_copy}")
    if(header IN_LIST ARG_HEADERS)
      list(APPEND scanned "${zf_gir_header_copy}")
    endif()
  endforeach()
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE)
    list(APPEND sources "${source}")
  endforeach()
  set(args --quiet --warn-all --namespace=${namespace} --nsversion=${version}
    --identifier-prefix=Zf --symbol-prefix=zf --library=$<TARGET_FILE_BASE_NAME:${target}>
    --library-path=$<TARGET_FILE_DIR:${target}> -L$<TARGET_FILE_DIR:${target}>
    "-I${ZF_GIR_DIR}/include" "-I${ZF_INCLUDE_DIR}" --include=GObject-2.0 --output=${gir})
  foreach(header IN LISTS ARG_HEADERS)
    list(APPEND args "--c-include=ZembraFunctions/${header}")
  endforeach()
  foreach(package IN LISTS ARG_PACKAGES)
    list(APPEND args "--pkg=${package}")
  endforeach()
  foreach(include IN LISTS ARG_INCLUDES)
    list(APPEND args "--include=${include}")
  endforeach()
  foreach(dependency IN LISTS ARG_GIR_DEPENDS)
    list(APPEND args "--include-uninstalled=${ZF_GIR_DIR}/${dependency}-${version}.gir")
    list(APPEND depends "${ZF_GIR_DIR}/${dependency}-${version}.gir")
  endforeach()
  # The scanner builds a program that loads the library to read its types; under the
  # sanitizers the program needs their runtime too, and leaks of GLib's type system are no
  # finding of ours.
  set(environment)
  if(ZF_SANITIZE)
    list(APPEND environment "CC=${CMAKE_C_COMPILER}" "LDFLAGS=-fsanitize=${ZF_SANITIZE}" "ASAN_OPTIONS=detect_leaks=0")
  endif()
  add_custom_command(OUTPUT "${gir}"
    COMMAND ${CMAKE_COMMAND} -E env ${environment} ${ZF_GIR_SCANNER} ${args} ${scanned} ${sources}
    DEPENDS ${target} ${depends} ${sources}
    WORKING_DIRECTORY "${ZF_GIR_DIR}"
    COMMENT "GObject Introspection data of ${target}: ${namespace}-${version}.gir"
    VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_command(OUTPUT "${typelib}"
    COMMAND ${ZF_GIR_COMPILER} "--includedir=${ZF_GIR_DIR}"
      "--shared-library=$<TARGET_FILE_DIR:${target}>/$<TARGET_SONAME_FILE_NAME:${target}>" "${gir}" -o "${typelib}"
    DEPENDS "${gir}"
    COMMENT "${namespace}-${version}.typelib"
    VERBATIM)
  add_custom_target(${target}-gir ALL DEPENDS "${typelib}")
  foreach(dependency IN LISTS ARG_GIR_DEPENDS)
    add_dependencies(${target}-gir ${ZF_GIR_TARGET_${dependency}})
  endforeach()
  set(ZF_GIR_TARGET_${namespace} ${target}-gir CACHE INTERNAL "")

  if(NOT ZF_INSTALL)
    return()
  endif()
  install(FILES "${gir}" DESTINATION "${ZF_GIR_INSTALL_DIR}" COMPONENT ${ARG_COMPONENT})
  # The typelib names the library where this install puts it.
  install(CODE "
    set(zf_libdir \"${CMAKE_INSTALL_LIBDIR}\")
    if(NOT IS_ABSOLUTE \"\${zf_libdir}\")
      set(zf_libdir \"\${CMAKE_INSTALL_PREFIX}/\${zf_libdir}\")
    endif()
    set(zf_typelib_dir \"${ZF_TYPELIB_INSTALL_DIR}\")
    if(NOT IS_ABSOLUTE \"\${zf_typelib_dir}\")
      set(zf_typelib_dir \"\${CMAKE_INSTALL_PREFIX}/\${zf_typelib_dir}\")
    endif()
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${zf_typelib_dir}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${zf_typelib_dir}/${namespace}-${version}.typelib\")
    execute_process(COMMAND \"${ZF_GIR_COMPILER}\" \"--includedir=${ZF_GIR_DIR}\"
        \"--shared-library=\${zf_libdir}/$<TARGET_SONAME_FILE_NAME:${target}>\" \"${gir}\"
        -o \"\$ENV{DESTDIR}\${zf_typelib_dir}/${namespace}-${version}.typelib\"
      RESULT_VARIABLE zf_result)
    if(NOT zf_result EQUAL 0)
      message(FATAL_ERROR \"g-ir-compiler failed for ${namespace}-${version}.gir\")
    endif()
  " COMPONENT ${ARG_COMPONENT})
endfunction()
