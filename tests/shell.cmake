# The simulator program (its options, scripts, sim commands and the command
# reference), the README's command lines and the shell in a real terminal.
qmdrv_add_test(test_sim SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sim.cpp LIBS qmdrv_sim_app)
target_compile_definitions(test_sim PRIVATE QMDRV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The README's command lines (tests, suites, presets, simulator options).
string(REPLACE ";" " " _qmdrv_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
add_test(NAME Readme.CommandLinesDoSomething
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_readme.sh ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/CMakePresets.json ${CMAKE_BINARY_DIR} "${_qmdrv_emulator}" $<TARGET_FILE:qmdrv_sim>
          ${CMAKE_CTEST_COMMAND})
set_tests_properties(Readme.CommandLinesDoSomething PROPERTIES TIMEOUT 120)

# The shell in a real terminal (tmux); skipped without tmux or line editing.
add_test(NAME Shell.InteractiveTerminal
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_interactive.sh $<TARGET_FILE:qmdrv_sim> ${SHELL_SIM_LINE_EDITING})
set_tests_properties(Shell.InteractiveTerminal PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
