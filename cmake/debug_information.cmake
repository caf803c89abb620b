# SPDX-License-Identifier: Apache-2.0
# Every build carries debug information, whatever its type: the packages ship stripped binaries
# with their debug information beside them, and a Release or MinSizeRel build would otherwise have
# none to keep. -g changes no generated code, only what is kept beside it.
string(TOUPPER "${CMAKE_BUILD_TYPE}" prninfo_build_type)
foreach(language C CXX)
  set(prninfo_flags "${CMAKE_${language}_FLAGS} ${CMAKE_${language}_FLAGS_${prninfo_build_type}}")
  if(NOT prninfo_flags MATCHES "(^| )-g")
    add_compile_options($<$<COMPILE_LANGUAGE:${language}>:-g>)
  endif()
endforeach()
unset(prninfo_build_type)
unset(prninfo_flags)
