# Flow identifiers, flow-in-FID records, VS VLANs and the flow primitives.
qmdrv_add_test(test_flowid SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_flowid.cpp)
qmdrv_add_test(test_vsvlan SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vsvlan.cpp)
qmdrv_add_test(test_flow_primitives SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_flow_primitives.cpp)
