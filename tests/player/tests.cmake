# Tests of the demo player: its side of the analysis, its command line, headless renders, and the
# window under a private Xvfb.
if(NOT TARGET zembra-player)
  return()
endif()

foreach(test player_analysis_test player_audio_test rgba_conversion_test)
  zf_add_gtest(${test} player/${test}.cpp)
  target_link_libraries(${test} PRIVATE zembra_player_core)
endforeach()

# zf_add_player_test(name [LABELS ...]): a test that runs the zembra-player executable.
# The player reads no settings file of the machine's user: XDG_CONFIG_HOME names a folder
# that is not there, unless a test sets its own.
function(zf_add_player_test name)
  zf_add_gtest(${name} player/${name}.cpp ${ARGN} ENVIRONMENT XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/no-settings)
  target_link_libraries(${name} PRIVATE zembra_player_core zf_test_support)
  target_compile_definitions(${name} PRIVATE ZEMBRA_PLAYER_PATH="$<TARGET_FILE:zembra-player>")
  add_dependencies(${name} zembra-player)
endfunction()

zf_add_player_test(player_bad_files_test)
zf_add_player_test(player_cli_test)
zf_add_player_test(player_output_test)
zf_add_player_test(player_render_test)
zf_add_player_test(player_settings_test)
zf_add_player_test(player_axis_test)
zf_add_player_test(player_window_test LABELS window)

# The player as a desktop visualiser: its parts, and a private sound server.
foreach(test player_playlist_test player_theme_test)
  zf_add_gtest(${test} player/${test}.cpp)
  target_link_libraries(${test} PRIVATE zembra_player_core)
endforeach()
zf_add_player_test(player_sound_test)
zf_add_player_test(player_desktop_test)
zf_add_player_test(player_keys_test LABELS window)
zf_add_player_test(player_end_test LABELS window)
zf_add_player_test(player_window_faults_test LABELS window)

# The player and the window examples keep GL unloaded.
zf_add_player_test(player_no_gl_test LABELS window)
foreach(example gtk3 gtk4 qt6)
  if(TARGET zf-example-${example})
    string(TOUPPER ${example} upper)
    target_compile_definitions(player_no_gl_test PRIVATE ZF_EXAMPLE_${upper}="$<TARGET_FILE:zf-example-${example}>")
    add_dependencies(player_no_gl_test zf-example-${example})
  endif()
endforeach()
