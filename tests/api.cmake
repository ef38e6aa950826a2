# API wrappers and the dispatch table.
qmdrv_add_test(test_api_wrappers SOURCES test_api_wrappers.cpp)
# The operation list, to tell the line of a wrapper's failure message, and
# the public header, to compare its declarations with the list.
target_compile_definitions(test_api_wrappers PRIVATE
  QMDRV_OPS_LIST="${PROJECT_SOURCE_DIR}/include/qmdrv_switch_ops.def"
  QMDRV_API_HEADER="${PROJECT_SOURCE_DIR}/include/qmdrv_switch_api.h")
