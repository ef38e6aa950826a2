# Traffic in the simulator: sim inject / egress / pcap, the relay of trapped
# frames and the TAP devices (the latter skipped without root and /dev/net/tun).
qmdrv_add_test(test_sim_traffic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sim_traffic.cpp LIBS qmdrv_sim_app)
target_compile_definitions(test_sim_traffic PRIVATE SIM_TRAFFIC_TMPDIR="${CMAKE_CURRENT_BINARY_DIR}")
if(DATAPATH_TSHARK AND NOT CMAKE_CROSSCOMPILING)
  target_compile_definitions(test_sim_traffic PRIVATE SIM_TRAFFIC_TSHARK="${DATAPATH_TSHARK}")
endif()
if(CMAKE_CROSSCOMPILING)
  target_compile_definitions(test_sim_traffic PRIVATE SIM_TRAFFIC_EMULATED)
endif()

# Real programs on both sides of the card (dnsmasq, dhclient, ping, tshark in
# network namespaces over TAP devices): host and sanitizer builds, as root.
if(NOT CMAKE_CROSSCOMPILING)
  qmdrv_add_test(test_tap_services SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tap_services.cpp LIBS qmdrv_sim_app)
  target_compile_definitions(test_tap_services PRIVATE TAP_TEST_TMPDIR="${CMAKE_CURRENT_BINARY_DIR}")
endif()
