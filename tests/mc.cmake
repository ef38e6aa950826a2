# Multicast groups and members, join and leave, flooding.
qmdrv_add_test(test_mc_groups SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mc_groups.cpp)
qmdrv_add_test(test_mc_flood SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mc_flood.cpp)
