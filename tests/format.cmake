# The layout of the sources: the lines changed since the formatting base
# are formatted as .clang-format says (tools/check-format.sh; skipped
# without clang-format 14 or outside a git checkout).  Checked once, in the
# host builds: the sanitizer and cross builds compile the same sources.
if(NOT QMDRV_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME Format.ChangedLinesFormatted COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check-format.sh)
  set_tests_properties(Format.ChangedLinesFormatted PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
