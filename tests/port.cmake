# Card start-up, port control and uplink link modes.
qmdrv_add_test(test_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_startup.cpp)
qmdrv_add_test(test_ports SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ports.cpp)
