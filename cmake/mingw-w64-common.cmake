# SPDX-License-Identifier: Apache-2.0
# What both MinGW-w64 toolchain files share, included once they have set
# CMAKE_SYSTEM_PROCESSOR, PRNINFO_MINGW_PREFIX (the compilers' triplet) and PRNINFO_WINE_NAMES
# (the Wine loaders that run this build's executables, in order of preference). Debian's
# compilers of the posix thread model: the win32 model has no std::mutex.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${PRNINFO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PRNINFO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PRNINFO_MINGW_PREFIX}-windres)
set(CMAKE_AR ${PRNINFO_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${PRNINFO_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${PRNINFO_MINGW_PREFIX}-objdump CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${PRNINFO_MINGW_PREFIX}-dlltool CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${PRNINFO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the cross-built executables under Wine.
find_program(PRNINFO_WINE NAMES ${PRNINFO_WINE_NAMES} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PRNINFO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRNINFO_WINE})
endif()
