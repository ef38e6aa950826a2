# MAC table: aging and learning, FDB queries and deletion, MAC-move
# detection, SC-VLAN forwarding.
qmdrv_add_test(test_fdb SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fdb.cpp)
qmdrv_add_test(test_fdb_l2move SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fdb_l2move.cpp)
qmdrv_add_test(test_fdb_scvlan SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fdb_scvlan.cpp)
