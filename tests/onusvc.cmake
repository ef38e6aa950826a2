# ONU VLAN services: the ONU transparent-service entries and the no-op entries.
qmdrv_add_test(test_onu_vlan_service SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_onu_vlan_service.cpp LIBS npd_sim_json)
