# OS-layer and card-services stand-ins, port map and identifiers.
qmdrv_add_test(test_bep_posix SOURCES test_bep_posix.cpp)
qmdrv_add_test(test_card_sim SOURCES test_card_sim.cpp)
qmdrv_add_test(test_portmap SOURCES test_portmap.cpp)
# The tests check the CPU MAC address against the library's build setting.
target_compile_definitions(test_portmap PRIVATE QMDRV_CPU_MAC_OUI=${QMDRV_CPU_MAC_OUI})
