# Install rules and Debian packages of the library.
#
# Three install components, one Debian package each (cpack -G DEB):
#   runtime  libqmdrv-switch1     the library with its SONAME
#   dev      libqmdrv-switch-dev  headers (include/qmdrv_switch/, the platform
#                                 interfaces apart in .../platform/), the
#                                 pkg-config file qmdrv_switch.pc, the CMake
#                                 package qmdrv_switch, the integration guide
#   sim      qmdrv-switch-sim     the stand-ins of the platform, the simulated
#                                 card qmdrv_sim, their headers (.../sim/),
#                                 qmdrv_switch_sim.pc, the simulator guide and
#                                 the command reference
# Libraries go to lib/<multiarch> (lib/x86_64-linux-gnu, lib/arm-linux-gnueabihf)
# so that the amd64 and armhf packages sit side by side.  The binaries are
# packaged stripped; their debug information goes to -dbgsym packages
# (.ddeb).  Each package carries its copyright file, its Debian changelog and
# its lintian overrides (cmake/debian/), so that lintian finds no error.

# A value GNUInstallDirs chose itself (plain "lib", in a tree configured
# before this file set it) is replaced too; a value given by hand is kept.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(_qmdrv_multiarch_libdir "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  if(DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
    get_property(_qmdrv_libdir_help CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
    if(CMAKE_INSTALL_LIBDIR STREQUAL "lib" AND _qmdrv_libdir_help STREQUAL "Object code libraries (lib)")
      set(CMAKE_INSTALL_LIBDIR ${_qmdrv_multiarch_libdir} CACHE PATH "Object code libraries (lib/<multiarch>)" FORCE)
    endif()
  else()
    set(CMAKE_INSTALL_LIBDIR ${_qmdrv_multiarch_libdir} CACHE PATH "Object code libraries (lib/<multiarch>)")
  endif()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QMDRV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qmdrv_switch)
set(QMDRV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qmdrv_switch)
set(QMDRV_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The stand-ins a host program links to run the library off the card.
set(QMDRV_SIM_LIBRARIES npd_sim bep_posix card_sim shell_sim vnetdev_sim)
set(QMDRV_PACKAGE_CONTACT "OLT line-card switch driver team <switch-driver@olt-linecard.example.com>"
    CACHE STRING "Maintainer field of the Debian packages")
if(QMDRV_PACKAGE_CONTACT MATCHES "@localhost>$")
  # The address of older build trees: a host lintian refuses.
  set(QMDRV_PACKAGE_CONTACT "OLT line-card switch driver team <switch-driver@olt-linecard.example.com>"
      CACHE STRING "Maintainer field of the Debian packages" FORCE)
endif()

# ------------------------------------------------------------------ headers
# Platform interfaces: what the host process provides.  Simulator controls:
# what the stand-ins offer to tests.  Every other header of include/ is the
# library's own public interface.
set(QMDRV_PLATFORM_HEADERS npd_api.h bep_os.h card_services.h host_shell.h vnetdev.h)
set(QMDRV_SIM_HEADERS
    ${PROJECT_SOURCE_DIR}/include/npd_sim.h
    ${PROJECT_SOURCE_DIR}/platform/bep/bep_sim.h
    ${PROJECT_SOURCE_DIR}/platform/card/card_sim.h
    ${PROJECT_SOURCE_DIR}/platform/shell/shell_sim.h
    ${PROJECT_SOURCE_DIR}/platform/vnetdev/vnetdev_sim.h)
file(GLOB _qmdrv_all_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/include/*.h)
set(_qmdrv_public_headers)
set(_qmdrv_platform_paths)
foreach(h IN LISTS _qmdrv_all_headers)
  if(h IN_LIST QMDRV_PLATFORM_HEADERS)
    list(APPEND _qmdrv_platform_paths ${PROJECT_SOURCE_DIR}/include/${h})
  elseif(NOT h STREQUAL "npd_sim.h")
    list(APPEND _qmdrv_public_headers ${PROJECT_SOURCE_DIR}/include/${h})
  endif()
endforeach()

# ---------------------------------------------------------------- libraries
install(TARGETS qmdrv_switch
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES ${_qmdrv_public_headers} DESTINATION ${QMDRV_INSTALL_INCLUDEDIR} COMPONENT dev)
# The operation list that qmdrv_switch_dispatch.h and qmdrv_switch_impl.h are declared from.
set(QMDRV_OPS_LIST ${PROJECT_SOURCE_DIR}/include/qmdrv_switch_ops.def)
install(FILES ${QMDRV_OPS_LIST} DESTINATION ${QMDRV_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES ${_qmdrv_platform_paths} DESTINATION ${QMDRV_INSTALL_INCLUDEDIR}/platform COMPONENT dev)

foreach(t IN LISTS QMDRV_SIM_LIBRARIES)
  set_target_properties(${t} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endforeach()
install(TARGETS ${QMDRV_SIM_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sim)
if(TARGET qmdrv_sim)
  install(TARGETS qmdrv_sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
endif()
install(FILES ${QMDRV_SIM_HEADERS} DESTINATION ${QMDRV_INSTALL_INCLUDEDIR}/sim COMPONENT sim)

# ------------------------------------------------------ pkg-config and CMake
# The pkg-config files carry the prefix they are installed under (the
# packages install under /usr, a plain "cmake --install" under
# CMAKE_INSTALL_PREFIX), so the prefix line is written at install time.
set(_qmdrv_pc_dir ${CMAKE_CURRENT_BINARY_DIR}/qmdrv_pkgconfig)
foreach(pc qmdrv_switch qmdrv_switch_sim)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${_qmdrv_pc_dir}/${pc}.pc.body @ONLY)
  if(pc STREQUAL "qmdrv_switch")
    set(_component dev)
  else()
    set(_component sim)
  endif()
  install(CODE "
    file(READ \"${_qmdrv_pc_dir}/${pc}.pc.body\" _qmdrv_pc_body)
    file(WRITE \"${_qmdrv_pc_dir}/${pc}.pc\" \"prefix=\${CMAKE_INSTALL_PREFIX}\\n\${_qmdrv_pc_body}\")"
    COMPONENT ${_component})
  install(FILES ${_qmdrv_pc_dir}/${pc}.pc DESTINATION ${QMDRV_INSTALL_PKGCONFIGDIR} COMPONENT ${_component})
endforeach()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qmdrv_switchConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qmdrv_cmake/qmdrv_switchConfig.cmake
  INSTALL_DESTINATION ${QMDRV_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR QMDRV_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qmdrv_cmake/qmdrv_switchConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qmdrv_switch-sim.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qmdrv_cmake/qmdrv_switch-sim.cmake @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qmdrv_cmake/qmdrv_switchConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/qmdrv_cmake/qmdrv_switchConfigVersion.cmake
        DESTINATION ${QMDRV_INSTALL_CMAKEDIR} COMPONENT dev)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qmdrv_cmake/qmdrv_switch-sim.cmake
        DESTINATION ${QMDRV_INSTALL_CMAKEDIR} COMPONENT sim)

# ------------------------------------------------------------ API reference
# The HTML reference of the public headers (Debian's doxygen; any warning,
# an undocumented declaration among them, fails it).  Built with everything
# when doxygen is there, and shipped by the development package.
set(QMDRV_PUBLIC_HEADERS ${_qmdrv_public_headers})
find_program(QMDRV_DOXYGEN doxygen)
if(QMDRV_DOXYGEN)
  set(QMDRV_DOCS_OUTPUT ${CMAKE_BINARY_DIR}/docs)
  list(JOIN _qmdrv_public_headers " " QMDRV_DOCS_INPUT)
  string(APPEND QMDRV_DOCS_INPUT " ${PROJECT_SOURCE_DIR}/docs/reference/mainpage.md")
  configure_file(${PROJECT_SOURCE_DIR}/docs/reference/Doxyfile.in ${QMDRV_DOCS_OUTPUT}/Doxyfile @ONLY)
  add_custom_command(OUTPUT ${QMDRV_DOCS_OUTPUT}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${QMDRV_DOCS_OUTPUT}/html
    COMMAND ${QMDRV_DOXYGEN} ${QMDRV_DOCS_OUTPUT}/Doxyfile
    DEPENDS ${_qmdrv_public_headers} ${QMDRV_OPS_LIST} ${PROJECT_SOURCE_DIR}/docs/reference/mainpage.md
            ${PROJECT_SOURCE_DIR}/docs/reference/Doxyfile.in
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "API reference (doxygen)" VERBATIM)
  add_custom_target(docs ALL DEPENDS ${QMDRV_DOCS_OUTPUT}/html/index.html)
  install(DIRECTORY ${QMDRV_DOCS_OUTPUT}/html/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libqmdrv-switch-dev/html
          COMPONENT dev)
else()
  message(STATUS "doxygen not found: no API reference (target docs)")
endif()

# --------------------------------------------------------------------- docs
# Documents another change may not have brought yet are skipped (OPTIONAL).
set(_qmdrv_dev_docdir ${CMAKE_INSTALL_DATADIR}/doc/libqmdrv-switch-dev)
set(_qmdrv_sim_docdir ${CMAKE_INSTALL_DATADIR}/doc/qmdrv-switch-sim)
install(FILES ${PROJECT_SOURCE_DIR}/docs/integration.md ${PROJECT_SOURCE_DIR}/docs/architecture.md
              ${PROJECT_SOURCE_DIR}/docs/architecture.svg ${PROJECT_SOURCE_DIR}/docs/journal.md
        DESTINATION ${_qmdrv_dev_docdir} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/docs/simulator.md ${PROJECT_SOURCE_DIR}/docs/commands.md
              ${PROJECT_SOURCE_DIR}/docs/journal.md
        DESTINATION ${_qmdrv_sim_docdir} COMPONENT sim OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/platform/npd/README.md
        DESTINATION ${_qmdrv_sim_docdir} RENAME simulated-processor.md COMPONENT sim)

# ----------------------------------------------- Debian package documents
# Every package carries the machine-readable copyright file and the Debian
# changelog (cmake/debian/), and its lintian overrides with their reasons.
set(QMDRV_DEB_VERSION ${PROJECT_VERSION}-1)
set(_qmdrv_deb_dir ${CMAKE_CURRENT_BINARY_DIR}/qmdrv_debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${_qmdrv_deb_dir}/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9n -f -k ${_qmdrv_deb_dir}/changelog.Debian RESULT_VARIABLE _qmdrv_gzip)
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/tools/qmdrv_sim.1
                OUTPUT_FILE ${_qmdrv_deb_dir}/qmdrv_sim.1.gz RESULT_VARIABLE _qmdrv_gzip_man)
if(NOT _qmdrv_gzip EQUAL 0 OR NOT _qmdrv_gzip_man EQUAL 0)
  message(FATAL_ERROR "gzip is needed for the Debian changelog and the manual page")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
             ${PROJECT_SOURCE_DIR}/tools/qmdrv_sim.1)
foreach(_pair "runtime|libqmdrv-switch${PROJECT_VERSION_MAJOR}" "dev|libqmdrv-switch-dev" "sim|qmdrv-switch-sim")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _component)
  list(GET _pair 1 _package)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${_qmdrv_deb_dir}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/debian/${_component}.lintian-overrides)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/${_component}.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${_package} COMPONENT ${_component})
  endif()
endforeach()
install(FILES ${_qmdrv_deb_dir}/qmdrv_sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sim)
# The minimal control process, with its build file, for the integrators.
install(FILES ${PROJECT_SOURCE_DIR}/examples/control_process.c ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt
              ${PROJECT_SOURCE_DIR}/examples/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libqmdrv-switch-dev/examples COMPONENT dev)
# The libraries with a SONAME activate the ldconfig trigger.
file(WRITE ${_qmdrv_deb_dir}/triggers "activate-noawait ldconfig\n")

# -------------------------------------------------------- Debian packages
# Architecture of the packages: the target's, also in a cross build.
set(_qmdrv_deb_arch_of_x86_64-linux-gnu amd64)
set(_qmdrv_deb_arch_of_arm-linux-gnueabihf armhf)
set(_qmdrv_deb_arch_of_aarch64-linux-gnu arm64)
set(_qmdrv_deb_arch_of_i386-linux-gnu i386)
set(QMDRV_DEB_ARCH "${_qmdrv_deb_arch_of_${CMAKE_LIBRARY_ARCHITECTURE}}")
if(NOT QMDRV_DEB_ARCH AND NOT CMAKE_CROSSCOMPILING)
  find_program(QMDRV_DPKG dpkg)
  if(QMDRV_DPKG)
    execute_process(COMMAND ${QMDRV_DPKG} --print-architecture OUTPUT_VARIABLE QMDRV_DEB_ARCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qmdrv-switch)
set(CPACK_PACKAGE_VENDOR "OLT line-card software")
set(CPACK_PACKAGE_CONTACT "${QMDRV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QMDRV_DEB_ARCH})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# shlibs control files (and the ldconfig calls) for the libraries with a SONAME.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Stripped binaries; the debug information in <package>-dbgsym (.ddeb), with
# the build's own objcopy and readelf (the cross tools in the ARM build).
set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_SIM_DEBUGINFO_PACKAGE ON)
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_OBJCOPY})
set(CPACK_READELF_EXECUTABLE ${CMAKE_READELF})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${_qmdrv_deb_dir}/triggers)
set(CPACK_DEBIAN_SIM_PACKAGE_CONTROL_EXTRA ${_qmdrv_deb_dir}/triggers)
# Afterwards: the ldconfig calls CPack writes into the maintainer scripts are
# taken out (the trigger does that work), and the -dbgsym packages get
# correct md5sums and their documents (cmake/debian/post-build.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/post-build.cmake)

# The C and C++ runtime the library is built against (the same on both
# architectures: the Debian 12 toolchains).
set(_qmdrv_runtime_depends "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libstdc++6 (>= 12)")

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "switch driver library of the OLT line card\nThe library the card's control process loads.  It leaves every platform\nsymbol (processor driver, OS layer, command shell, virtual network\ndevice, card services) to be resolved by the host process.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libqmdrv-switch${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${_qmdrv_runtime_depends}")

set(CPACK_COMPONENT_DEV_DESCRIPTION
    "switch driver library of the OLT line card - development files\nHeaders of the exported API, the result codes, the host records, the\ndispatch table and the port map; the platform interfaces the host\nprovides; the pkg-config and CMake package files; the HTML API\nreference, the integration and architecture guides and a minimal\ncontrol process in C.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqmdrv-switch-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)

set(CPACK_COMPONENT_SIM_DESCRIPTION
    "simulated OLT line card for the switch driver library\nStand-ins of the platform (simulated network processor, OS layer on\nPOSIX threads, card services, host command shell, virtual network\ndevice), the simulator program qmdrv_sim with its manual page, their\nheaders and pkg-config file, the simulator guide and the command\nreference.")
set(CPACK_COMPONENT_SIM_DEPENDS runtime dev)
set(CPACK_DEBIAN_SIM_PACKAGE_NAME qmdrv-switch-sim)
set(CPACK_DEBIAN_SIM_PACKAGE_SECTION devel)
set(_qmdrv_sim_depends "${_qmdrv_runtime_depends}")
if(PCAP_INCLUDE_DIR AND PCAP_LIBRARY)
  string(APPEND _qmdrv_sim_depends ", libpcap0.8 (>= 0.9.8)")
endif()
if(SHELL_SIM_LINE_EDITING)
  string(APPEND _qmdrv_sim_depends ", libedit2 (>= 3.1)")
endif()
set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS "${_qmdrv_sim_depends}")

include(CPack)

# What tools/package-check.sh needs to build and run a host program against
# the installed packages of this build.
set(QMDRV_PKG_EMULATOR "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " QMDRV_PKG_EMULATOR)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/package-check.env.in ${CMAKE_BINARY_DIR}/package-check.env @ONLY)
