# Seeded simulation testing (tests/simtest): random operation sequences with
# random processor faults, an oracle after every step, a fresh card replaying
# the successful steps, traffic at the end.  The harness is a library that
# the simtest program, its regression tests and the benchmark link.
set(SIMTEST_DIR ${CMAKE_CURRENT_LIST_DIR}/simtest)
add_library(simtest_core STATIC ${SIMTEST_DIR}/simtest_step.cpp ${SIMTEST_DIR}/simtest_frames.cpp
  ${SIMTEST_DIR}/simtest_model.cpp ${SIMTEST_DIR}/simtest_oracle.cpp ${SIMTEST_DIR}/simtest_traffic.cpp ${SIMTEST_DIR}/simtest_run.cpp)
target_include_directories(simtest_core PUBLIC ${SIMTEST_DIR})
target_compile_options(simtest_core PRIVATE -fPIC)
target_link_libraries(simtest_core PUBLIC qmdrv_switch npd_sim npd_sim_json bep_posix card_sim shell_sim vnetdev_sim
  qmdrv_test_support ${QMDRV_GTEST} Threads::Threads)

add_executable(simtest ${SIMTEST_DIR}/simtest_main.cpp)
target_compile_options(simtest PRIVATE -fPIC)
target_link_libraries(simtest PRIVATE simtest_core)
