# The journal: the text of every recorded call read back, lines that do not
# read, what is recorded, the ring and the file, many threads, the running
# configuration rebuilding the card, the replay and its trace comparison.
qmdrv_add_test(test_journal SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_journal.cpp LIBS qmdrv_sim_app npd_sim_json)
target_compile_definitions(test_journal PRIVATE QMDRV_JOURNAL_TMPDIR="${CMAKE_CURRENT_BINARY_DIR}"
                                                QMDRV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                QMDRV_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
