# Manual pages of the tools, made from their --help by help2man at build time.
find_program(PRNINFO_HELP2MAN NAMES help2man)
if(NOT PRNINFO_HELP2MAN)
  message(STATUS "help2man not found (Debian package help2man): no manual pages")
  return()
endif()

# prninfo_man_page(TARGET NAME DESCRIPTION)
function(prninfo_man_page target name description)
  if(NOT TARGET ${target})
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  # Compressed without a name or time inside, as Debian ships manual pages.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${PRNINFO_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
            --name=${description} --output=${page} $<TARGET_FILE:${target}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${target}
    COMMENT "Manual page ${name}(1) from ${name} --help"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endfunction()

prninfo_man_page(prninfo_cli prninfo
  "read identity, configuration and wear counters of receipt printers, slip printers and check scanners")
prninfo_man_page(prninfo_sim prninfo-sim "a simulated receipt printer, slip printer or check scanner")
