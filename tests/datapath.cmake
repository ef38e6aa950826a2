# The data path of the simulated processor: its own rules, and the card's
# services carrying frames, provisioned through the exported API.
file(GLOB DATAPATH_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_datapath*.cpp)
qmdrv_add_test(test_datapath SOURCES ${DATAPATH_TEST_SOURCES})
find_program(DATAPATH_TSHARK tshark)
if(DATAPATH_TSHARK AND NOT CMAKE_CROSSCOMPILING)
  target_compile_definitions(test_datapath PRIVATE DATAPATH_TSHARK="${DATAPATH_TSHARK}")
endif()
target_compile_definitions(test_datapath PRIVATE DATAPATH_TMPDIR="${CMAKE_CURRENT_BINARY_DIR}")
