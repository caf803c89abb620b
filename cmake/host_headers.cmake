# SPDX-License-Identifier: Apache-2.0
# prninfo_host_headers(TARGET INCLUDE_SUBDIR): for the cross build, an INTERFACE target that
# reaches one directory of the build machine's /usr/include through a directory of its own, so
# that a header-only library serves both builds without the whole /usr/include on the path.
function(prninfo_host_headers target subdir)
  if(TARGET ${target})
    return()
  endif()
  string(MAKE_C_IDENTIFIER ${target} name)
  set(dir ${CMAKE_BINARY_DIR}/host-headers/${name})
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS ${dir}/${subdir})
    file(CREATE_LINK /usr/include/${subdir} ${dir}/${subdir} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${dir})
endfunction()
