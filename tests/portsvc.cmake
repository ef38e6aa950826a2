# Port VLAN services: provisioning over a PON port, removal by port, volt re-attachment.
qmdrv_add_test(test_port_vlan_service SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_port_vlan_service.cpp)
