# ONU and PON QinQ extension flows.
qmdrv_add_test(test_qinq SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_qinq.cpp)
