# SPDX-License-Identifier: Apache-2.0
# cpp-httplib: its own CMake package where one is installed, else Debian's compiled library
# through pkg-config. Either way the target is httplib::httplib.
find_package(httplib CONFIG QUIET)
if(NOT httplib_FOUND)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(PC_HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  endif()
  if(PC_HTTPLIB_FOUND AND NOT TARGET httplib::httplib)
    add_library(httplib::httplib INTERFACE IMPORTED)
    target_link_libraries(httplib::httplib INTERFACE PkgConfig::PC_HTTPLIB)
  endif()
  include(FindPackageHandleStandardArgs)
  find_package_handle_standard_args(httplib REQUIRED_VARS PC_HTTPLIB_FOUND
    VERSION_VAR PC_HTTPLIB_VERSION)
endif()
