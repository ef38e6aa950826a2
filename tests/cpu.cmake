# CPU packet path: receive, transmit, software FDB, management modes, and the
# virtual network device stand-in.
file(GLOB CPU_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_cpu*.cpp)
qmdrv_add_test(test_cpu SOURCES ${CPU_TEST_SOURCES})
