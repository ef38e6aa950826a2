# OS-layer and card-services stand-ins, port map and identifiers.
qmdrv_add_test(test_bep_posix SOURCES test_bep_posix.cpp)
qmdrv_add_test(test_card_sim SOURCES test_card_sim.cpp)
qmdrv_add_test(test_portmap SOURCES test_portmap.cpp)
# The tests check the CPU MAC address against the library's build setting.
target_compile_definitions(test_portmap PRIVATE QMDRV_CPU_MAC_OUI=${QMDRV_CPU_MAC_OUI})
# Lock order of the library's named locks, checked by the OS-layer stand-in.
qmdrv_add_test(test_lock_order SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lock_order.cpp)
target_compile_definitions(test_lock_order PRIVATE QMDRV_LOCK_ORDER_HEADER="${PROJECT_SOURCE_DIR}/src/switch_common.h")
