# Diagnostic command line: registration, parsers and the commands of every area.
qmdrv_add_test(test_cli SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli.cpp)
qmdrv_add_test(test_cli_areas SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_areas.cpp)
qmdrv_add_test(test_cli_security SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_security.cpp)
qmdrv_add_test(test_cli_fdb SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_fdb.cpp)
