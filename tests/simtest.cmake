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
  qmdrv_test_support qmdrv_sim_app ${QMDRV_GTEST} Threads::Threads)

add_executable(simtest ${SIMTEST_DIR}/simtest_main.cpp)
target_compile_options(simtest PRIVATE -fPIC)
target_link_libraries(simtest PRIVATE simtest_core)

# The shrunk sequences of the defects found, the reported ones, the text
# form, determinism, the self-check and shrinking.
qmdrv_add_test(test_simtest SOURCES ${SIMTEST_DIR}/test_simtest.cpp LIBS simtest_core)

# The runs, each its own test (label simtest): seeds of random sequences
# with faults at 0.2 and without, and the self-check.  The host build runs
# 20,000 steps each way; the sanitizer and ARM builds a smaller budget, the
# thread sanitizer also with the card's tasks running on the real clock.
if(CMAKE_CROSSCOMPILING)
  set(SIMTEST_SEEDS 1-3)
  set(SIMTEST_STEPS 200)
elseif(QMDRV_SANITIZE)
  set(SIMTEST_SEEDS 1-6)
  set(SIMTEST_STEPS 300)
else()
  set(SIMTEST_SEEDS 1-40)
  set(SIMTEST_STEPS 500)
endif()
function(simtest_run name)
  add_test(NAME SimTest.${name} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:simtest> ${ARGN})
  set_tests_properties(SimTest.${name} PROPERTIES LABELS simtest TIMEOUT 900 PROCESSORS 2)
endfunction()
simtest_run(Faults --seeds ${SIMTEST_SEEDS} --steps ${SIMTEST_STEPS} --faults 0.2 --jobs 2)
simtest_run(NoFaults --seeds ${SIMTEST_SEEDS} --steps ${SIMTEST_STEPS} --jobs 2)
simtest_run(SelfCheck --selfcheck)
if(QMDRV_SANITIZE MATCHES "thread")
  simtest_run(Tasks --seeds 1-6 --steps 300 --tasks --jobs 2)
endif()

# tools/run-simtest.sh reads a sequence named relative to the caller's
# directory, not to the repository's (the host preset's program it runs).
if(CMAKE_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build/host")
  set(_simtest_caller_dir ${CMAKE_CURRENT_BINARY_DIR}/simtest_caller)
  file(MAKE_DIRECTORY ${_simtest_caller_dir})
  file(WRITE ${_simtest_caller_dir}/steps.txt
    "add_transparent v=1 p=2 o=1 elems=113:-:-:0:1\nadd_port v=1 p=2 svcs=s:*+2500,s:150+3000~2000/3000\n")
  add_test(NAME SimTest.ScriptReadsTheSequenceInTheCallersDirectory
    COMMAND env QMDRV_SIMTEST_NO_BUILD=1 bash ${PROJECT_SOURCE_DIR}/tools/run-simtest.sh --sequence steps.txt
    WORKING_DIRECTORY ${_simtest_caller_dir})
  set_tests_properties(SimTest.ScriptReadsTheSequenceInTheCallersDirectory PROPERTIES
    LABELS simtest TIMEOUT 120 PASS_REGULAR_EXPRESSION "simtest: 2 steps passed")
endif()
