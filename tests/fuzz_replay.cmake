# The fuzz targets run over generated inputs in every test build, so the
# sanitizer and ARM builds exercise them too.
qmdrv_add_test(test_fuzz_replay SOURCES test_fuzz_replay.cpp ${PROJECT_SOURCE_DIR}/fuzz/fuzz_service_descriptor.cpp)
