# VLAN analysis of service descriptors; HQoS, shapers and scheduling.
qmdrv_add_test(test_vlaninfo SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vlaninfo.cpp)
qmdrv_add_test(test_qos SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_qos.cpp)
