# Field-processor rule store, trap rules and user ACLs.
qmdrv_add_test(test_acl_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_acl_store.cpp)
qmdrv_add_test(test_acl_trap SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_acl_trap.cpp)
