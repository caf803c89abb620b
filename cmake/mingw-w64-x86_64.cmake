# SPDX-License-Identifier: Apache-2.0
# Cross build of prninfo.dll for 64-bit Windows with Debian's MinGW-w64, posix thread model (the
# win32 model has no std::mutex). ctest runs the cross-built executables under Wine's 64-bit
# loader, in a 64-bit prefix (WINEARCH=win64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PRNINFO_MINGW_PREFIX x86_64-w64-mingw32)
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

# Debian's wine64 package: the 64-bit loader itself, since the wine script prefers the 32-bit one.
find_program(PRNINFO_WINE NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PRNINFO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PRNINFO_WINE})
endif()
