# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts where, in two components: `runtime` (the shared libraries) and
# `development` (headers, import libraries, the CMake package and the pkg-config files).
# The headers go to include/prninfo/ and include each other by bare name, so a host may write
# <prninfo/prninfo.h> or, with include/prninfo on its path as both packages give it, <prninfo.h>.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PRNINFO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/prninfo)
set(PRNINFO_INSTALL_PCDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# prninfo_install_library(TARGET HEADER...): the library, its headers, in the one export set.
function(prninfo_install_library target)
  install(TARGETS ${target} EXPORT prninfoTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/prninfo ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/prninfo COMPONENT development)
endfunction()

# prninfo_install_pkgconfig(NAME): NAME.pc from cmake/NAME.pc.in. The prefix is found from the
# file's own place, so an install moved elsewhere or a package unpacked anywhere still works.
function(prninfo_install_pkgconfig name)
  file(RELATIVE_PATH up /${PRNINFO_INSTALL_PCDIR} /)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(PRNINFO_PC_PREFIX "\${pcfiledir}/${up}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${name}.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${name}.pc DESTINATION ${PRNINFO_INSTALL_PCDIR}
    COMPONENT development)
endfunction()

# prninfo_install_package(): the CMake package over every library installed above; called last.
function(prninfo_install_package)
  install(EXPORT prninfoTargets NAMESPACE prninfo:: DESTINATION ${PRNINFO_INSTALL_CMAKEDIR}
    COMPONENT development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/prninfoConfig.cmake.in
    ${PROJECT_BINARY_DIR}/prninfoConfig.cmake INSTALL_DESTINATION ${PRNINFO_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/prninfoConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/prninfoConfig.cmake
    ${PROJECT_BINARY_DIR}/prninfoConfigVersion.cmake
    DESTINATION ${PRNINFO_INSTALL_CMAKEDIR} COMPONENT development)
endfunction()
