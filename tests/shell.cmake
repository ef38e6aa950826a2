# The host shell on the library's command table, the simulator program (its
# options, scripts, sim commands and the command reference), and what the
# command handlers answer.
qmdrv_add_test(test_shell_table SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shell_table.cpp)
qmdrv_add_test(test_sim SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sim.cpp LIBS qmdrv_sim_app)
target_compile_definitions(test_sim PRIVATE QMDRV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
qmdrv_add_test(test_cli_output SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_output.cpp)
