# API wrappers and the dispatch table.
qmdrv_add_test(test_api_wrappers SOURCES test_api_wrappers.cpp)
# The wrapper source, to tell the line of a wrapper's failure message.
target_compile_definitions(test_api_wrappers PRIVATE
  QMDRV_API_SOURCE="${PROJECT_SOURCE_DIR}/src/qmdrv_switch_api.cpp")
