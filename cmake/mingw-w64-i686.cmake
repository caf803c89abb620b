# SPDX-License-Identifier: Apache-2.0
# Cross build of prninfo.dll for 32-bit Windows with Debian's MinGW-w64; ctest runs the
# cross-built executables under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PRNINFO_MINGW_PREFIX i686-w64-mingw32)
set(PRNINFO_WINE_NAMES wine wine32 wine-stable)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
