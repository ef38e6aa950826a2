# Warm start: a restart of the control process while the processor keeps its
# state (the simulator's restart, the warm-start journal, a restart in the
# middle of a request at each of its processor calls).
qmdrv_add_test(test_warm_start SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_warm_start.cpp LIBS qmdrv_sim_app npd_sim_json)
# Each restart in the middle of a request is a process of its own: where a
# process costs most the sweep takes every fourth call.
if(QMDRV_SANITIZE OR CMAKE_CROSSCOMPILING)
  target_compile_definitions(test_warm_start PRIVATE QMDRV_WARM_CRASH_STRIDE=4)
endif()
