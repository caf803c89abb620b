# prninfo_add_import_libraries(TARGET DEF_FILE): both import libraries of a __stdcall DLL linked
# with --kill-at, made from its module-definition file after each link:
#  - lib<name>.dll.a for MinGW, by dlltool, in place of the linker's own, which would carry the
#    killed names that a host's decorated references (Name@N) cannot find;
#  - <name>.lib for MSVC-style toolchains, by llvm-dlltool, whose _Name@N symbols import the plain
#    names ("undecorate"), as the DLL exports them.
# The MSVC one lands beside the MinGW one; the target's property PRNINFO_MSVC_IMPORT_LIBRARY and
# the variable PRNINFO_MSVC_IMPORT_LIBRARY_<TARGET> name it.
if(WIN32)
  if(NOT CMAKE_DLLTOOL)
    find_program(CMAKE_DLLTOOL NAMES ${PRNINFO_MINGW_PREFIX}-dlltool dlltool)
  endif()
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool not found: set CMAKE_DLLTOOL")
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
    COMMAND ${PRNINFO_LLVM_DLLTOOL} -m i386 -k -d ${def} -D ${name}.dll -l ${msvc_library}
    VERBATIM)
endfunction()
