# A busy card: host threads, the receive, transmit and MAC-move tasks, for
# QMDRV_STRESS_SECONDS (3 by default) under a watchdog.
qmdrv_add_test(test_stress SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stress.cpp)
