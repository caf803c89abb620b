# SPDX-License-Identifier: Apache-2.0
# Manual pages, made at build time from what the tools' --help says (man_from_help.py): prninfo(1)
# and a page for each subcommand its --help lists, prninfo-sim(1); and the page of the exporter's
# configuration file, prninfo-exporter(5), written here.
find_program(PRNINFO_MAN_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PRNINFO_MAN_PYTHON NAMES python3)
if(NOT PRNINFO_MAN_PYTHON)
  message(STATUS "python3 not found: no manual pages")
  return()
endif()

set(PRNINFO_MAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/man)

# prninfo_man_pages(TARGET NAME [SUBCOMMANDS] [SEE_ALSO PAGE...]): NAME.1.gz, and with
# SUBCOMMANDS NAME-SUBCOMMAND.1.gz for each, from the --help of TARGET's executable. A SEE_ALSO
# entry SUBCOMMAND=PAGE goes on that subcommand's page (and NAME's) only.
function(prninfo_man_pages target name)
  cmake_parse_arguments(PARSE_ARGV 2 man "SUBCOMMANDS" "" "SEE_ALSO")
  if(NOT TARGET ${target})
    return()
  endif()
  set(out ${PRNINFO_MAN_DIR}/${name})
  set(arguments --program $<TARGET_FILE:${target}> --name ${name} --version ${PROJECT_VERSION}
    --out ${out})
  if(man_SUBCOMMANDS)
    list(APPEND arguments --subcommands)
  endif()
  foreach(page IN LISTS man_SEE_ALSO)
    list(APPEND arguments --see-also ${page})
  endforeach()
  set(generator ${CMAKE_CURRENT_SOURCE_DIR}/man_from_help.py)
  add_custom_command(OUTPUT ${out}.stamp
    COMMAND ${PRNINFO_MAN_PYTHON} ${generator} ${arguments}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}.stamp
    DEPENDS ${target} ${generator}
    COMMENT "Manual pages of ${name} from its --help"
    VERBATIM)
  add_custom_target(${target}_man_pages ALL DEPENDS ${out}.stamp)
  install(DIRECTORY ${out}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools
    FILES_MATCHING PATTERN "*.1.gz")
endfunction()

# Quoted: CMake takes a parenthesis in a bare argument for one of its own.
prninfo_man_pages(prninfo_cli prninfo SUBCOMMANDS
  SEE_ALSO "exporter=prninfo-exporter(5)" "prninfo-sim(1)")
prninfo_man_pages(prninfo_sim prninfo-sim SEE_ALSO "prninfo(1)")

if(TARGET prninfo_exporter)
  set(page ${PRNINFO_MAN_DIR}/prninfo-exporter.5)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/prninfo-exporter.5.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9nkf ${page}
    DEPENDS ${page}
    COMMENT "Manual page prninfo-exporter(5)"
    VERBATIM)
  add_custom_target(prninfo_exporter_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT tools)
endif()
