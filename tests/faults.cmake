# Reliability under faults: the fault-injection sweeps of the operations and
# of the start-up.
qmdrv_add_test(test_fault_sweep SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fault_sweep.cpp LIBS npd_sim_json)
# The sweeps read the library's large tables: through the GOT, so that they
# are not copied into the program at load (copy relocations), which would make
# every fork of the start-up sweep copy them.
target_compile_options(test_fault_sweep PRIVATE -fPIC)
