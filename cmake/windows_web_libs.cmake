# SPDX-License-Identifier: Apache-2.0
# OpenSSL, yaml-cpp and libxcrypt's bcrypt for the Windows build of the exporter's TLS and logins:
# Debian ships none of them for MinGW-w64, so scripts/setup.sh builds them, static, from Debian's
# source packages into .cache/mingw-ARCH/PACKAGE/VERSION/; PRNINFO_WINDOWS_LIBS_DIR names another
# folder laid out as .cache/. Without them the Windows exporter has no TLS and no basic
# authentication. Target: prninfo_windows_web_libs.
set(PRNINFO_WINDOWS_LIBS_DIR "" CACHE PATH
  "Folder holding mingw-ARCH/ with OpenSSL, yaml-cpp and libxcrypt built for MinGW-w64")
set(web_libs_root "${PRNINFO_WINDOWS_LIBS_DIR}")
if(NOT web_libs_root)
  set(web_libs_root ${PROJECT_SOURCE_DIR}/.cache)
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(web_libs_arch x86_64)
else()
  set(web_libs_arch i686)
endif()

# The newest finished build of PACKAGE for this architecture, in VARIABLE (empty: none).
function(prninfo_windows_lib_dir package variable)
  file(GLOB built ${web_libs_root}/mingw-${web_libs_arch}/${package}/*/.built)
  set(found "")
  if(built)
    list(SORT built COMPARE NATURAL)
    list(GET built -1 stamp)
    get_filename_component(found ${stamp} DIRECTORY)
  endif()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

prninfo_windows_lib_dir(openssl openssl_dir)
prninfo_windows_lib_dir(yaml-cpp yaml_cpp_dir)
prninfo_windows_lib_dir(libxcrypt libxcrypt_dir)
if(NOT openssl_dir OR NOT yaml_cpp_dir OR NOT libxcrypt_dir)
  message(WARNING "No OpenSSL, yaml-cpp and libxcrypt for ${web_libs_arch} MinGW-w64 in "
    "${web_libs_root} (bash scripts/setup.sh builds them): this Windows exporter has no TLS and "
    "no basic authentication")
  return()
endif()
message(STATUS "TLS and logins for Windows: ${openssl_dir}, ${yaml_cpp_dir}, ${libxcrypt_dir}")
add_library(prninfo_windows_web_libs INTERFACE)
target_include_directories(prninfo_windows_web_libs SYSTEM INTERFACE ${openssl_dir}/include
  ${yaml_cpp_dir}/include ${libxcrypt_dir}/include)
# libssl before libcrypto, and what libcrypto takes from Windows after it.
target_link_libraries(prninfo_windows_web_libs INTERFACE ${yaml_cpp_dir}/lib/libyaml-cpp.a
  ${libxcrypt_dir}/lib/libcrypt.a ${openssl_dir}/lib/libssl.a ${openssl_dir}/lib/libcrypto.a
  ws2_32 gdi32 crypt32 bcrypt)
# They are in prninfo.exe: their licences go beside prninfo's own, at the zip's top.
install(FILES ${openssl_dir}/LICENSE.txt DESTINATION . RENAME LICENSE.openssl.txt
  COMPONENT documents)
install(FILES ${yaml_cpp_dir}/LICENSE DESTINATION . RENAME LICENSE.yaml-cpp.txt
  COMPONENT documents)
install(FILES ${libxcrypt_dir}/LICENSING DESTINATION . RENAME LICENSE.libxcrypt.txt
  COMPONENT documents)
install(FILES ${libxcrypt_dir}/COPYING.LIB DESTINATION . RENAME COPYING.LIB.libxcrypt.txt
  COMPONENT documents)
