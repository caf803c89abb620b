# SPDX-License-Identifier: Apache-2.0
# Run by cpack once the Debian packages are made (CPACK_POST_BUILD_SCRIPTS). The debug symbol
# packages (.ddeb) of CMake's DEB generator list their files in md5sums by the paths of its
# staging directory, their debug files are executable, and they have no /usr/share/doc of their
# own; each is unpacked, given its md5sums anew, plain file modes and the documentation of the
# package it belongs to (a link to that package's directory, as Debian's own debug packages
# have), and built again.
find_program(PRNINFO_DPKG_DEB dpkg-deb)
if(NOT PRNINFO_DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb not found (Debian package dpkg): the debug packages stay unfixed")
endif()

# prninfo_control_field(TREE FIELD VARIABLE): the value of a control field of an unpacked package.
function(prninfo_control_field tree field variable)
  file(STRINGS ${tree}/DEBIAN/control line REGEX "^${field}: ")
  string(REGEX REPLACE "^${field}: " "" value "${line}")
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

function(prninfo_write_md5sums tree)
  file(GLOB_RECURSE files RELATIVE ${tree} LIST_DIRECTORIES false ${tree}/*)
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK ${tree}/${file})
      file(MD5 ${tree}/${file} sum)
      string(APPEND sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
endfunction()

function(prninfo_fix_debug_package package)
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${PRNINFO_DPKG_DEB} --raw-extract ${package} ${tree}
    COMMAND_ERROR_IS_FATAL ANY)
  prninfo_write_md5sums(${tree})
  prninfo_control_field(${tree} Package name)
  prninfo_control_field(${tree} Depends depends)
  # The package it carries the debug information of, which it depends on by exact version.
  string(REGEX REPLACE "^([^ ,(]+).*" "\\1" owner "${depends}")
  if(name STREQUAL "" OR owner STREQUAL "")
    message(FATAL_ERROR "${package}: no Package or Depends field")
  endif()
  # Data, not programs, as Debian's own debug files are.
  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false ${tree}/usr/lib/debug/*.debug)
  if(debug_files)
    file(CHMOD ${debug_files} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${owner} ${tree}/usr/share/doc/${name} SYMBOLIC)
  execute_process(COMMAND ${PRNINFO_DPKG_DEB} --root-owner-group --build ${tree} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.ddeb$")
    prninfo_fix_debug_package(${package})
  endif()
endforeach()
