# SPDX-License-Identifier: Apache-2.0
# Windows binaries ship stripped (CPack strips what install(TARGETS) copies); their debug
# information goes to <file>.debug in the component "debug", and each stripped file gets a debug
# link naming it, so that a debugger finds it when the two lie side by side.
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "objcopy not found: set CMAKE_OBJCOPY")
endif()
set(debug_dir ${CMAKE_CURRENT_BINARY_DIR}/debug)
set(debug_files "")
foreach(entry IN LISTS shipped)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 component)
  set(debug_file ${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(OUTPUT ${debug_dir}/${target}.debug.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_COMMAND} -E touch ${debug_dir}/${target}.debug.stamp
    DEPENDS ${target}
    VERBATIM)
  list(APPEND debug_files ${debug_dir}/${target}.debug.stamp)
  install(FILES ${debug_file} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" \"--add-gnu-debuglink=${debug_file}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  " COMPONENT ${component})
endforeach()
add_custom_target(prninfo_debug_files ALL DEPENDS ${debug_files})
