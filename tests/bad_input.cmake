# Bad input over the whole API: every refused call answers its error, prints
# only its message and changes nothing in the library or the processor.
qmdrv_add_test(test_bad_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bad_input.cpp LIBS npd_sim_json)
# The API header, to tell every wrapper the table must cover.
target_compile_definitions(test_bad_input PRIVATE QMDRV_API_HEADER="${PROJECT_SOURCE_DIR}/include/qmdrv_switch_api.h")
