# The fuzz targets run over their seed corpora and generated inputs in every
# test build, so the sanitizer and ARM builds exercise them too.
file(GLOB QMDRV_FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
qmdrv_add_test(test_fuzz_replay SOURCES test_fuzz_replay.cpp ${QMDRV_FUZZ_TARGET_SOURCES})
target_include_directories(test_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
target_compile_definitions(test_fuzz_replay PRIVATE QMDRV_FUZZ_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus")
