# Log, debug flags, trace helpers, descriptor dumps, record layouts and the
# host-shell stand-in.
qmdrv_add_test(test_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log.cpp)
qmdrv_add_test(test_records SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_records.cpp)
qmdrv_add_test(test_shell_sim SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shell_sim.cpp)
