# Symbol table and dynamic section of the built library (nm -D, readelf -d):
# the API, the dispatch table and the reserved areas are exported, every
# platform symbol stays undefined, and no stand-in is recorded as needed.
# CMAKE_NM / CMAKE_READELF are the cross tools when cross-compiling.
if(NOT CMAKE_NM)
  message(WARNING "no nm found: the symbol test is not registered")
  return()
endif()
if(CMAKE_READELF)
  set(_qmdrv_readelf ${CMAKE_READELF})
else()
  set(_qmdrv_readelf -)
endif()
add_test(NAME LibrarySymbols.ApiExportedPlatformUndefined
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_symbols.sh $<TARGET_FILE:qmdrv_switch>
          ${CMAKE_NM} ${_qmdrv_readelf} ${CMAKE_OBJDUMP})
set_tests_properties(LibrarySymbols.ApiExportedPlatformUndefined PROPERTIES TIMEOUT 60)
