# Run by CPack after the packages are made (CPACK_POST_BUILD_SCRIPTS).
#
# CPack writes an ldconfig call into the maintainer scripts of every package
# with a shared library, and cannot be told not to.  The packages activate
# the ldconfig trigger instead (control file "triggers"), as Debian's policy
# asks; their maintainer scripts, which do nothing else, are taken out.  So
# the packages also install with dpkg --root into a root that has no shell.
#
# The debug-symbol packages (<package>-dbgsym_*.ddeb) that CPack writes list
# their files in md5sums by their path in the build tree and carry no
# documents; each is unpacked, given correct md5sums and its documentation
# directory (a link to its package's, as Debian's own debug packages have),
# and packed again.
function(qmdrv_repack deb dir)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${dir}" "${deb}" OUTPUT_QUIET RESULT_VARIABLE rv)
  if(NOT rv EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -b ${deb} failed")
  endif()
  file(REMOVE_RECURSE "${dir}")
endfunction()

function(qmdrv_unpack deb dir)
  file(REMOVE_RECURSE "${dir}")
  get_filename_component(parent "${dir}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${dir}" RESULT_VARIABLE rv ERROR_VARIABLE err)
  if(NOT rv EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed: ${err}")
  endif()
endfunction()

set(_debs "")
foreach(_f IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(_dir_of "${_f}" DIRECTORY)
  file(GLOB _found "${_dir_of}/*.deb")
  list(APPEND _debs ${_found})
endforeach()
list(REMOVE_DUPLICATES _debs)
foreach(_deb IN LISTS _debs)
  get_filename_component(_name "${_deb}" NAME)
  get_filename_component(_dir_of "${_deb}" DIRECTORY)
  set(_dir "${_dir_of}/_qmdrv_repack/${_name}")
  qmdrv_unpack("${_deb}" "${_dir}")
  set(_changed FALSE)
  foreach(_script postinst postrm)
    if(EXISTS "${_dir}/DEBIAN/${_script}")
      file(READ "${_dir}/DEBIAN/${_script}" _text)
      string(REGEX REPLACE "#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi|[ \t\n]" "" _rest "${_text}")
      if(NOT _rest STREQUAL "")
        message(FATAL_ERROR "${_name}: ${_script} does more than call ldconfig:\n${_text}")
      endif()
      file(REMOVE "${_dir}/DEBIAN/${_script}")
      set(_changed TRUE)
    endif()
  endforeach()
  if(_changed)
    qmdrv_repack("${_deb}" "${_dir}")
  else()
    file(REMOVE_RECURSE "${_dir}")
  endif()
endforeach()

set(_ddebs "")
foreach(_f IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(_dir_of "${_f}" DIRECTORY)
  file(GLOB _found "${_dir_of}/*-dbgsym_*.ddeb")
  list(APPEND _ddebs ${_found})
endforeach()
list(REMOVE_DUPLICATES _ddebs)
foreach(_ddeb IN LISTS _ddebs)
  get_filename_component(_name "${_ddeb}" NAME)
  string(REGEX REPLACE "_.*" "" _package "${_name}")
  get_filename_component(_dir_of "${_ddeb}" DIRECTORY)
  set(_dir "${_dir_of}/_qmdrv_repack/${_package}")
  qmdrv_unpack("${_ddeb}" "${_dir}")
  # As Debian's own debug packages: the documents are those of the package
  # whose symbols these are (the debug package depends on it).
  string(REGEX REPLACE "-dbgsym$" "" _main "${_package}")
  file(MAKE_DIRECTORY "${_dir}/usr/share/doc")
  file(CREATE_LINK "${_main}" "${_dir}/usr/share/doc/${_package}" SYMBOLIC)
  file(GLOB_RECURSE _files LIST_DIRECTORIES false FOLLOW_SYMLINKS RELATIVE "${_dir}" "${_dir}/usr/lib/*")
  list(SORT _files)
  set(_md5sums "")
  foreach(_f IN LISTS _files)
    file(MD5 "${_dir}/${_f}" _sum)
    string(APPEND _md5sums "${_sum}  ${_f}\n")
  endforeach()
  file(WRITE "${_dir}/DEBIAN/md5sums" "${_md5sums}")
  qmdrv_repack("${_ddeb}" "${_dir}")
endforeach()
