# The documents against the code: the integration guide names every platform
# symbol with its signature and every no-op entry, and its C fragments
# compile; the architecture image is what Graphviz makes of its committed
# source (skipped without dot).  The
# guide is checked in the builds without sanitizers: their runtimes take
# the C library's functions over, so those lose their version there.
if(CMAKE_NM AND NOT QMDRV_SANITIZE)
  set(_qmdrv_platform_header_paths ${QMDRV_PLATFORM_HEADERS})
  list(TRANSFORM _qmdrv_platform_header_paths PREPEND ${PROJECT_SOURCE_DIR}/include/)
  add_test(NAME Docs.IntegrationGuideMatchesCode
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_docs.sh guide $<TARGET_FILE:qmdrv_switch> ${CMAKE_NM}
            ${PROJECT_SOURCE_DIR}/docs/integration.md ${PROJECT_SOURCE_DIR}/src/vro/vro40735/qmdrv_vro40735_noop.cpp
            ${_qmdrv_platform_header_paths})
  set_tests_properties(Docs.IntegrationGuideMatchesCode PROPERTIES TIMEOUT 60)
endif()
# The integration guide's C fragments compile as they stand against the
# public headers, with the headers they name.
add_test(NAME Docs.IntegrationGuideFragmentsCompile
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_docs.sh fragments ${CMAKE_C_COMPILER} ${PROJECT_SOURCE_DIR}/include --
          ${PROJECT_SOURCE_DIR}/docs/integration.md)
set_tests_properties(Docs.IntegrationGuideFragmentsCompile PROPERTIES TIMEOUT 60)
add_test(NAME Docs.ArchitectureDiagramCurrent
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_docs.sh diagram ${PROJECT_SOURCE_DIR}/docs/architecture.dot
          ${PROJECT_SOURCE_DIR}/docs/architecture.svg)
set_tests_properties(Docs.ArchitectureDiagramCurrent PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
add_test(NAME Docs.SubscriberGraphCurrent
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_docs.sh diagram ${PROJECT_SOURCE_DIR}/docs/subscriber.dot
          ${PROJECT_SOURCE_DIR}/docs/subscriber.svg)
set_tests_properties(Docs.SubscriberGraphCurrent PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
