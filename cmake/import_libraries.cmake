# SPDX-License-Identifier: Apache-2.0
# prninfo_windows_exports(TARGET DEF_FILE): links a DLL with its module-definition file and makes
# both import libraries from it. DEF_FILE names the decorated __stdcall symbols (Name@N), as 32-bit
# Windows has them; 64-bit Windows has one calling convention and decorates nothing, so there the
# DLL is linked with a copy in the build tree that drops the @N and keeps names and ordinals.
#
# prninfo_add_import_libraries(TARGET DEF_FILE): both import libraries of a __stdcall DLL linked
# with --kill-at, made from its module-definition file after each link:
#  - lib<name>.dll.a for MinGW, by dlltool, in place of the linker's own, which would carry the
#    killed names that a host's decorated references (Name@N) cannot find;
#  - <name>.lib for MSVC-style toolchains, by llvm-dlltool, whose _Name@N symbols import the plain
#    names ("undecorate"), as the DLL exports them; on x64, plain Name symbols.
# The MSVC one lands beside the MinGW one; the target's property PRNINFO_MSVC_IMPORT_LIBRARY and
# the variable PRNINFO_MSVC_IMPORT_LIBRARY_<TARGET> name it.
if(WIN32)
  if(NOT CMAKE_DLLTOOL)
    find_program(CMAKE_DLLTOOL NAMES ${PRNINFO_MINGW_PREFIX}-dlltool dlltool)
  endif()
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool not found: set CMAKE_DLLTOOL")
  endif()
  # The machine as Microsoft's tools name it, and as llvm-dlltool does.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(PRNINFO_WINDOWS_MACHINE x64)
    set(PRNINFO_DLLTOOL_MACHINE i386:x86-64)
  else()
    set(PRNINFO_WINDOWS_MACHINE x86)
    set(PRNINFO_DLLTOOL_MACHINE i386)
  endif()
  find_program(PRNINFO_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15
    llvm-dlltool-14)
  if(NOT PRNINFO_LLVM_DLLTOOL)
    message(FATAL_ERROR "llvm-dlltool not found (Debian package llvm): set PRNINFO_LLVM_DLLTOOL")
  endif()
endif()

function(prninfo_add_import_libraries target def)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  # Where the linker puts the MinGW one when no archive directory is set.
  set(msvc_library ${CMAKE_CURRENT_BINARY_DIR}/${name}.lib)
  set(PRNINFO_MSVC_IMPORT_LIBRARY_${target} ${msvc_library} PARENT_SCOPE)
  set_property(TARGET ${target} PROPERTY PRNINFO_MSVC_IMPORT_LIBRARY ${msvc_library})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${def})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${def} --dllname ${name}.dll
            --output-lib $<TARGET_LINKER_FILE:${target}>
    COMMAND ${PRNINFO_LLVM_DLLTOOL} -m ${PRNINFO_DLLTOOL_MACHINE} -k -d ${def} -D ${name}.dll -l ${msvc_library}
    VERBATIM)
endfunction()

# prninfo_undecorated_definition(DEF VAR): DEF itself on 32-bit Windows; on 64-bit a copy in the
# build tree without the @N of each export (and without the comments, which speak of them).
function(prninfo_undecorated_definition def var)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(${var} ${def} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${def} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/undecorated/${name})
  file(STRINGS ${def} lines)
  set(text "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^;")
      continue()
    endif()
    string(REGEX REPLACE "^( +[A-Za-z_][A-Za-z0-9_]*)@[0-9]+( |$)" "\\1\\2" line "${line}")
    string(APPEND text "${line}\n")
  endforeach()
  # Rewritten only when it changes, so that a new configure relinks nothing.
  file(WRITE ${copy}.new "${text}")
  configure_file(${copy}.new ${copy} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  set(${var} ${copy} PARENT_SCOPE)
endfunction()

function(prninfo_windows_exports target def)
  prninfo_undecorated_definition(${def} linked)
  target_sources(${target} PRIVATE ${linked})
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  prninfo_add_import_libraries(${target} ${linked})
  set(PRNINFO_MSVC_IMPORT_LIBRARY_${target} ${PRNINFO_MSVC_IMPORT_LIBRARY_${target}} PARENT_SCOPE)
endfunction()
