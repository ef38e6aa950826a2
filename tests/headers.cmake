# The installed headers: each compiles alone as C11 and as C++17 under
# -pedantic -Werror (every header of the three packages: the library's own,
# the platform interfaces, the stand-ins'), and the public headers keep
# their contract (parameters named, result codes named, the link-change
# entry declared and documented).
set(_qmdrv_installed_headers ${QMDRV_PUBLIC_HEADERS})
foreach(h IN LISTS QMDRV_PLATFORM_HEADERS)
  list(APPEND _qmdrv_installed_headers ${PROJECT_SOURCE_DIR}/include/${h})
endforeach()
add_test(NAME Headers.EachCompilesAloneAsC11AndCxx17
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_headers.sh compile ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER}
          ${_qmdrv_installed_headers} -- ${QMDRV_SIM_HEADERS})
set_tests_properties(Headers.EachCompilesAloneAsC11AndCxx17 PROPERTIES TIMEOUT 120)
add_test(NAME Headers.PublicContract
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_headers.sh contract ${PROJECT_SOURCE_DIR} ${QMDRV_PUBLIC_HEADERS})
set_tests_properties(Headers.PublicContract PROPERTIES TIMEOUT 60)
# Every console line of the library goes through switch_console, the one
# place that hands it to the host's console sink.
add_test(NAME Console.EveryLineGoesThroughTheSink
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_headers.sh console ${PROJECT_SOURCE_DIR})
set_tests_properties(Console.EveryLineGoesThroughTheSink PROPERTIES TIMEOUT 60)
