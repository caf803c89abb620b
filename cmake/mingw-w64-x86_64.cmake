# SPDX-License-Identifier: Apache-2.0
# Cross build of prninfo.dll for 64-bit Windows with Debian's MinGW-w64; ctest runs the
# cross-built executables under Wine's 64-bit loader, in a 64-bit prefix (WINEARCH=win64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PRNINFO_MINGW_PREFIX x86_64-w64-mingw32)
# Debian's wine64 package: the 64-bit loader itself, since the wine script prefers the 32-bit one.
set(PRNINFO_WINE_NAMES wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
