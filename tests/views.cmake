# The operator's views of the simulated card: one subscriber in one command
# (records beside the processor's read-backs), and the documents' examples
# run as they are written: the README's and the simulator guide's
# transcripts, the rendered subscriber graph, and the DHCP-through-TAP
# example (as root, in network namespaces; skipped where it cannot run).
qmdrv_add_test(test_sim_views SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sim_views.cpp LIBS qmdrv_sim_app)
target_compile_definitions(test_sim_views PRIVATE QMDRV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                  SIM_VIEWS_TMPDIR="${CMAKE_CURRENT_BINARY_DIR}")
if(CMAKE_CROSSCOMPILING)
  target_compile_definitions(test_sim_views PRIVATE SIM_VIEWS_EMULATED)
endif()
