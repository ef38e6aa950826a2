# IP source binding and anti-spoofing; ONU statistics.
qmdrv_add_test(test_ipbind SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ipbind.cpp)
qmdrv_add_test(test_onu_stats SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_onu_stats.cpp)
