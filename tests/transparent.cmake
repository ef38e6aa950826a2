# Transparent and private-communication services.
qmdrv_add_test(test_transparent SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_transparent.cpp)
