# The library's binary interface against what abi/ keeps of it
# (tools/abi.sh; tools/abi-update.sh regenerates abi/):
#   - every exported name the host relies on is still exported, in every build;
#   - the ABI gate: abidiff against the baseline of the card's 32-bit ARM
#     build, which fails on any change but added functions and globals.
if(NOT CMAKE_NM)
  message(WARNING "no nm found: the exported-names test is not registered")
  return()
endif()
add_test(NAME LibraryAbi.ExportedNamesKept
  COMMAND bash ${PROJECT_SOURCE_DIR}/tools/abi.sh check-names $<TARGET_FILE:qmdrv_switch> ${CMAKE_NM}
          ${PROJECT_SOURCE_DIR}/abi/exported-names.txt)
set_tests_properties(LibraryAbi.ExportedNamesKept PROPERTIES TIMEOUT 60)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_test(NAME LibraryAbi.CompatibleWithBaseline
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/abi.sh check $<TARGET_FILE:qmdrv_switch>
            ${PROJECT_SOURCE_DIR}/abi/libqmdrv_switch.abi)
  set_tests_properties(LibraryAbi.CompatibleWithBaseline PROPERTIES TIMEOUT 120)
endif()
