# Tests of the simulated network processor itself.
file(GLOB NPD_SIM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_npd_sim*.cpp)
qmdrv_add_test(test_npd_sim SOURCES ${NPD_SIM_TEST_SOURCES} LIBS npd_sim_json)
find_program(NPD_TSHARK tshark)
if(NPD_TSHARK AND NOT CMAKE_CROSSCOMPILING)
  target_compile_definitions(test_npd_sim PRIVATE NPD_TSHARK="${NPD_TSHARK}")
endif()
target_compile_definitions(test_npd_sim PRIVATE NPD_TEST_TMPDIR="${CMAKE_CURRENT_BINARY_DIR}")
