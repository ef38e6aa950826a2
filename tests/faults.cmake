# Reliability under faults: the fault-injection sweeps of the operations and
# of the start-up.
qmdrv_add_test(test_fault_sweep SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fault_sweep.cpp LIBS npd_sim_json)
