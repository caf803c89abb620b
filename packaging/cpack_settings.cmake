# SPDX-License-Identifier: Apache-2.0
# CPack's settings for the packages described in CMakeLists.txt beside this file.
set(CPACK_PACKAGE_NAME prninfo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${PRNINFO_PACKAGE_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${PRNINFO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Debian: the dbgsym step strips, after taking the debug information out; stripped earlier,
# there would be none left to keep.
if(WIN32)
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_VERBATIM_VARIABLES ON)

set(components runtime development)
list(FIND shipped prninfo_cli:tools has_cli)
list(FIND shipped prninfo_sim:tools has_sim)
if(has_cli GREATER -1 OR has_sim GREATER -1)
  list(APPEND components tools)
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  # Unpacked, each archive gives one folder of its own name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL ${components} documents debug)
  foreach(component IN LISTS components ITEMS documents)
    string(TOUPPER ${component} upper)
    set(CPACK_COMPONENT_${upper}_GROUP main)
  endforeach()
  set(CPACK_COMPONENT_DEBUG_GROUP debug)
  # Both zips unpack into this one folder, so that each debug file lands beside its binary.
  set(CPACK_PACKAGE_FILE_NAME prninfo-${PROJECT_VERSION}-windows)
  set(CPACK_ARCHIVE_MAIN_FILE_NAME prninfo-${PROJECT_VERSION}-windows)
  set(CPACK_ARCHIVE_DEBUG_FILE_NAME prninfo-${PROJECT_VERSION}-windows-debug)
  # In it a folder per machine: this build's, and a 64-bit build's beside a 32-bit one.
  set(PRNINFO_WIN64_BUILD_DIR "" CACHE PATH
    "A 64-bit Windows build tree whose install the zips of this 32-bit build hold in x64/")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(zip_builds "x64=${PROJECT_BINARY_DIR}")
  else()
    set(zip_builds "x86=${PROJECT_BINARY_DIR}")
    if(PRNINFO_WIN64_BUILD_DIR)
      list(APPEND zip_builds "x64=${PRNINFO_WIN64_BUILD_DIR}")
    endif()
  endif()
  set(zip_project ${CMAKE_CURRENT_BINARY_DIR}/windows_zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/windows_zip -B ${zip_project}
      -G ${CMAKE_GENERATOR} "-DPRNINFO_ZIP_BUILDS=${zip_builds}"
    OUTPUT_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the project of the Windows zips did not configure in ${zip_project}")
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS "${zip_project};prninfo;ALL;/")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL ${components})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The libraries of this build are depended on by package name and version, not through shlibs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
  set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libprninfo${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libprninfo-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME prninfo)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  # Each a summary line, then the long description in lines a terminal shows whole.
  set(about "prninfo reads identity, configuration and wear counters out of receipt
printers, slip printers and check scanners, and resets the wear counters.

")
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "printer identity and wear counter libraries
${about}This package holds the shared libraries: libprninfo, whose thirty calls
talk to a printer through a port the host supplies, and libprninfo_host,
the C host library with ports from device URIs (tcp, serial, usblp, sim)
and from C callbacks.")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "printer identity and wear counter libraries - development files
${about}This package holds the headers, the CMake package (prninfo::prninfo,
prninfo::host) and the pkg-config files (prninfo, prninfo-host).")
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "read and reset wear counters of receipt printers and check scanners
${about}This package holds the prninfo tool, which shows them as a table, JSON
or Prometheus metrics and resets counters, with its Prometheus exporter
and a systemd unit for it, and prninfo-sim, a simulated printer on a TCP
port or a pseudo-terminal.")
  # One source for all, as Debian groups the packages of one build.
  set(CPACK_DEBIAN_PACKAGE_SOURCE prninfo)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # dpkg's trigger rebuilds the loader's cache, once for all packages installed together.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
  if(TARGET prninfo_exporter)
    set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/conffiles)
  endif()
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debug_packages.cmake)
endif()

include(CPack)
