# SPDX-License-Identifier: Apache-2.0
# What the Debian packages hold besides their components' files. In /usr/share/doc/PACKAGE of
# each: the copyright (which names the licence; Debian keeps its full text in
# /usr/share/common-licenses) and the changelog, compressed as Debian has it. The README once, in
# the library package every other one depends on. The exporter's default configuration, a
# conffile, so that its systemd unit starts before anyone has listed a device.

set(prninfo_doc_packages runtime:libprninfo${PROJECT_VERSION_MAJOR} development:libprninfo-dev)
if(TARGET prninfo_cli OR TARGET prninfo_sim)
  list(APPEND prninfo_doc_packages tools:prninfo)
endif()

set(changelog_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)
add_custom_command(OUTPUT ${changelog_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${changelog_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
          ${changelog_dir}/changelog
  COMMAND gzip -9nf ${changelog_dir}/changelog
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
  COMMENT "Debian changelog"
  VERBATIM)
add_custom_target(prninfo_debian_changelog ALL DEPENDS ${changelog_dir}/changelog.gz)

foreach(entry IN LISTS prninfo_doc_packages)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 component)
  list(GET entry 1 package)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${changelog_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
# The README's links lead into docs/: both ship, side by side as in the tree.
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libprninfo${PROJECT_VERSION_MAJOR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libprninfo${PROJECT_VERSION_MAJOR}/docs
  COMPONENT runtime FILES_MATCHING PATTERN "*.md")

if(TARGET prninfo_exporter)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/prninfo-exporter.service
    DESTINATION lib/systemd/system COMPONENT tools)
  # /etc under the prefix /usr, PREFIX/etc under any other, as GNUInstallDirs places it; an
  # install over an earlier one keeps the configuration that is there.
  install(CODE "
    set(prninfo_etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(prninfo_etc /etc)
    endif()
    if(EXISTS \"\$ENV{DESTDIR}\${prninfo_etc}/prninfo/exporter.json\")
      message(STATUS \"Kept: \$ENV{DESTDIR}\${prninfo_etc}/prninfo/exporter.json\")
    else()
      file(INSTALL DESTINATION \"\${prninfo_etc}/prninfo\" TYPE FILE
        FILES \"${CMAKE_CURRENT_SOURCE_DIR}/exporter.json\")
    endif()
  " COMPONENT tools)
endif()
