# Reliability under faults: the fault-injection sweeps of the operations and
# of the start-up.
qmdrv_add_test(test_fault_sweep SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fault_sweep.cpp LIBS npd_sim_json)
# The sanitizers are here for the library and the stand-ins the sweeps drive:
# the sweeps' own bookkeeping (snapshots and checks over the library's
# tables) is left uninstrumented, which keeps them to seconds.
if(QMDRV_SANITIZE)
  target_compile_options(test_fault_sweep PRIVATE -fno-sanitize=all)
endif()
# Each run of the start-up sweep is a process of its own: where a process
# costs most the sweep takes every fourth call of the start-up.
if(QMDRV_SANITIZE OR CMAKE_CROSSCOMPILING)
  target_compile_definitions(test_fault_sweep PRIVATE QMDRV_STARTUP_SWEEP_STRIDE=4)
else()
  target_compile_definitions(test_fault_sweep PRIVATE QMDRV_STARTUP_SWEEP_STRIDE=1)
endif()
# Golden traces of canonical scenarios (tests/golden; tools/update-golden.sh
# writes them anew for review).
qmdrv_add_test(test_golden SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_golden.cpp)
target_compile_definitions(test_golden PRIVATE QMDRV_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# Request sequences with a failing processor call, each with its clean-up
# (the inverse, or the same delete again), against the state the successful
# requests alone give.
qmdrv_add_test(test_request_sequences SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_request_sequences.cpp LIBS npd_sim_json)
