# SPDX-License-Identifier: Apache-2.0
# cpp-httplib for the Windows build: Debian's package is split and its code compiled for Linux,
# but its source package holds the upstream single header, which MinGW-w64 compiles.
# scripts/setup.sh puts it in .cache/cpp-httplib/VERSION/; PRNINFO_HTTPLIB_HEADER_DIR names
# another folder. Without it the Windows build has no exporter. Target: prninfo_windows_httplib.
set(PRNINFO_HTTPLIB_HEADER_DIR "" CACHE PATH
  "Folder holding cpp-httplib's single httplib.h, for the Windows build of the exporter")
set(httplib_dir "${PRNINFO_HTTPLIB_HEADER_DIR}")
if(NOT httplib_dir)
  file(GLOB httplib_found ${PROJECT_SOURCE_DIR}/.cache/cpp-httplib/*/httplib.h)
  if(httplib_found)
    list(SORT httplib_found)
    list(GET httplib_found -1 httplib_header)
    get_filename_component(httplib_dir ${httplib_header} DIRECTORY)
  endif()
endif()
if(NOT EXISTS "${httplib_dir}/httplib.h")
  message(WARNING "No cpp-httplib single header (bash scripts/setup.sh fetches it into .cache/): "
    "this Windows build has no exporter")
  return()
endif()
message(STATUS "cpp-httplib for Windows: ${httplib_dir}/httplib.h")
add_library(prninfo_windows_httplib INTERFACE)
target_include_directories(prninfo_windows_httplib SYSTEM INTERFACE ${httplib_dir})
target_link_libraries(prninfo_windows_httplib INTERFACE ws2_32)
# It is in prninfo.exe: its licence goes beside prninfo's own, at the zip's top.
if(EXISTS "${httplib_dir}/LICENSE")
  install(FILES ${httplib_dir}/LICENSE DESTINATION . RENAME LICENSE.cpp-httplib.txt
    COMPONENT documents)
endif()
